/*
 * Turns a form response into the list of sections a summary shows. updateWithFormResponse walks
 * the form's groups, filters their questions and replaces the stored list. The readers take the
 * same mutex for that list and hand out copies, so a caller's result is unaffected by a later
 * update.
 */
#include "feedback/ui/summary/PLXResponseSummary.h"

#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/model/PLXQuestionGroup.h"

namespace {

// Null and the empty string count as empty; values of other types, such as a number 0, do not.
bool isEmptyValue(const vyra::Value& value)
{
    return value.isNull() || (value.isString() && value.toString().empty());
}

}

void PLXResponseSummary::updateWithFormResponse(const std::shared_ptr<PLXFormResponse>& response)
{
    m_formResponse = response;
    std::vector<std::shared_ptr<SimpleQuestionGroup>> groups;
    auto form = response ? response->bugForm() : nullptr;
    // Without a response or form the loop has nothing to walk, and the update clears the sections.
    for (auto& group : form ? form->questionGroups() : std::vector<std::shared_ptr<PLXQuestionGroup>> {}) {
        std::vector<SimpleQuestionGroup::QuestionAnswerPair> pairs;
        for (auto& question : group->questions()) {
            if (question->valueForKey("role").toString() == ":why_opt_out")
                continue;
            auto answer = response->answerForQuestionID(vyra::Value(question->ID()));
            if (!answer)
                continue;
            // Both conditions must hold: an empty answer that is not yet resolved stays, so its
            // question can show as unanswered.
            if (answer->valueForKey("resolved").toBool() && isEmptyValue(answer->value()))
                continue;
            if (!response->isAnswerExpectedForQuestion(*question))
                continue;
            pairs.push_back({ question, answer });
        }
        // A group whose questions were all filtered out still becomes a section, with zero rows.
        auto simple = std::make_shared<SimpleQuestionGroup>(group, std::move(pairs));
        simple->setFormResponse(response);
        groups.push_back(std::move(simple));
    }
    // The list is built before locking, so the lock covers just the swap and readers see either
    // the old sections or the new ones.
    std::lock_guard lock(m_mutex);
    m_simpleGroups = std::move(groups);
}

std::vector<std::shared_ptr<SimpleQuestionGroup>> PLXResponseSummary::simpleGroups() const
{
    std::lock_guard lock(m_mutex);
    return m_simpleGroups;
}

size_t PLXResponseSummary::sectionCount() const
{
    std::lock_guard lock(m_mutex);
    return m_simpleGroups.size();
}

std::shared_ptr<SimpleQuestionGroup> PLXResponseSummary::simpleGroupInSection(size_t section) const
{
    std::lock_guard lock(m_mutex);
    // An index past the end gives null, which covers a section number taken before the list
    // shrank.
    return section < m_simpleGroups.size() ? m_simpleGroups[section] : nullptr;
}
