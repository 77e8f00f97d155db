// The readers of the entities that are little more than their fields.
#include "feedback/core/model/PLXBuild.h"
#include "feedback/core/model/PLXImport.h"
#include "feedback/core/model/PLXIssueArea.h"
#include "feedback/core/model/PLXIssueDefinition.h"
#include "feedback/core/model/PLXIssueType.h"
#include "feedback/core/model/PLXJSONValues.h"

vyra::Status PLXIssueType::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXTextOrEmpty(json, "display_name"), "displayName");
    return vyra::Status::success();
}

vyra::Status PLXIssueArea::setPropertiesFromJSONObject(const vyra::Value& json)
{
    setValueForKey(PLXValueOrNone(json, "keyword"), "keywordString");
    setValueForKey(PLXValueOrNone(json, "display_name"), "displayName");
    return vyra::Status::success();
}

vyra::Status PLXBuild::setPropertiesFromJSONObject(const vyra::Value& json)
{
    // "build_number" replaces the name whenever it is present, while "name" only fills an empty
    // one. A name taken from a build number therefore survives a later reply that carries just
    // "name".
    if (json.contains("build_number"))
        setValueForKey(PLXValueOrNone(json, "build_number"), "name");
    else if (valueForKey("name").isNull())
        setValueForKey(PLXValueOrNone(json, "name"), "name");
    setValueForKey(PLXDateValue(json, "seed_date"), "seedDate");
    return vyra::Status::success();
}

vyra::Status PLXIssueDefinition::setPropertiesFromJSONObject(const vyra::Value& json)
{
    // Both IDs are written before the requirements are imported, so they keep their new values
    // even when the import below fails.
    setValueForKey(PLXNumber(json, "issue_type_id"), "issueTypeID");
    setValueForKey(PLXNumber(json, "skivra_keyword_id"), "issueAreaID");
    // On failure the error is returned before the relation is touched, so the definition keeps its
    // earlier file requirements.
    auto requirements = PLXImport::arrayMember(*this, "FileRequirement", json["issue_file_matchers"]);
    if (!requirements)
        return requirements.error();
    // Replaces the whole set; requirements that are absent from this reply are no longer linked.
    setObjectsForKey(*requirements, "fileRequirements");
    return vyra::Status::success();
}
