#pragma once

#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/model/PLXQuestionGroup.h"

#include <optional>

enum PLXFeedbackType : int64_t {
    PLXFeedbackTypeOther = -1,
    PLXFeedbackTypeBug = 0,
    PLXFeedbackTypeER = 1,
    PLXFeedbackTypeLoc = 2,
    PLXFeedbackTypeQuality = 3,
    PLXFeedbackTypeProfile = 4,
};

// One report form with its ordered question groups. A form that came only in a project listing is a stub until
// its own fetch brings the groups.
class PLXBugForm : public PLXManagedFeedbackObject {
public:
    static constexpr const char* kBuildsResolver = "AmbrelFeedback::Resolver::BuildsForProject";

    std::string className() const override { return "PLXBugForm"; }
    static std::string entityName() { return "BugForm"; }
    vyra::Status setPropertiesFromJSONObject(const vyra::Value& json) override;

    static int64_t bugFormTypeFromString(const vyra::Value& text);
    static int64_t bugFormRoleFromString(const vyra::Value& text);

    int64_t feedbackType() { return valueForKey("feedbackType").toInteger(PLXFeedbackTypeOther); }
    int64_t feedbackTypeRank();
    std::optional<std::string> localizedFeedbackTypeName();
    std::optional<std::string> localizedFeedbackTypeShortName();

    std::vector<std::shared_ptr<PLXQuestionGroup>> questionGroups();
    std::shared_ptr<PLXQuestion> questionWithRole(const std::string& role);
    std::shared_ptr<PLXQuestionGroup> questionGroupForQuestionID(int64_t questionID);
    std::shared_ptr<PLXQuestion> questionForQuestionID(int64_t questionID);
    std::optional<std::string> issueAreaDisplayNameForKeyword(const vyra::Value& keyword);
    // The build question's choices from the project's builds (the prompt first).
    void updateResolvableQuestions();
};
