// Form responses, their answers, conditional questions and the files a response must carry.
#include "feedback/core/model/PLXAnswer.h"
#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFilePredicate.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/model/PLXObjectContextConvenience.h"
#include "feedback/core/model/PLXProject.h"
#include "feedback/core/model/PLXQuestion.h"
#include "feedback/core/settings/PLXLog.h"

#include <algorithm>

using PLXImport::as;
using PLXImport::localized;

namespace {

// Compares as reals, so 5 and 5.0 match. Anything that is not a number matches nothing: two nulls
// are not the same ID.
bool sameNumber(const vyra::Value& a, const vyra::Value& b)
{
    return a.isNumber() && b.isNumber() && a.toReal() == b.toReal();
}

// A condition expression evaluated pair by pair; nesting is the only recursion and it is bounded. None means
// the expression is malformed.
class ConditionEvaluator {
public:
    explicit ConditionEvaluator(PLXFormResponse& response)
        : m_response(response)
    {
    }

    // Folds strictly from left to right, without operator precedence: [a, ":or", b, ":and", c]
    // means (a or b) and c. Each pair's result becomes the left operand of the next pair, and the
    // last result is returned.
    std::optional<bool> evaluate(const vyra::Value& expression, int depth)
    {
        auto* elements = expression.ifArray();
        // The outermost expression has depth 0, and an array at exactly kMaxConditionDepth is
        // still evaluated. The bound keeps nested portal data from exhausting the stack.
        if (!elements || depth > PLXFormResponse::kMaxConditionDepth)
            return std::nullopt;
        // A lone nested array is only a wrapper and is unwrapped, at the cost of one depth level.
        // A lone scalar is malformed, since there is no operator to apply to it.
        if (elements->size() == 1)
            return (*elements)[0].isArray() ? evaluate((*elements)[0], depth + 1) : std::nullopt;
        // Left operand, then pairs of operator and right operand.
        if (elements->size() < 3 || elements->size() % 2 == 0)
            return std::nullopt;
        // Only this first operand may name a role. In [":title", ":==", "Crash"] the text ":title"
        // is replaced by the answer to that question, while "Crash" is compared as it stands.
        auto left = operand((*elements)[0], depth, true);
        if (!left)
            return std::nullopt;
        bool result = false;
        for (size_t i = 1; i < elements->size(); i += 2) {
            auto& op = (*elements)[i];
            if (!op.isString())
                return std::nullopt;
            auto right = operand((*elements)[i + 1], depth, false);
            if (!right)
                return std::nullopt;
            result = apply(op.string(), *left, *right);
            // The running result is carried on as the number 1 or 0, which suits ":and" and ":or".
            // The comparisons need a text on the left, so several of them are joined by nesting:
            // [[":type", ":==", "x"], ":and", [":area", ":==", "y"]].
            left = vyra::Value(int64_t(result ? 1 : 0));
        }
        return result;
    }

private:
    // None is returned only for a malformed nested expression. A missing answer is a null value
    // instead, so an unanswered question does not make the whole condition malformed.
    std::optional<vyra::Value> operand(const vyra::Value& element, int depth, bool isLeft)
    {
        if (element.isArray()) {
            auto nested = evaluate(element, depth + 1);
            if (!nested)
                return std::nullopt;
            return vyra::Value(int64_t(*nested ? 1 : 0));
        }
        if (!isLeft || element.isNumber())
            return element;
        // A left operand that is neither array, number nor text, such as a boolean, counts as
        // null.
        return element.isString() ? m_response.findAnswerForRole(element.string()) : vyra::Value();
    }

    static bool apply(const std::string& op, const vyra::Value& left, const vyra::Value& right)
    {
        // Equality needs a text on the left. An unanswered role gives null, so ":==" fails for it
        // and ":!=" holds, whatever the right side is.
        bool equal = left.isString() && left == right;
        if (op == ":==")
            return equal;
        if (op == ":!=")
            return !equal;
        if (op == ":and")
            return left.toBool() && right.toBool();
        if (op == ":or")
            return left.toBool() || right.toBool();
        // An unknown operator makes its pair true and evaluation goes on, so a later ":and" can
        // still turn the result false. An operator that is not a text ends the evaluation as
        // malformed.
        return true;
    }

    PLXFormResponse& m_response;
};

constexpr const char* kRoleTitle = ":title";
constexpr const char* kRoleDescription = ":description";
constexpr const char* kRoleArea = ":area";
constexpr const char* kRoleType = ":type";

}

uint32_t PLXAnswer::answerTypeFromString(const vyra::Value& text)
{
    return PLXQuestion::answerTypeFromString(text);
}

// Overwrites the answer from the portal's copy. Values that are missing or no array are stored as
// null, which values() reads back as an empty list.
vyra::Status PLXAnswer::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXNumber(json, "id"), "remoteID");
    setValueForKey(PLXNumber(json, "question_id"), "questionID");
    vyra::Value values;
    if (auto* elements = json["values"].ifArray()) {
        vyra::Array kept;
        for (auto& element : *elements) {
            // Null entries are dropped, so [null, "a"] is stored as ["a"] and value() returns "a"
            // rather than null.
            if (!element.isNull())
                kept.push_back(element);
        }
        values = vyra::Value(kept);
    }
    setValueForKey(values, "values");
    setValueForKey(vyra::Value(PLXFlag(json, "ignore_required")), "optedOut");
    // Each import resets the flag, whatever it was before.
    setValueForKey(vyra::Value(false), "resolved");
    return vyra::Status::success();
}

std::vector<vyra::Value> PLXAnswer::values()
{
    // The copy needs a name of its own: ifArray() returns a pointer into it, which must stay valid
    // until the elements are copied out.
    auto stored = valueForKey("values");
    auto* elements = stored.ifArray();
    return elements ? *elements : std::vector<vyra::Value> {};
}

vyra::Value PLXAnswer::value()
{
    auto stored = values();
    return stored.empty() ? vyra::Value() : stored.front();
}

// Keeps the rule that "values" holds an array: a single value is wrapped and an array is stored as
// given. A null is wrapped too, so values() then has one null entry instead of none.
void PLXAnswer::setValue(const vyra::Value& value)
{
    setValueForKey(value.isArray() ? value : vyra::Value(vyra::Array { value }), "values");
}

// Looks the question up by questionID in the object's context and does not read the "question"
// relation that the response import sets. Null without a context, or when the context has no such
// question.
std::shared_ptr<PLXQuestion> PLXAnswer::question()
{
    auto context = managedObjectContext();
    if (!context)
        return nullptr;
    return std::dynamic_pointer_cast<PLXQuestion>(
        PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(*context, "Question", questionID()));
}

// value() is computed from "values", so observers of "value" depend on this entry to hear of
// changes.
std::set<std::string> PLXAnswer::keyPathsForValuesAffectingKey(const std::string& key) const
{
    if (key == "value")
        return { "values" };
    return PLXManagedFeedbackObject::keyPathsForValuesAffectingKey(key);
}

// Reads both full replies, which carry "answers", and short ones, which do not. "isStub" records
// whether the stored answers may be missing or older than the portal's.
vyra::Status PLXFormResponse::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(vyra::Value(true), "remote");
    setValueForKey(PLXDateValue(json, "created_at"), "createdAt");
    auto updated = PLXDateValue(json, "updated_at");
    if (!PLXIsNull(json["build"]))
        setValueForKey(vyra::Value(json["build"].toString()), "buildString");

    if (json.contains("answers")) {
        std::shared_ptr<PLXBugForm> form;
        auto formID = PLXIntegerID(json["form_id"]);
        if (auto context = managedObjectContext(); context && formID) {
            form = std::dynamic_pointer_cast<PLXBugForm>(
                PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(*context, "BugForm", *formID));
        }
        // A failed import returns here, with the old answers, "isStub" and "updatedAt" still in
        // place, so the response does not pass for up to date. The fields set above keep their new
        // values.
        auto imported = PLXImport::arrayMember(*this, "Answer", json["answers"]);
        if (!imported)
            return imported.error();
        setObjectsForKey(*imported, "answers");
        for (auto& answer : as<PLXAnswer>(*imported)) {
            // The link is resolved through the form named by the reply. Without that form in the
            // context the question is null for each answer.
            auto question = form ? form->questionForQuestionID(answer->questionID()) : nullptr;
            answer->setObjectForKey(question, "question");
        }
        setValueForKey(vyra::Value(false), "isStub");
    } else {
        // Must be read before "updatedAt" is overwritten below, or the comparison would set the
        // new date against itself.
        auto stored = valueForKey("updatedAt");
        bool stub = true;
        // Without both dates and some stored answers the response is a stub. Otherwise it becomes
        // one when the portal's copy is newer: stored 100 against incoming 200 gives true, while
        // 100 against 100 keeps the earlier flag.
        if (!updated.isNull() && !stored.isNull() && !objectsForKey("answers").empty())
            stub = valueForKey("isStub").toBool() || stored.ifDate()->seconds < updated.ifDate()->seconds;
        setValueForKey(vyra::Value(stub), "isStub");
    }
    // Stored even when null. The next reply without answers then finds no date to compare and
    // marks the response as a stub.
    setValueForKey(updated, "updatedAt");

    for (auto [key, member] :
        { std::pair { "extractedTitle", "title" }, { "extractedProblemDescription", "short_description" } }) {
        // Tests for presence, not for null: a missing member keeps the stored text, while an
        // explicit null is still written through the conversion.
        if (json.contains(member))
            setValueForKey(PLXNullToEmptyString(json[member]), key);
    }
    for (auto [key, member] : { std::pair { "extractedIssueArea", "area" }, { "extractedIssueType", "area_type" } }) {
        // A member that is present but no text clears the key to null, so the area and type hold
        // either a text or nothing.
        if (json.contains(member))
            setValueForKey(json[member].isString() ? json[member] : vyra::Value(), key);
    }
    // From here on a missing or null member leaves the stored value alone, so a short reply does
    // not erase a known number.
    if (!PLXIsNull(json["followup_count"]))
        setValueForKey(vyra::Value(json["followup_count"].toInteger()), "extractedFollowupCount");
    if (!PLXIsNull(json["feedback_ident"]))
        setValueForKey(vyra::Value(json["feedback_ident"].toInteger()), "feedbackID");
    if (json["large_file_prefix"].isString())
        setValueForKey(json["large_file_prefix"], "largeFilePrefix");
    return vyra::Status::success();
}

std::shared_ptr<PLXBugForm> PLXFormResponse::bugForm()
{
    return std::dynamic_pointer_cast<PLXBugForm>(objectForKey("bugForm"));
}

std::vector<PLXAnswerPtr> PLXFormResponse::answers()
{
    return as<PLXAnswer>(objectsForKey("answers"));
}

// `property` names a fetched property of this object. When several answers match, the last one
// fetched is taken; null when none does.
PLXAnswerPtr PLXFormResponse::lastFetchedAnswer(const char* property)
{
    auto fetched = as<PLXAnswer>(fetchedObjectsForKey(property));
    return fetched.empty() ? nullptr : fetched.back();
}

// The extracted copy serves only while no answer object exists. An answer that exists but is empty
// gives null and does not fall back to the extracted text.
vyra::Value PLXFormResponse::answerOrExtracted(const char* property, const char* extracted)
{
    auto answer = lastFetchedAnswer(property);
    return answer ? answer->value() : valueForKey(extracted);
}

PLXAnswerPtr PLXFormResponse::titleAnswer()
{
    return lastFetchedAnswer("titleAnswers");
}
vyra::Value PLXFormResponse::title()
{
    return answerOrExtracted("titleAnswers", "extractedTitle");
}
PLXAnswerPtr PLXFormResponse::problemDescriptionAnswer()
{
    return lastFetchedAnswer("problemDescriptionAnswers");
}
vyra::Value PLXFormResponse::problemDescription()
{
    return answerOrExtracted("problemDescriptionAnswers", "extractedProblemDescription");
}
PLXAnswerPtr PLXFormResponse::issueTypeAnswer()
{
    return lastFetchedAnswer("issueTypeAnswers");
}
vyra::Value PLXFormResponse::issueType()
{
    return answerOrExtracted("issueTypeAnswers", "extractedIssueType");
}
PLXAnswerPtr PLXFormResponse::issueAreaAnswer()
{
    return lastFetchedAnswer("issueAreaAnswers");
}
vyra::Value PLXFormResponse::issueArea()
{
    return answerOrExtracted("issueAreaAnswers", "extractedIssueArea");
}

// Tells two cases apart: without an area the result is an empty text, while an area that the
// project does not know, or a missing project, gives null.
vyra::Value PLXFormResponse::issueAreaDisplay()
{
    auto area = issueArea();
    if (area.isNull())
        return vyra::Value("");
    auto project = std::dynamic_pointer_cast<PLXProject>(objectForKey("project"));
    auto found = project ? project->issueAreaWithKeywordString(area.toString()) : nullptr;
    return found ? found->valueForKey("displayName") : vyra::Value();
}

// Compares the raw stored value, so an answer whose questionID was not set is not mistaken for one
// with the ID 0.
PLXAnswerPtr PLXFormResponse::answerForQuestionID(const vyra::Value& questionID)
{
    if (!questionID.isNumber())
        return nullptr;
    for (auto& answer : answers()) {
        if (sameNumber(answer->valueForKey("questionID"), questionID))
            return answer;
    }
    return nullptr;
}

PLXAnswerPtr PLXFormResponse::answerWithID(std::optional<int64_t> answerID)
{
    // Only a missing ID is logged. An ID that no answer has quietly gives null.
    if (!answerID) {
        PLX_LOG_WARN("Invalid answer ID");
        return nullptr;
    }
    for (auto& answer : answers()) {
        if (answer->ID() == *answerID)
            return answer;
    }
    return nullptr;
}

vyra::Value PLXFormResponse::valueForAnswerID(std::optional<int64_t> answerID)
{
    auto answer = answerWithID(answerID);
    return answer ? answer->value() : vyra::Value();
}

vyra::Value PLXFormResponse::valueForQuestionID(const vyra::Value& questionID)
{
    // The answer found is the one read: new answers share the ID 0 until the portal numbers them, so a second
    // look-up by answer ID could pick another question's answer.
    auto answer = answerForQuestionID(questionID);
    return answer ? answer->value() : vyra::Value();
}

// Goes from the role to the form's question and from there to the answer by question ID. Null if
// the form, the question or the answer is missing, which is also what a condition sees for an
// unanswered role.
vyra::Value PLXFormResponse::findAnswerForRole(const std::string& role)
{
    auto form = bugForm();
    auto question = form ? form->questionWithRole(role) : nullptr;
    return question ? valueForQuestionID(vyra::Value(question->ID())) : vyra::Value();
}

vyra::Dictionary PLXFormResponse::answersDictionary()
{
    vyra::Dictionary filed;
    auto form = bugForm();
    if (!form)
        return filed;
    for (auto& group : form->questionGroups()) {
        for (auto& question : group->questions()) {
            auto role = question->valueForKey("role");
            if (!role.isString())
                continue;
            auto answer = answerForQuestionID(vyra::Value(question->ID()));
            // An unanswered question still gets its role, with an empty array, so the keys show
            // which roles the form has. If two questions share a role, the later one replaces the
            // earlier.
            filed[role.string()] = answer ? vyra::Value(answer->values()) : vyra::Value(vyra::Array {});
        }
    }
    return filed;
}

// Copies the current answers into the extracted fields, which itemTitle() and the fallback of
// answerOrExtracted() read. A role without a question or an answer writes null, so calling this
// without a form clears all four fields.
void PLXFormResponse::updateExtractedValuesFromAnswers()
{
    auto form = bugForm();
    for (auto [role, key] :
        { std::pair { kRoleTitle, "extractedTitle" }, { kRoleDescription, "extractedProblemDescription" },
            { kRoleArea, "extractedIssueArea" }, { kRoleType, "extractedIssueType" } }) {
        auto question = form ? form->questionWithRole(role) : nullptr;
        auto value = question ? valueForQuestionID(vyra::Value(question->ID())) : vyra::Value();
        // The extracted fields hold texts, so any other value is converted; null stays null to
        // mark "no answer".
        setValueForKey(value.isNull() || value.isString() ? value : vyra::Value(value.toString()), key);
    }
}

// A malformed condition counts as met: the question is then still expected, rather than silently
// dropped from the form.
bool PLXFormResponse::evaluateConditional(const vyra::Value& expression)
{
    auto result = ConditionEvaluator(*this).evaluate(expression, 0);
    if (!result) {
        PLX_LOG_WARN("Malformed condition %s", expression.description().c_str());
        return true;
    }
    return *result;
}

bool PLXFormResponse::isAnswerExpectedForQuestion(PLXQuestion& question)
{
    if (!question.conditional())
        return true;
    // "conditions" takes precedence. The pair of question ID and value is read only when it is
    // null, and a conditional question with neither is expected.
    auto conditions = question.valueForKey("conditions");
    if (!conditions.isNull())
        return evaluateConditional(conditions);
    auto conditionQuestion = question.valueForKey("conditionQuestionID");
    if (!conditionQuestion.isNull())
        return valueForQuestionID(conditionQuestion) == question.valueForKey("conditionValue");
    return true;
}

// Collects the matchers of the project's predicates that this response's answers satisfy. The list
// is empty for three feedback types and without a project; a missing form counts as
// PLXFeedbackTypeOther and goes on to the predicates.
std::vector<std::shared_ptr<PLXFileRequirement>> PLXFormResponse::fileRequirements()
{
    std::vector<std::shared_ptr<PLXFileRequirement>> required;
    auto form = bugForm();
    auto type = form ? form->feedbackType() : PLXFeedbackTypeOther;
    if (type == PLXFeedbackTypeER || type == PLXFeedbackTypeQuality || type == PLXFeedbackTypeProfile)
        return required;
    auto project = objectForKey("project");
    if (!project)
        return required;
    for (auto& predicate : as<PLXFilePredicate>(project->objectsForKey("filePredicates"))) {
        if (!predicate->satisfiedBy(*this))
            continue;
        for (auto& matcher : as<PLXFileRequirement>(predicate->objectsForKey("matchers"))) {
            // The same matcher may hang on several predicates but is listed once, at its first
            // place: {A, B} and {B, C} give A, B, C. The comparison is by object identity, not by
            // content.
            if (std::find(required.begin(), required.end(), matcher) == required.end())
                required.push_back(matcher);
        }
    }
    return required;
}

bool PLXFilePredicate::satisfiedBy(PLXFormResponse& response)
{
    auto form = response.bugForm();
    // The look-up keeps two cases apart for the predicate: none means the form has no question
    // with that role, an empty list means the question exists but has no answer.
    return satisfiedByAnswers([&](const std::string& role) -> std::optional<std::vector<vyra::Value>> {
        auto question = form ? form->questionWithRole(role) : nullptr;
        if (!question)
            return std::nullopt;
        auto answer = response.answerForQuestionID(vyra::Value(question->ID()));
        return answer ? answer->values() : std::vector<vyra::Value> {};
    });
}

vyra::Value PLXFormResponse::mailboxSortDate()
{
    auto updated = valueForKey("updatedAt");
    return updated.isNull() ? valueForKey("createdAt") : updated;
}

std::optional<std::string> PLXFormResponse::itemTitle()
{
    // Reads the extracted field and not title(), so an edited answer shows here only after
    // updateExtractedValuesFromAnswers().
    auto title = valueForKey("extractedTitle");
    if (title.isString() && !title.string().empty())
        return title.string();
    return localized("UNTITLED_FEEDBACK");
}

std::optional<std::string> PLXFormResponse::itemSubtitle()
{
    auto display = issueAreaDisplay();
    // Both the empty and the null result of issueAreaDisplay() end in the default area, so the
    // subtitle is built from a non-null display text in each case.
    std::string area
        = display.isString() && !display.string().empty() ? display.string() : localized("FEEDBACK_DEFAULT_AREA");
    auto feedbackID = valueForKey("feedbackID");
    // The number is shown only for a completed response: area "Audio" and ID 42 give "Audio —
    // #42", a draft just "Audio".
    if (!feedbackID.isNull() && completed())
        return area + " \u2014 #" + std::to_string(feedbackID.toInteger());
    return area;
}

std::string PLXFormResponse::searchText()
{
    // Null parts become empty while their separators stay, so the joined text can hold several
    // spaces in a row.
    auto text = [](const vyra::Value& value) { return value.isNull() ? std::string() : value.toString(); };
    auto form = bugForm();
    std::string joined;
    auto feedbackID = valueForKey("feedbackID");
    if (!feedbackID.isNull())
        joined = std::to_string(feedbackID.toInteger());
    joined += text(title()) + " " + text(problemDescription()) + " " + text(issueType()) + " "
        + text(issueAreaDisplay()) + " " + text(issueArea()) + " "
        + (form ? form->localizedFeedbackTypeName().value_or("") : "") + " "
        + (form ? form->localizedFeedbackTypeShortName().value_or("") : "");
    return joined;
}

std::string PLXFormResponse::searchURL()
{
    return PLXSearchURLForObject(*this, mailboxKind(), m_searchURL);
}

std::shared_ptr<PLXFormResponse> PLXFormResponse::detailItemFormResponse()
{
    return sharedAs<PLXFormResponse>();
}

std::set<std::string> PLXFormResponse::keyPathsForValuesAffectingKey(const std::string& key) const
{
    // The entries form chains. A change of an answer's "values" reaches "value" in PLXAnswer, then
    // "title" through "titleAnswer.value", and from there "searchText". A getter that starts to
    // read another key needs that key added here, or its observers miss the change.
    static const std::map<std::string, std::set<std::string>> affecting {
        { "titleAnswer", { "titleAnswers" } },
        { "title", { "titleAnswer.value", "extractedTitle" } },
        { "problemDescriptionAnswer", { "problemDescriptionAnswers" } },
        { "problemDescription", { "problemDescriptionAnswer.value", "extractedProblemDescription" } },
        { "issueTypeAnswer", { "issueTypeAnswers" } },
        { "issueType", { "issueTypeAnswer.value", "extractedIssueType" } },
        { "issueAreaAnswer", { "issueAreaAnswers" } },
        { "issueArea", { "issueAreaAnswer.value", "extractedIssueArea" } },
        { "issueAreaDisplay", { "issueArea" } },
        { "mailboxSortDate", { "updatedAt", "createdAt" } },
        { "shouldAppearInInbox", { "completed", "requiresAction" } },
        { "shouldAppearInDrafts", { "completed" } },
        { "shouldAppearInSent", { "completed", "requiresAction" } },
        { "unread", { "shouldAppearInInbox" } },
        { "searchText",
            { "title", "problemDescription", "issueType", "issueAreaDisplay", "issueArea",
                "bugForm.localizedFeedbackTypeName", "bugForm.localizedFeedbackTypeShortName" } },
    };
    auto found = affecting.find(key);
    if (found != affecting.end())
        return found->second;
    return PLXManagedFeedbackObject::keyPathsForValuesAffectingKey(key);
}

vyra::PredicateOperand PLXFormResponse::operandForKey(const std::string& key) const
{
    // Predicates may use the name "isCompleted"; it is mapped to the stored key "completed" before
    // the base class resolves it.
    return PLXManagedFeedbackObject::operandForKey(key == "isCompleted" ? std::string("completed") : key);
}

std::string PLXSearchURLForObject(const vyra::ManagedObject& object, const std::string& kind, std::string& cache)
{
    if (cache.empty()) {
        auto uri = object.objectID().uriRepresentation();
        auto slash = uri.rfind('/');
        cache = "plxobj://" + kind + "/" + (slash == std::string::npos ? uri : uri.substr(slash + 1));
    }
    return cache;
}
