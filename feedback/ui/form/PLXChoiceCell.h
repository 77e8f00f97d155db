#pragma once

#include "feedback/core/model/PLXQuestionChoice.h"
#include "platform/ui/TableViewCell.h"

#include <optional>
#include <vector>

// One choice of the choice picker (prototype "Choice"), checked when the answer holds its value.
class PLXChoiceCell : public vyra::TableViewCell {
public:
    using TableViewCell::TableViewCell;
    std::string className() const override { return "PLXChoiceCell"; }

    const std::optional<PLXQuestionChoice>& choice() const { return m_choice; }
    void updateWithChoice(const PLXQuestionChoice& choice);
    // Checked when the value, as text, is the choice's.
    void evaluateSelectionWithValue(const vyra::Value& value);
    void evaluateSelectionWithValues(const std::vector<vyra::Value>& values);

private:
    std::optional<PLXQuestionChoice> m_choice;
};
