/*
 * Maps server JSON onto managed objects identified by their remoteID. An import reads the ID, asks
 * PLXObjectContextConvenience for the matching object or a new one, then lets the object's
 * setPropertiesFromJSONObject override fill it. Importing the same ID again therefore updates the
 * stored object instead of adding another. The finders and creators work in the context the caller
 * passes in, and nothing here saves it.
 */
#include "feedback/core/model/PLXManagedFeedbackObject.h"

#include "feedback/core/model/PLXJSONValues.h"
#include "feedback/core/model/PLXObjectContextConvenience.h"
#include "feedback/core/settings/PLXLog.h"

#include <algorithm>
#include <set>

void PLXManagedFeedbackObject::setID(int64_t identifier)
{
    // The ID is stored under remoteID, the key the fetch predicates use, so observers of "ID" need
    // the separate notification.
    setValueForKey(vyra::Value(identifier), "remoteID");
    didChangeValueForKey("ID");
}

std::set<std::string> PLXManagedFeedbackObject::keyPathsForValuesAffectingKey(const std::string& key) const
{
    if (key == "ID")
        return { "remoteID" };
    return {};
}

vyra::Status PLXManagedFeedbackObject::setPropertiesFromJSONObject(const vyra::Value&)
{
    // Reached when a subclass has no override; the returned error makes the import of that entity
    // fail.
    std::string message = "setPropertiesFromJSONObject not implemented in " + className();
    PLX_LOG_ERROR("%s", message.c_str());
    return vyra::Error::withDescription(kErrorDomain, kNotImplementedError, message);
}

vyra::Result<PLXManagedFeedbackObjectPtr> PLXManagedFeedbackObject::importFromJSONObjectIntoContext(
    const std::string& entityName, const vyra::Value& json, vyra::ObjectContext& context)
{
    auto id = PLXIntegerID(json["id"]);
    // A single object without a usable ID is an error, whereas the array import silently skips
    // such elements.
    if (!id)
        return vyra::Error::withDescription(kErrorDomain, 2, "a " + entityName + " without an id");
    auto object = PLXObjectContextConvenience::feedbackObjectWithEntityNameRemoteIDCreatingIfNeeded(
        context, entityName, *id, true);
    if (!object)
        return object.error();
    // On failure the object is not removed from the context, and properties already set on it
    // remain.
    if (auto filled = (*object)->setPropertiesFromJSONObject(json); !filled.ok())
        return filled.error();
    return *object;
}

vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>> PLXManagedFeedbackObject::importFromJSONArrayIntoContext(
    const std::string& entityName, const vyra::Array& json, vyra::ObjectContext& context)
{
    // Elements sharing an ID collapse to the last one, so each ID is requested once.
    auto keyed = PLXDictionaryKeyedByID(json);
    std::vector<int64_t> ids;
    // std::stoll cannot throw here, because the keys were written by std::to_string from int64_t
    // values.
    for (auto& [key, element] : keyed)
        ids.push_back(std::stoll(key));
    auto objects = PLXObjectContextConvenience::feedbackObjectsWithEntityNameRemoteIDsCreatingIfNeeded(
        context, entityName, ids, true);
    if (!objects)
        return objects.error();
    for (auto& object : *objects) {
        // Objects come back in fetch order with new ones last, so each is matched to its JSON by
        // ID, not position. If two rows share an ID, both are filled from the same element.
        auto element = keyed.find(std::to_string(object->ID()));
        if (element == keyed.end())
            continue;
        // The first failure ends the import; objects filled before it keep their new values.
        if (auto filled = object->setPropertiesFromJSONObject(element->second); !filled.ok())
            return filled.error();
    }
    return *objects;
}

namespace {

vyra::FetchRequest byRemoteID(const std::string& entity, vyra::PredicateFilterPtr predicate)
{
    vyra::FetchRequest request;
    request.entity = entity;
    request.predicate = std::move(predicate);
    return request;
}

PLXManagedFeedbackObjectPtr asFeedbackObject(const vyra::ManagedObjectPtr& object)
{
    // Gives null when the object is null or belongs to another class, which callers treat as no
    // feedback object.
    return std::dynamic_pointer_cast<PLXManagedFeedbackObject>(object);
}

}

PLXManagedFeedbackObjectPtr PLXObjectContextConvenience::findFeedbackObjectWithEntityNameRemoteID(
    vyra::ObjectContext& context, const std::string& entity, int64_t remoteID)
{
    auto predicate = vyra::PredicateFilter::withFormat("remoteID = %@", { vyra::Value(remoteID) });
    if (!predicate)
        return nullptr;
    auto request = byRemoteID(entity, *predicate);
    request.fetchLimit = 1;
    auto found = context.executeFetchRequest(request);
    // A failed fetch and an empty one both give null here; callers that must tell them apart use
    // the list finder.
    if (!found || found->empty())
        return nullptr;
    return asFeedbackObject(found->front());
}

PLXManagedFeedbackObjectPtr PLXObjectContextConvenience::createFeedbackObjectWithEntityNameRemoteID(
    vyra::ObjectContext& context, const std::string& entity, int64_t remoteID)
{
    auto object = asFeedbackObject(context.insertNewObjectForEntityForName(entity));
    // The ID is set at once so that the new object can be matched by remoteID before its JSON is
    // read.
    if (object)
        object->setValueForKey(vyra::Value(remoteID), "remoteID");
    return object;
}

vyra::Result<PLXManagedFeedbackObjectPtr>
PLXObjectContextConvenience::feedbackObjectWithEntityNameRemoteIDCreatingIfNeeded(
    vyra::ObjectContext& context, const std::string& entity, int64_t remoteID, bool create)
{
    // Uses the list finder because it reports fetch errors. Reading a failed fetch as "not found"
    // would insert a second object for an existing ID.
    auto found = findFeedbackObjectsWithEntityNameRemoteIDs(context, entity, { remoteID });
    if (!found)
        return found.error();
    if (!found->empty())
        return found->front();
    // Absence without permission to create is a success holding a null pointer, so callers must
    // check the pointer as well as the result.
    if (!create)
        return PLXManagedFeedbackObjectPtr();
    auto created = createFeedbackObjectWithEntityNameRemoteID(context, entity, remoteID);
    if (!created)
        return vyra::Error::withDescription(PLXManagedFeedbackObject::kErrorDomain, 3, "no feedback entity " + entity);
    return created;
}

vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>>
PLXObjectContextConvenience::findFeedbackObjectsWithEntityNameRemoteIDs(
    vyra::ObjectContext& context, const std::string& entity, const std::vector<int64_t>& remoteIDs)
{
    vyra::Array ids;
    for (int64_t id : remoteIDs)
        ids.push_back(vyra::Value(id));
    auto predicate = vyra::PredicateFilter::withFormat("remoteID IN %@", { vyra::Value(ids) });
    if (!predicate)
        return predicate.error();
    auto found = context.executeFetchRequest(byRemoteID(entity, *predicate));
    if (!found)
        return found.error();
    std::vector<PLXManagedFeedbackObjectPtr> objects;
    for (auto& object : *found) {
        // Rows of other classes are dropped, so the result never holds null pointers.
        if (auto feedbackObject = asFeedbackObject(object))
            objects.push_back(feedbackObject);
    }
    return objects;
}

vyra::Result<std::vector<PLXManagedFeedbackObjectPtr>>
PLXObjectContextConvenience::feedbackObjectsWithEntityNameRemoteIDsCreatingIfNeeded(
    vyra::ObjectContext& context, const std::string& entity, const std::vector<int64_t>& remoteIDs, bool create)
{
    auto found = findFeedbackObjectsWithEntityNameRemoteIDs(context, entity, remoteIDs);
    // Without create, the result may be shorter than the ID list and IDs with no object go
    // unreported.
    if (!found || !create)
        return found;
    // Exactly the IDs no found object has, each once: comparing counts would let a duplicate row hide a
    // missing ID.
    std::set<int64_t> present;
    for (auto& object : *found)
        present.insert(object->ID());
    std::set<int64_t> created;
    for (int64_t id : remoteIDs) {
        // With requested IDs 5, 7, 7 and two stored rows for 5, present is {5}: 5 is skipped, the
        // first 7 is created, and the second is stopped by the failed insert into created.
        if (present.count(id) || !created.insert(id).second)
            continue;
        auto object = createFeedbackObjectWithEntityNameRemoteID(context, entity, id);
        // Objects inserted for earlier IDs stay in the context when a later one fails.
        if (!object)
            return vyra::Error::withDescription(
                PLXManagedFeedbackObject::kErrorDomain, 3, "no feedback entity " + entity);
        // New objects follow the fetched ones, in the order their IDs were requested.
        found->push_back(object);
    }
    return found;
}
