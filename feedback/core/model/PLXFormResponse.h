#pragma once

#include "feedback/core/mailboxes/PLXMailboxContent.h"
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXManagedFeedbackObject.h"

#include <optional>
#include <vector>

class PLXBugForm;
class PLXFileRequirement;
class PLXQuestion;

// One report (or survey reply) to one form, with its answers.
class PLXFormResponse : public PLXManagedFeedbackObject, public PLXDetailMailboxContent {
public:
    // Deepest nesting of a condition expression; deeper ones are malformed.
    static constexpr int kMaxConditionDepth = 32;

    std::string className() const override { return "PLXFormResponse"; }
    static std::string entityName() { return "FormResponse"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    std::shared_ptr<PLXBugForm> bugForm();
    bool completed() { return valueForKey("completed").toBool(); }
    bool requiresAction() { return valueForKey("requiresAction").toBool(); }
    std::vector<PLXAnswerPtr> answers();

    // The last answer to the role's question (fetched from the store), and the value derived from it.
    PLXAnswerPtr titleAnswer();
    vyra::Value title();
    PLXAnswerPtr problemDescriptionAnswer();
    vyra::Value problemDescription();
    PLXAnswerPtr issueTypeAnswer();
    vyra::Value issueType();
    PLXAnswerPtr issueAreaAnswer();
    vyra::Value issueArea();
    // The project's display name for the area; none when no area matches, "" without an area.
    vyra::Value issueAreaDisplay();

    PLXAnswerPtr answerForQuestionID(const vyra::Value& questionID);
    PLXAnswerPtr answerWithID(std::optional<int64_t> answerID);
    vyra::Value valueForAnswerID(std::optional<int64_t> answerID);
    vyra::Value valueForQuestionID(const vyra::Value& questionID);
    vyra::Value findAnswerForRole(const std::string& role);
    // The answers' values by question role; questions without a role are left out.
    vyra::Dictionary answersDictionary();
    void updateExtractedValuesFromAnswers();

    bool isAnswerExpectedForQuestion(PLXQuestion& question);
    // A malformed expression (wrong shape, an operator that is no text, nesting past the bound) is true, so
    // the question it guards is shown.
    bool evaluateConditional(const vyra::Value& expression);
    // The files this response must carry, each once.
    std::vector<std::shared_ptr<PLXFileRequirement>> fileRequirements();

    // Mailbox members.
    int64_t mailboxID() override { return ID(); }
    vyra::ManagedObjectPtr mailboxProject() override { return objectForKey("project"); }
    std::string mailboxKind() override { return "FormResponse"; }
    vyra::Value mailboxSortDate() override;
    bool shouldAppearInInbox() override { return completed() && requiresAction(); }
    bool shouldAppearInDrafts() override { return !completed(); }
    bool shouldAppearInSent() override { return completed() && !requiresAction(); }
    bool unread() override { return shouldAppearInInbox(); }
    std::optional<std::string> itemTitle() override;
    std::optional<std::string> itemSubtitle() override;
    std::string searchText() override;
    std::string searchURL() override;
    std::optional<std::string> htmlToRender() override { return std::nullopt; }
    std::shared_ptr<PLXBugForm> detailItemBugForm() override { return bugForm(); }
    std::shared_ptr<PLXFormResponse> detailItemFormResponse() override;

    std::set<std::string> keyPathsForValuesAffectingKey(const std::string& key) const override;
    // "isCompleted" (the flag's getter name, as predicates write it) reads `completed`.
    vyra::PredicateOperand operandForKey(const std::string& key) const override;

private:
    PLXAnswerPtr lastFetchedAnswer(const char* property);
    vyra::Value answerOrExtracted(const char* property, const char* extracted);

    std::string m_searchURL;
};

using PLXFormResponsePtr = std::shared_ptr<PLXFormResponse>;
