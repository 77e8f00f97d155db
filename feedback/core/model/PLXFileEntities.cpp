// File requirements, file predicates with their conditions, and announcements.
#include "feedback/core/model/PLXAnnouncement.h"
#include "feedback/core/model/PLXFilePredicate.h"
#include "feedback/core/model/PLXFilePredicateCondition.h"
#include "feedback/core/model/PLXFileRequirement.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/settings/PLXLog.h"
#include "platform/foundation/Clock.h"

#include <algorithm>
#include <cctype>
#include <map>

vyra::Status PLXFileRequirement::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "description"), "name");
    setValueForKey(PLXValueOrNone(json, "instructions"), "instructionsAsHTML");
    setValueForKey(PLXTextOrEmpty(json, "plx_plugin"), "operationName");
    setValueForKey(PLXTextOrEmpty(json, "vyra_plx_plugin"), "VyraOperationName");
    auto pattern = PLXValueOrNone(json, "regex");
    // The comparison must come before the new pattern is stored, or the two would always be equal.
    // An unchanged pattern keeps the compiled expression, while a changed one drops it so that
    // regularExpression() compiles again.
    if (pattern != valueForKey("regularExpressionPattern"))
        m_expression.reset();
    setValueForKey(pattern, "regularExpressionPattern");
    return vyra::Status::success();
}

std::shared_ptr<vyra::RegularExpression> PLXFileRequirement::regularExpression()
{
    if (m_expression)
        return m_expression;
    auto pattern = valueForKey("regularExpressionPattern");
    // A requirement without a pattern is an ordinary case, so it gives null without a log entry,
    // unlike a pattern that fails to compile.
    if (!pattern.isString())
        return nullptr;
    auto compiled = vyra::RegularExpression::compile(pattern.string());
    if (!compiled) {
        PLX_LOG_ERROR(
            "Error parsing incoming regex /%s/: %s", pattern.string().c_str(), compiled.error().description().c_str());
        return nullptr;
    }
    m_expression = *compiled;
    return m_expression;
}

bool PLXFileRequirement::matchesFilename(const std::string& fileName)
{
    auto expression = regularExpression();
    if (!expression)
        return false;
    auto found = expression->findsMatchIn(fileName);
    // Two results are told apart here: `found` says whether the search ran to its end, `*found`
    // whether it matched. A search that failed is logged and counts as no match.
    if (!found) {
        PLX_LOG_ERROR("Error parsing incoming regex /%s/: %s", expression->pattern().c_str(),
            found.error().description().c_str());
        return false;
    }
    return *found;
}

std::optional<std::string> PLXFileRequirement::assetNameForExtension(const std::optional<std::string>& extension)
{
    if (!extension)
        return std::nullopt;
    std::string lower = *extension;
    // The extension is lowered first, so "MOV" and "mov" give the same asset. The cast to unsigned
    // char is needed because std::tolower is undefined for negative char values.
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "mov")
        return std::string("videoFile");
    static const char* photos[] = { "png", "jpg", "gif", "tif", "bmp" };
    for (auto* photo : photos) {
        if (lower == photo)
            return std::string("photoFile");
    }
    return std::string("vyra-drafts");
}

std::optional<std::string> PLXFileRequirement::iconForFileName(const std::string& fileName)
{
    // Only the text after the last dot counts: "trace.tar.gz" is looked up as "gz". A name without
    // a dot is looked up as an empty extension, not as none, so it still gets the "vyra-drafts"
    // icon.
    auto dot = fileName.rfind('.');
    return assetNameForExtension(dot == std::string::npos ? std::string() : fileName.substr(dot + 1));
}

vyra::Status PLXFilePredicateCondition::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "question_tat"), "questiontat");
    setValueForKey(PLXValueOrNone(json, "question_value"), "questionvalue");
    return vyra::Status::success();
}

std::string PLXFilePredicateCondition::description()
{
    return valueForKey("questiontat").toString("(null)") + " = " + valueForKey("questionvalue").toString("(null)");
}

vyra::Status PLXFilePredicate::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(vyra::Value(PLXFlag(json, "is_always_required")), "alwaysRequired");
    auto conditions = PLXImport::arrayMember(*this, "FilePredicateCondition", json["file_predicate_conditions"]);
    // An error ends the import here with alwaysRequired already written and the matchers not yet
    // replaced.
    if (!conditions)
        return conditions.error();
    setObjectsForKey(*conditions, "conditions");
    // Each requirement comes wrapped in an element under "file_matcher". The wrappers are taken
    // off first so that arrayMember gets a plain array of requirements; elements without a
    // dictionary there are skipped.
    vyra::Array matchers;
    if (auto* elements = json["file_predicate_file_matchers"].ifArray()) {
        for (auto& element : *elements) {
            if (element["file_matcher"].isDictionary())
                matchers.push_back(element["file_matcher"]);
        }
    }
    auto requirements = PLXImport::arrayMember(*this, "FileRequirement", vyra::Value(matchers));
    if (!requirements)
        return requirements.error();
    setObjectsForKey(*requirements, "matchers");
    return vyra::Status::success();
}

bool PLXFilePredicate::satisfiedByAnswers(const AnswerValuesForRole& answers)
{
    // One flag per role, all false at first and only ever raised. With conditions area = A, area =
    // B and type = C, the answers area B and type C raise both flags and satisfy the predicate;
    // area B alone leaves type false.
    std::map<std::string, bool> roles;
    auto conditions = objectsForKey("conditions");
    for (auto& condition : conditions)
        roles[condition->valueForKey("questiontat").toString()] = false;
    for (auto& condition : conditions) {
        std::string role = condition->valueForKey("questiontat").toString();
        auto wanted = condition->valueForKey("questionvalue");
        auto values = answers(role);
        // Skipping does not fail the predicate at once: the role's flag stays as it is, and
        // another condition on the same role can still raise it.
        if (!values || !wanted.isString())
            continue;
        for (auto& value : *values) {
            if (value.isString() && value.string() == wanted.string())
                roles[role] = true;
        }
    }
    // With no conditions the map is empty, and std::all_of over nothing is true.
    return std::all_of(roles.begin(), roles.end(), [](const auto& entry) { return entry.second; });
}

vyra::Status PLXAnnouncement::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "title"), "title");
    setValueForKey(PLXValueOrNone(json, "body"), "body");
    setValueForKey(PLXValueOrNone(json, "type"), "type");
    auto created = PLXDateValue(json, "created_at");
    // Without a usable created_at the time of the import is stored, so mailboxSortDate() has a
    // date to give. Each further import without one stamps the time anew.
    setValueForKey(created.isNull() ? vyra::Value(vyra::Clock::currentDate()) : created, "createdAt");
    auto& acknowledged = json["acknowledged?"];
    // Only a flag that is present and false makes the announcement unread; one without the flag
    // counts as read.
    setValueForKey(vyra::Value(!acknowledged.isNull() && !acknowledged.toBool()), "unread");
    setValueForKey(vyra::Value(false), "softDeleted");
    return vyra::Status::success();
}

std::optional<std::string> PLXAnnouncement::itemTitle()
{
    auto title = valueForKey("title");
    if (!title.isString())
        return std::nullopt;
    // An empty title falls back to the localized word for an announcement, while a title that is
    // missing or no text gives none.
    return title.string().empty() ? PLXImport::localized("ANNOUNCEMENT") : title.string();
}

std::optional<std::string> PLXAnnouncement::itemSubtitle()
{
    return PLXImport::localized("ANNOUNCEMENT");
}

std::optional<std::string> PLXAnnouncement::htmlToRender()
{
    auto body = valueForKey("body");
    return body.isString() ? std::optional<std::string>(body.string()) : std::nullopt;
}

std::set<std::string> PLXAnnouncement::keyPathsForValuesAffectingKey(const std::string& key) const
{
    // mailboxSortDate is computed from createdAt, so a change of createdAt has to count as a
    // change of it. Other keys are left to the base class.
    if (key == "mailboxSortDate")
        return { "createdAt" };
    return PLXManagedFeedbackObject::keyPathsForValuesAffectingKey(key);
}
