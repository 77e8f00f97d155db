// Projects, report forms, question groups and questions.
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/model/PLXQuestionChoice.h"
#include "feedback/core/model/PLXQuestionGroup.h"
#include "feedback/core/settings/PLXLog.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ResourceBundle.h"

#include <algorithm>
#include <map>

namespace {

using PLXImport::as;
using PLXImport::localized;

// One row of the feedback type table: the portal's text for the type, the stored number, the keys
// of its long and short localized names, and its rank.
struct FeedbackTypeInfo {
    const char* text;
    int64_t type;
    const char* name;
    const char* shortName;
    int64_t rank;
};

// The rank is separate from the type number: Other is type -1 but ranks 3, between Loc and the two
// survey types, which share rank 4 and the same names. The Other row has no text, so it is found
// by number only.
constexpr FeedbackTypeInfo kFeedbackTypes[] = {
    { "Bug", PLXFeedbackTypeBug, "Bug Report", "Bug", 0 },
    { "ER", PLXFeedbackTypeER, "Enhancement Request", "ER", 1 },
    { "Loc", PLXFeedbackTypeLoc, "Localization Feedback", "Loc", 2 },
    { "Quality", PLXFeedbackTypeQuality, "Survey", "Survey", 4 },
    { "Profile", PLXFeedbackTypeProfile, "Survey", "Survey", 4 },
    { nullptr, PLXFeedbackTypeOther, "Other", "Other", 3 },
};

// Returns a pointer into the constant table, or null for a number that has no row. Callers must
// handle null: feedbackTypeRank() then uses 3, the rank of Other, and the name getters return
// none.
const FeedbackTypeInfo* feedbackTypeInfo(int64_t type)
{
    for (auto& info : kFeedbackTypes) {
        if (info.type == type)
            return &info;
    }
    return nullptr;
}

}

bool PLXQuestionChoice::isPrompt() const
{
    // The value -1 marks the prompt, as a number or as text. updateResolvableQuestions() builds
    // its prompt with the number.
    return (m_value.isNumber() && m_value.toReal() == -1) || (m_value.isString() && m_value.string() == "-1");
}

vyra::Value PLXQuestionChoice::archived() const
{
    vyra::Dictionary entry { { "title", vyra::Value(m_title) } };
    // A choice without a value is stored without the "value" entry, and fromArchived() reads the
    // absent entry back as no value.
    if (!m_value.isNull())
        entry["value"] = m_value;
    return entry;
}

PLXQuestionChoice PLXQuestionChoice::fromArchived(const vyra::Value& archived)
{
    return PLXQuestionChoice(archived["title"].toString(), archived["value"]);
}

uint32_t PLXQuestion::answerTypeFromString(const vyra::Value& text)
{
    static const std::map<std::string, uint32_t> types { { "Text Field", 0 }, { "Text Area", 1 }, { "Popup", 2 },
        { "Radio Button", 3 }, { "Check Box", 4 }, { "Required File Zone", 5 } };
    // The match is exact, including case, so "Popup" gives 2 while "popup" gives
    // kAnswerTypeUnknown, as does a value that is no text.
    auto found = text.isString() ? types.find(text.string()) : types.end();
    return found == types.end() ? kAnswerTypeUnknown : found->second;
}

std::vector<PLXQuestionChoice> PLXQuestion::choices()
{
    // The list is rebuilt from the stored array on each call. Changing the returned vector does
    // not change the question; that takes setChoices().
    std::vector<PLXQuestionChoice> choices;
    auto archived = valueForKey("choices");
    if (auto* stored = archived.ifArray()) {
        for (auto& entry : *stored)
            choices.push_back(PLXQuestionChoice::fromArchived(entry));
    }
    return choices;
}

void PLXQuestion::setChoices(const std::optional<std::vector<PLXQuestionChoice>>& choices)
{
    // None clears the key, while an empty list is stored as an empty array. choices() returns an
    // empty list for both, so only the stored value tells them apart.
    if (!choices) {
        setValueForKey(vyra::Value(), "choices");
        return;
    }
    vyra::Array archived;
    for (auto& choice : *choices)
        archived.push_back(choice.archived());
    setValueForKey(vyra::Value(archived), "choices");
}

vyra::Status PLXQuestion::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXTextOrEmpty(json, "text"), "text");
    setValueForKey(vyra::Value(int64_t(answerTypeFromString(json["answer_widget"]))), "answerType");
    setValueForKey(vyra::Value(PLXFlag(json, "is_required")), "required");
    setValueForKey(vyra::Value(PLXFlagDefaultTrue(json, "is_visible_in_form")), "visible");
    setValueForKey(PLXValueOrNone(json, "tat"), "role");
    setValueForKey(PLXValueOrNone(json, "user_agent_populate"), "userAgentPopulate");
    setValueForKey(PLXValueOrNone(json, "target_user_agent"), "targetUserAgent");
    auto placeholder = PLXValueOrNone(json, "placeholder");
    // An empty placeholder is stored as none, so readers have one case to test for instead of two.
    setValueForKey(placeholder == vyra::Value("") ? vyra::Value() : placeholder, "placeholder");

    auto choiceSet = PLXValueOrNone(json, "choice_set");
    if (!choiceSet.isNull()) {
        setValueForKey(PLXValueOrNone(choiceSet, "server_side_resolver"), "resolver");
        std::vector<PLXQuestionChoice> choices;
        if (auto* options = choiceSet["choice_options"].ifArray()) {
            for (auto& option : *options) {
                // An option is either plain text or a pair of title and value. "Yes" becomes a
                // choice with title and value both "Yes"; ["Yes", 1] becomes title "Yes" with
                // value 1.
                if (option.isString()) {
                    choices.emplace_back(option.string(), option);
                    continue;
                }
                auto title = option.at(0);
                choices.emplace_back(title.isNull() ? std::string() : title.toString(), option.at(1));
            }
        }
        // This replaces whatever the question held, including build choices filled in by
        // updateResolvableQuestions(), which therefore has to run again after an import.
        setChoices(choices);
    } else {
        setValueForKey(vyra::Value(), "resolver");
        setChoices(std::nullopt);
    }
    // Both keys are reset first because the code below only switches `conditional` on. Without the
    // reset, a question whose condition is gone from the JSON would stay conditional.
    setValueForKey(vyra::Value(false), "conditional");
    setValueForKey(vyra::Value(), "conditions");
    setValueForKey(PLXValueOrNone(json, "sort_order"), "sortOrder");
    auto& conditions = json["conditions"];
    // The conditions arrive as JSON text inside the JSON and need a parse of their own. Text that
    // does not parse, or that parses to null, leaves the question without conditions.
    if (conditions.isString()) {
        auto parsed = vyra::Json::parse(conditions.string());
        if (parsed && !parsed->isNull()) {
            setValueForKey(*parsed, "conditions");
            setValueForKey(vyra::Value(true), "conditional");
        }
    }
    auto& conditionQuestion = json["conditional_question_id"];
    if (!conditionQuestion.isNull()) {
        setValueForKey(vyra::Value(true), "conditional");
        setValueForKey(vyra::Value(conditionQuestion.toInteger()), "conditionQuestionID");
        auto value = PLXValueOrNone(json, "conditional_question_value");
        // The wanted value is kept as text, but a missing one stays none instead of being turned
        // into text.
        setValueForKey(value.isNull() ? value : vyra::Value(value.toString()), "conditionValue");
    }
    return vyra::Status::success();
}

vyra::Status PLXQuestionGroup::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXTextOrEmpty(json, "title"), "title");
    setValueForKey(PLXValueOrNone(json, "text"), "textAsHTML");
    setValueForKey(PLXValueOrNone(json, "sort_order"), "sortOrder");
    auto questions = PLXImport::arrayMember(*this, "Question", json["questions"]);
    if (!questions)
        return questions.error();
    // Sorted before storing because questions() and the lookups by role and ID do no sorting of
    // their own. When the import of a question fails, the return above leaves this step out.
    PLXImport::sortBySortOrder(*questions);
    setObjectsForKey(*questions, "questions");
    return vyra::Status::success();
}

std::vector<std::shared_ptr<PLXQuestion>> PLXQuestionGroup::questions()
{
    return as<PLXQuestion>(objectsForKey("questions"));
}

std::shared_ptr<PLXQuestion> PLXQuestionGroup::questionWithRole(const std::string& role)
{
    // The first question in stored order wins when several have the role.
    for (auto& question : questions()) {
        if (question->valueForKey("role") == vyra::Value(role))
            return question;
    }
    return nullptr;
}

int64_t PLXBugForm::bugFormTypeFromString(const vyra::Value& text)
{
    for (auto& info : kFeedbackTypes) {
        // The test of info.text skips the Other row, whose null pointer must not be compared with
        // a std::string. Unlisted text, and a value that is no text, end up as Other below.
        if (info.text && text.isString() && text.string() == info.text)
            return info.type;
    }
    return PLXFeedbackTypeOther;
}

int64_t PLXBugForm::bugFormRoleFromString(const vyra::Value& text)
{
    // Exactly "Survey" gives 1; anything else, a missing role included, gives 0.
    return text == vyra::Value("Survey") ? 1 : 0;
}

int64_t PLXBugForm::feedbackTypeRank()
{
    auto* info = feedbackTypeInfo(feedbackType());
    return info ? info->rank : 3;
}

std::optional<std::string> PLXBugForm::localizedFeedbackTypeName()
{
    auto* info = feedbackTypeInfo(feedbackType());
    return info ? std::optional<std::string>(localized(info->name)) : std::nullopt;
}

std::optional<std::string> PLXBugForm::localizedFeedbackTypeShortName()
{
    auto* info = feedbackTypeInfo(feedbackType());
    return info ? std::optional<std::string>(localized(info->shortName)) : std::nullopt;
}

vyra::Status PLXBugForm::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "name"), "name");
    setValueForKey(vyra::Value(PLXFlag(json, "is_active")), "active");
    setValueForKey(PLXValueOrNone(json, "text"), "text");
    setValueForKey(vyra::Value(bugFormTypeFromString(json["form_type"])), "feedbackType");
    setValueForKey(vyra::Value(bugFormRoleFromString(json["form_role"])), "role");
    setValueForKey(PLXValueOrNone(json, "repeat_per"), "repeatPer");
    setValueForKey(vyra::Value(PLXFlag(json, "should_repeat")), "shouldRepeat");
    // Read here but stored only after the stub check below, which needs the date from the previous
    // import to compare with.
    auto updated = PLXDateValue(json, "updated_at");

    // The presence of the key, not its content, separates a full form from a listing entry. A
    // listing entry does not touch the stored groups, so those of an earlier fetch remain.
    if (json.contains("question_groups")) {
        auto groups = PLXImport::arrayMember(*this, "QuestionGroup", json["question_groups"]);
        if (!groups)
            return groups.error();
        PLXImport::sortBySortOrder(*groups);
        setObjectsForKey(*groups, "questionGroups");
        setValueForKey(vyra::Value(false), "isStub");
    } else {
        auto stored = valueForKey("updatedAt");
        bool stub = true;
        // A form seen in a listing is a stub unless both dates are known and the stored one is not
        // older. Stored 100 against incoming 200 makes it a stub, so its groups are due for a new
        // fetch; 200 against 200 keeps the earlier isStub, so a form already fetched in full stays
        // full.
        if (!updated.isNull() && !stored.isNull())
            stub = valueForKey("isStub").toBool() || stored.ifDate()->seconds < updated.ifDate()->seconds;
        setValueForKey(vyra::Value(stub), "isStub");
    }
    setValueForKey(updated, "updatedAt");

    if (json["form_responses"].isDictionary()) {
        std::vector<vyra::ManagedObjectPtr> responses;
        // The name of the list a response came in decides its two flags: "pending_info" is
        // completed and needs action, "complete" is completed only, and "draft" is neither. These
        // flags decide which mailbox the response appears in.
        for (auto [list, completed, requiresAction] :
            { std::tuple { "pending_info", true, true }, { "complete", true, false }, { "draft", false, false } }) {
            auto imported = PLXImport::arrayMember(*this, "FormResponse", json["form_responses"][list]);
            if (!imported)
                return imported.error();
            for (auto& response : *imported) {
                response->setValueForKey(vyra::Value(completed), "completed");
                response->setValueForKey(vyra::Value(requiresAction), "requiresAction");
                // A response the portal lists as completed has its local submission stage set back
                // to 0; a draft keeps the stage it has.
                if (completed)
                    response->setValueForKey(vyra::Value(int64_t(0)), "localSubmissionStage");
                responses.push_back(response);
            }
        }
        // Set once, after the three lists are read, so the form gets their union. Setting it
        // inside the loop would leave just the last list, and JSON without a form_responses
        // dictionary skips the step altogether.
        setObjectsForKey(responses, "formResponses");
    }
    return vyra::Status::success();
}

std::string PLXImport::localized(const std::string& key)
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    // Without a main bundle the text is empty, so callers get an empty string and never a failure.
    return bundle ? bundle->localizedStringForKey(key, "", "Localizable") : std::string();
}

std::vector<std::shared_ptr<PLXQuestionGroup>> PLXBugForm::questionGroups()
{
    return as<PLXQuestionGroup>(objectsForKey("questionGroups"));
}

std::shared_ptr<PLXQuestion> PLXBugForm::questionWithRole(const std::string& role)
{
    for (auto& group : questionGroups()) {
        if (auto question = group->questionWithRole(role))
            return question;
    }
    return nullptr;
}

// Searches the groups in stored order for the one that holds the question, and returns null when
// none does. questionForQuestionID() relies on it to pick the group first and then looks up the
// question inside it.
std::shared_ptr<PLXQuestionGroup> PLXBugForm::questionGroupForQuestionID(int64_t questionID)
{
    for (auto& group : questionGroups()) {
        for (auto& question : group->questions()) {
            if (question->ID() == questionID)
                return group;
        }
    }
    return nullptr;
}

std::shared_ptr<PLXQuestion> PLXBugForm::questionForQuestionID(int64_t questionID)
{
    auto group = questionGroupForQuestionID(questionID);
    if (!group)
        return nullptr;
    for (auto& question : group->questions()) {
        if (question->ID() == questionID)
            return question;
    }
    return nullptr;
}

// Reads the display name from the choices of the ":area" question, where the keyword is the
// choice's value and the name its title. None covers both a form without that question and a
// keyword no choice has.
std::optional<std::string> PLXBugForm::issueAreaDisplayNameForKeyword(const vyra::Value& keyword)
{
    auto area = questionWithRole(":area");
    if (!area)
        return std::nullopt;
    for (auto& choice : area->choices()) {
        if (choice.value() == keyword)
            return choice.title();
    }
    return std::nullopt;
}

// Builds one list of choices and gives it to each question of the form whose resolver is
// kBuildsResolver; other questions keep theirs. The project's builds and the form's groups must be
// imported before the call, and without a project or builds the list holds the prompt alone.
void PLXBugForm::updateResolvableQuestions()
{
    auto project = objectForKey("project");
    std::vector<vyra::ManagedObjectPtr> builds
        = project ? project->objectsForKey("builds") : std::vector<vyra::ManagedObjectPtr> {};
    // Orders the builds by seed date, oldest first; the stable sort keeps builds with equal dates
    // in the order they had.
    std::stable_sort(
        builds.begin(), builds.end(), [](const vyra::ManagedObjectPtr& a, const vyra::ManagedObjectPtr& b) {
            return vyra::Value::compare(a->valueForKey("seedDate"), b->valueForKey("seedDate")) < 0;
        });
    std::vector<PLXQuestionChoice> choices { { localized("BUILD_QUESTION_PLACEHOLDER"), vyra::Value(int64_t(-1)) } };
    for (auto& build : builds) {
        auto name = build->valueForKey("name").toString();
        // The build's name serves as both title and value, so an answer holds the name itself and
        // not an ID.
        choices.emplace_back(name, vyra::Value(name));
    }
    for (auto& group : questionGroups()) {
        for (auto& question : group->questions()) {
            if (question->valueForKey("resolver") == vyra::Value(kBuildsResolver))
                question->setChoices(choices);
        }
    }
}

// Imports a project from JSON that may carry only some of its members. Relations are replaced only
// when their key is present, so a short listing does not wipe out what a fuller one brought. The
// first relation that fails ends the import, with the members before it already stored.
vyra::Status PLXProject::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "project_name"), "name");
    setValueForKey(PLXValueOrNone(json, "status"), "status");
    setValueForKey(vyra::Value(PLXFlag(json, "is_public")), "is_public");
    setValueForKey(PLXValueOrNone(json, "build_prefix"), "buildPrefix");
    // A missing thumbnail keeps the stored URL, whereas the plain values above are overwritten on
    // each import.
    if (!json["thumbnail_url"].isNull())
        setValueForKey(vyra::Value(json["thumbnail_url"].toString()), "thumbnailURL");
    // Imports the member as objects of the entity and puts them in place of the relation's old
    // content. The relation is set only after the import succeeded, so a failure leaves this step
    // out.
    auto replace = [&](const char* key, const char* entity, const vyra::Value& member) -> vyra::Status {
        auto objects = PLXImport::arrayMember(*this, entity, member);
        if (!objects)
            return objects.error();
        setObjectsForKey(*objects, key);
        return vyra::Status::success();
    };
    if (json.contains("seeded_builds")) {
        if (auto status = replace("builds", "Build", json["seeded_builds"]); !status.ok())
            return status;
    }
    if (json.contains("forms")) {
        if (auto status = replace("bugForms", "BugForm", json["forms"]); !status.ok())
            return status;
        // The project's responses are collected from its forms, so this must follow the import of
        // "forms" that created them. A response already in the list is not added again.
        std::vector<vyra::ManagedObjectPtr> responses;
        for (auto& form : objectsForKey("bugForms")) {
            for (auto& response : form->objectsForKey("formResponses")) {
                if (std::find(responses.begin(), responses.end(), response) == responses.end())
                    responses.push_back(response);
            }
        }
        setObjectsForKey(responses, "formResponses");
    }
    if (json.contains("announcements")) {
        if (auto status = replace("announcements", "Announcement", json["announcements"]); !status.ok())
            return status;
    }
    if (json.contains("technology")) {
        auto& technology = json["technology"];
        for (auto [key, entity, member] : { std::tuple { "issueTypes", "IssueType", "technology_issue_types" },
                 { "issueDefinitions", "IssueDefinition", "issue_definitions" },
                 { "filePredicates", "FilePredicate", "file_predicates" } }) {
            if (auto status = replace(key, entity, technology[member]); !status.ok())
                return status;
        }
    }
    // Tested for null rather than for presence, so an explicit null keeps the stored areas, as a
    // missing key does.
    if (!json["area_skivra_keywords"].isNull()) {
        if (auto status = replace("issueAreas", "IssueArea", json["area_skivra_keywords"]); !status.ok())
            return status;
    }
    return vyra::Status::success();
}

std::vector<std::shared_ptr<PLXBugForm>> PLXProject::activeBugForms()
{
    std::vector<std::shared_ptr<PLXBugForm>> active;
    for (auto& form : as<PLXBugForm>(objectsForKey("bugForms"))) {
        if (form->valueForKey("active").toBool())
            active.push_back(form);
    }
    // The relation's order is not relied on: sorting by ID gives callers the same order each time.
    std::sort(active.begin(), active.end(), [](auto& a, auto& b) { return a->ID() < b->ID(); });
    return active;
}

std::shared_ptr<PLXBugForm> PLXProject::activeBugFormWithType(int64_t type)
{
    std::shared_ptr<PLXBugForm> chosen;
    for (auto& form : as<PLXBugForm>(objectsForKey("bugForms"))) {
        if (form->feedbackType() != type || !form->valueForKey("active").toBool())
            continue;
        // The lowest ID wins among active forms of the type, which makes the choice independent of
        // stored order. With IDs 12 and 7 both active, 7 is chosen; null means there is no such
        // form.
        if (!chosen || form->ID() < chosen->ID())
            chosen = form;
    }
    return chosen;
}

// A report can be started only when the project is active, has at least one build and has an
// active form of the type. The checks run in that order and the first that fails logs its reason
// at debug level.
bool PLXProject::canStartBugFormWithType(int64_t type)
{
    std::string name = valueForKey("name").toString("(null)");
    if (!isActive()) {
        PLX_LOG_DEBUG("%s is not active", name.c_str());
        return false;
    }
    if (objectsForKey("builds").empty()) {
        PLX_LOG_DEBUG("%s has 0 builds", name.c_str());
        return false;
    }
    if (!activeBugFormWithType(type)) {
        PLX_LOG_DEBUG("%s has no active bug forms", name.c_str());
        return false;
    }
    return true;
}

bool PLXProject::canStartBugforms()
{
    // Only bug, enhancement and localization forms count, so a project with nothing but surveys
    // gives false. The check stops at the first type that can start.
    return canStartBugFormWithType(PLXFeedbackTypeBug) || canStartBugFormWithType(PLXFeedbackTypeER)
        || canStartBugFormWithType(PLXFeedbackTypeLoc);
}

std::string PLXProject::maxBuild()
{
    std::string highest;
    bool any = false;
    for (auto& build : objectsForKey("builds")) {
        auto name = build->valueForKey("name").toString();
        // Names are compared as text, so "12B" ranks above "12A". A project without builds gives
        // an empty string.
        if (!any || name > highest)
            highest = name;
        any = true;
    }
    return highest;
}

vyra::ManagedObjectPtr PLXProject::issueAreaWithKeywordString(const std::string& keyword)
{
    for (auto& area : objectsForKey("issueAreas")) {
        // Compares the whole keyword string for equality and returns the first area that has it,
        // or null when none does, so callers must check the result.
        if (area->valueForKey("keywordString") == vyra::Value(keyword))
            return area;
    }
    return nullptr;
}
