#pragma once

#include "platform/foundation/Result.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectContext.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// A stored object that mirrors a portal object: identified by the portal's numeric "id" (`remoteID`) and
// filled from the portal's JSON by its own reader.
class PLXManagedFeedbackObject : public vyra::ManagedObject {
public:
    static constexpr const char* kErrorDomain = "com.quelm.ondrel.Plexa";
    static constexpr int64_t kNotImplementedError = 9001;

    std::string className() const override { return "PLXManagedFeedbackObject"; }

    int64_t ID() { return valueForKey("remoteID").toInteger(); }
    // Stores into remoteID and tells the observers of "ID".
    void setID(int64_t identifier);

    // Copies the portal's fields in; entity classes override it. The base refuses with an error (logged).
    virtual vyra::Status setPropertiesFromJSONObject(const vyra::Value& json);

    // Finds or creates the object of `entityName` whose remote ID is the JSON's "id" (a number, or a text of
    // digits), then fills it.
    static vyra::Result<std::shared_ptr<PLXManagedFeedbackObject>> importFromJSONObjectIntoContext(
        const std::string& entityName, const vyra::Value& json, vyra::ObjectContext& context);
    // One batch for a JSON array; elements without an "id" or that are no dictionaries are skipped, a later
    // element with the same "id" wins.
    static vyra::Result<std::vector<std::shared_ptr<PLXManagedFeedbackObject>>> importFromJSONArrayIntoContext(
        const std::string& entityName, const vyra::Array& json, vyra::ObjectContext& context);

    std::set<std::string> keyPathsForValuesAffectingKey(const std::string& key) const override;
};

using PLXManagedFeedbackObjectPtr = std::shared_ptr<PLXManagedFeedbackObject>;
