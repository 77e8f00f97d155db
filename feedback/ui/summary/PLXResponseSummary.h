#pragma once

#include "feedback/ui/summary/SimpleQuestionGroup.h"

#include <memory>
#include <mutex>
#include <vector>

// A response read back as sections: one per question group of its form, each with the questions that were
// asked and answered (notes about missing files, hidden and resolved-empty questions left out).
class PLXResponseSummary {
public:
    void updateWithFormResponse(const std::shared_ptr<PLXFormResponse>& response);

    const std::shared_ptr<PLXFormResponse>& formResponse() const { return m_formResponse; }
    std::vector<std::shared_ptr<SimpleQuestionGroup>> simpleGroups() const;
    size_t sectionCount() const;
    std::shared_ptr<SimpleQuestionGroup> simpleGroupInSection(size_t section) const;

private:
    std::shared_ptr<PLXFormResponse> m_formResponse;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<SimpleQuestionGroup>> m_simpleGroups;
};
