/*
 * Keeps one ManagedObject per identity in m_objects, fills these objects from an ObjectStore and
 * writes their changes back. Objects enter the registry through makeObject(), either new with a
 * negative temporary row, as faults, or filled by a fetch. save() gathers the dirty ones into a
 * StoreChanges, hands it to the store, moves inserted objects to their permanent IDs and posts the
 * URIs of what it saved. Another context can take those URIs in through
 * mergeChangesFromContextDidSaveNotification(). The registry has no lock, so work on a context
 * belongs on its queue, reached with perform() or performAndWait(); only the table of object
 * classes is shared and guarded by a mutex.
 */
#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <mutex>

namespace vyra {

namespace {

std::mutex& classesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Held in a function so that the map is built on first use, which lets a static initializer in
// another source register a class. Hold classesMutex() while using it.
std::map<std::string, std::function<ManagedObjectPtr()>>& objectClasses()
{
    static std::map<std::string, std::function<ManagedObjectPtr()>> classes;
    return classes;
}

}

// Fails when the template is unknown, its format does not parse or the variables cannot be
// substituted. Only the entity and predicate are set; sorting, limit and offset keep their
// defaults for the caller to fill in.
Result<FetchRequest> FetchRequest::fromTemplate(
    const ObjectModel& model, const std::string& name, const Dictionary& variables)
{
    auto* request = model.fetchRequestTemplate(name);
    if (!request)
        return Error::withDescription(
            ObjectStore::kErrorDomain, ObjectStore::kValidationError, "no fetch request template " + name);
    auto predicate = PredicateFilter::withFormat(request->predicateFormat);
    if (!predicate)
        return predicate.error();
    auto bound = (*predicate)->withSubstitutionVariables(variables);
    if (!bound)
        return bound.error();
    FetchRequest fetch;
    fetch.entity = request->entity;
    fetch.predicate = *bound;
    return fetch;
}

std::shared_ptr<ObjectContext> ObjectContext::create(ConcurrencyType type, std::string name)
{
    return std::make_shared<ObjectContext>(type, std::move(name));
}

// m_queue's initializer reads m_name, not the moved-from parameter, so m_name has to be declared
// before m_queue in the class. Main-queue contexts share the main queue, while others get a serial
// queue of their own.
ObjectContext::ObjectContext(ConcurrencyType type, std::string name)
    : m_type(type)
    , m_name(std::move(name))
    , m_queue(type == ConcurrencyType::MainQueue ? TaskQueues::main()
                                                 : TaskQueues::createSerial(m_name.empty() ? "ObjectContext" : m_name))
{
}

// A second registration under the same name replaces the first, and objects already made keep
// their class.
void ObjectContext::registerObjectClass(const std::string& className, std::function<ManagedObjectPtr()> factory)
{
    std::lock_guard lock(classesMutex());
    objectClasses()[className] = std::move(factory);
}

void ObjectContext::perform(Task task)
{
    // The captured pointer keeps the context alive until the task has run, even if the caller
    // drops its own.
    auto self = sharedAs<ObjectContext>();
    m_queue->async([self, task = std::move(task)] { task(); });
}

void ObjectContext::performAndWait(const Task& task)
{
    // Waiting on a serial queue from inside that queue would never return, so a caller already
    // there runs the task directly. The main thread counts as being on the main queue.
    if (m_queue->isCurrent() || (m_type == ConcurrencyType::MainQueue && TaskQueues::isMainThread())) {
        task();
        return;
    }
    m_queue->sync(task);
}

// Creates the object for an ID and registers it, replacing an object already held under that ID,
// so callers look it up first. The registry owns the object while the object holds its context
// weakly, which avoids an ownership cycle. The entity is a plain pointer into the store's model,
// so the model must outlive the object.
ManagedObjectPtr ObjectContext::makeObject(const EntityDescription& entity, const ManagedObjectID& objectID)
{
    ManagedObjectPtr object;
    {
        // The factory runs with this mutex held, so it must not register a class or have a context
        // make an object. An unregistered class name, or a factory that returns null, gives a
        // plain ManagedObject.
        std::lock_guard lock(classesMutex());
        auto found = objectClasses().find(entity.className);
        if (found != objectClasses().end())
            object = found->second();
    }
    if (!object)
        object = std::make_shared<ManagedObject>();
    object->m_entity = &entity;
    object->m_objectID = objectID;
    object->m_context = sharedAs<ObjectContext>();
    m_objects[objectID] = object;
    return object;
}

ManagedObjectPtr ObjectContext::registeredObject(const ManagedObjectID& objectID) const
{
    auto found = m_objects.find(objectID);
    return found == m_objects.end() ? nullptr : found->second;
}

// Returns null without a store or for an unknown entity. Each call takes the next lower temporary
// row, so unsaved objects have distinct IDs.
ManagedObjectPtr ObjectContext::insertNewObjectForEntityForName(const std::string& entityName)
{
    auto* entity = m_store ? m_store->model().entity(entityName) : nullptr;
    if (!entity)
        return nullptr;
    auto object = makeObject(*entity, { entityName, m_nextTemporaryRow--, m_store->identifier() });
    object->m_inserted = true;
    m_insertedIDs.insert(object->m_objectID);
    // Defaults go straight into m_values without being marked as changed. They still reach the
    // store because save() writes all values of an inserted object.
    for (auto& attribute : entity->attributes) {
        if (!attribute.defaultValue.isNull())
            object->m_values[attribute.name] = attribute.defaultValue;
    }
    return object;
}

// Adds the object and everything reachable from it through Cascade relationships, owners before
// what they own. The search at the top ends cycles: if A cascades to B and B back to A, the second
// visit to A returns at once.
void ObjectContext::collectCascade(const ManagedObjectPtr& object, std::vector<ManagedObjectPtr>& into)
{
    if (std::find(into.begin(), into.end(), object) != into.end())
        return;
    into.push_back(object);
    for (auto& relationship : object->entity().relationships) {
        if (relationship.deleteRule != DeleteRule::Cascade)
            continue;
        if (relationship.toMany) {
            for (auto& member : object->objectsForKey(relationship.name))
                collectCascade(member, into);
        } else if (auto target = object->objectForKey(relationship.name)) {
            collectCascade(target, into);
        }
    }
}

void ObjectContext::deleteObject(const ManagedObjectPtr& object)
{
    if (!object || object->m_deleted)
        return;
    std::vector<ManagedObjectPtr> doomed;
    // The whole set is gathered before any reference is cut, because the walk needs the
    // relationships that the loop below takes apart.
    collectCascade(object, doomed);
    for (auto& each : doomed) {
        each->fireFault();
        // Nullify: the objects pointing here lose the reference.
        for (auto& relationship : each->entity().relationships) {
            if (relationship.toMany) {
                for (auto& member : each->objectsForKey(relationship.name))
                    each->setInverse(relationship, member, false);
            } else if (auto target = each->objectForKey(relationship.name)) {
                each->setInverse(relationship, target, false);
            }
        }
        each->m_deleted = true;
        // An object that was never saved has no row to delete, so it leaves the registry now. A
        // stored one stays, marked as deleted, for save() to find.
        if (each->m_inserted) {
            m_objects.erase(each->m_objectID);
            m_insertedIDs.erase(each->m_objectID);
        }
    }
}

// Copies the stored row into the object. An object with a temporary ID, a failed read or a missing
// row leaves it as it was.
void ObjectContext::loadFault(ManagedObject& object)
{
    if (!m_store || object.m_objectID.isTemporaryID())
        return;
    auto row = m_store->fetchRow(object.m_objectID.entity, object.m_objectID.row);
    if (!row || !*row)
        return;
    // Values changed in this context and not saved yet stay over the stored ones.
    for (auto& [key, value] : (*row)->values) {
        if (!object.m_changedKeys.count(key))
            object.m_values[key] = value;
    }
    for (auto& [key, target] : (*row)->toOne) {
        if (object.m_changedKeys.count(key))
            continue;
        // The store gives only a row number, and the model supplies the rest: row 7 of a
        // relationship whose destination is Song becomes the ID of Song 7 in this store. An empty
        // target is kept as an explicit null.
        object.m_toOne[key] = target ? std::optional<ManagedObjectID>(ManagedObjectID {
                                  object.entity().relationship(key)->destination, *target, m_store->identifier() })
                                     : std::nullopt;
    }
    // save() sends this version along with the object's next update.
    object.m_version = (*row)->version;
}

// Does not ask the store whether the row exists, so the result may be a fault with nothing behind
// it. existingObjectWithID() makes that check.
ManagedObjectPtr ObjectContext::objectWithID(const ManagedObjectID& objectID)
{
    if (auto object = registeredObject(objectID))
        return object;
    auto* entity = m_store ? m_store->model().entity(objectID.entity) : nullptr;
    if (!entity)
        return nullptr;
    auto object = makeObject(*entity, objectID);
    object->m_fault = true;
    return object;
}

Result<ManagedObjectPtr> ObjectContext::existingObjectWithID(const ManagedObjectID& objectID)
{
    // An object whose values are loaded is returned without a read. A registered fault goes on to
    // the store, since it proves nothing about the row.
    if (auto object = registeredObject(objectID); object && !object->m_fault)
        return object;
    if (!m_store)
        return Error::withDescription(
            ObjectStore::kErrorDomain, ObjectStore::kValidationError, "a context without a store");
    auto row = m_store->fetchRow(objectID.entity, objectID.row);
    if (!row)
        return row.error();
    if (!*row)
        return Error::withDescription(ObjectStore::kErrorDomain, 133000, "no object " + objectID.uriRepresentation());
    auto object = objectWithID(objectID);
    object->fireFault();
    return object;
}

Result<std::vector<ManagedObjectPtr>> ObjectContext::executeFetchRequest(const FetchRequest& request)
{
    if (!m_store)
        return Error::withDescription(
            ObjectStore::kErrorDomain, ObjectStore::kValidationError, "a context without a store");
    // The objects registered here keep what they hold: their rows' values are not read at all.
    ManagedObjectID id { request.entity, 0, m_store->identifier() };
    // Reuses id as a scratch key, changing only the row, and the loop over the results does the
    // same.
    auto unregistered = [&](int64_t row) {
        id.row = row;
        return !m_objects.count(id);
    };
    // Without property values the filter refuses every row, so only identities come back and new
    // objects are registered as faults.
    auto rows = m_store->fetchRows(
        request.entity, request.predicate, request.sortDescriptors, request.fetchLimit, request.fetchOffset,
        request.includesPropertyValues ? ObjectStore::RowFilter(unregistered) : [](int64_t) { return false; });
    if (!rows)
        return rows.error();
    auto* entity = m_store->model().entity(request.entity);
    std::vector<ManagedObjectPtr> results;
    results.reserve(rows->size());
    for (auto& row : *rows) {
        id.row = row.id;
        auto object = registeredObject(id);
        if (!object) {
            object = makeObject(*entity, id);
            if (request.includesPropertyValues) {
                object->m_values = row.values;
                for (auto& [key, target] : row.toOne)
                    object->m_toOne[key] = target ? std::optional<ManagedObjectID>(ManagedObjectID {
                                               entity->relationship(key)->destination, *target, m_store->identifier() })
                                                  : std::nullopt;
                object->m_version = row.version;
            } else {
                object->m_fault = true;
            }
        }
        // An object deleted here but not saved still has its row in the store, so it has to be
        // dropped from the results.
        if (!object->m_deleted)
            results.push_back(object);
    }
    // Objects inserted here and not saved yet take part as well.
    if (!request.fetchLimit || static_cast<int64_t>(results.size()) < *request.fetchLimit) {
        for (auto& insertedID : m_insertedIDs) {
            auto found = m_objects.find(insertedID);
            if (found == m_objects.end() || insertedID.entity != request.entity)
                continue;
            auto& object = found->second;
            if (object->m_deleted)
                continue;
            // The store cannot match these objects as they have no row yet, so the predicate is
            // evaluated on the object in memory.
            if (!request.predicate || request.predicate->evaluateWithObject(*object))
                results.push_back(object);
        }
    }
    return results;
}

// Runs the full fetch, so unsaved inserts are counted and unsaved deletions are not. It also
// registers the fetched objects; turning off includesPropertyValues avoids reading their values.
Result<int64_t> ObjectContext::countForFetchRequest(const FetchRequest& request)
{
    auto results = executeFetchRequest(request);
    if (!results)
        return results.error();
    return static_cast<int64_t>(results->size());
}

bool ObjectContext::hasChanges() const
{
    return std::any_of(
        m_objects.begin(), m_objects.end(), [](const auto& entry) { return entry.second->hasChanges(); });
}

// Works in stages: collect the changes, let the store write them, rename temporary IDs, clear the
// change marks, reload and announce. No change mark or ID is touched before the store has
// succeeded, so after an error the objects are still dirty and save() can be called again.
Status ObjectContext::save()
{
    if (!m_store)
        return Error::withDescription(
            ObjectStore::kErrorDomain, ObjectStore::kValidationError, "a context without a store");
    StoreChanges changes;
    std::vector<ManagedObjectPtr> inserted, updated, deleted;
    // A key with an empty value means the relationship was cleared, while a missing key means it
    // was not touched. A target that is itself unsaved is sent as its negative row, the same
    // number its own insert carries.
    auto toOneOf = [](const ManagedObject& object, bool onlyChanged) {
        std::map<std::string, std::optional<int64_t>> toOne;
        for (auto& [key, target] : object.m_toOne) {
            if (onlyChanged && !object.m_changedKeys.count(key))
                continue;
            toOne[key] = target ? std::optional<int64_t>(target->row) : std::nullopt;
        }
        return toOne;
    };
    // Sends the complete member list, not a difference, and only for relationships kept in a join
    // table. A list that was not loaded into m_toMany is left out, because sending it as empty
    // would claim that it has no members.
    auto joinMembers = [&](const ManagedObject& object, bool onlyChanged) {
        for (auto& relationship : object.entity().relationships) {
            if (!relationship.toMany
                || m_store->storageOf(object.entity(), relationship) != ObjectStore::ManyStorage::JoinTable)
                continue;
            if (onlyChanged && !object.m_changedKeys.count(relationship.name))
                continue;
            auto found = object.m_toMany.find(relationship.name);
            if (found == object.m_toMany.end())
                continue;
            StoreChanges::Members members { object.entity().name, object.m_objectID.row, relationship.name, {} };
            for (auto& id : found->second)
                members.members.push_back(id.row);
            changes.members.push_back(std::move(members));
        }
    };
    for (auto& [id, object] : m_objects) {
        if (object->m_deleted) {
            if (!object->m_inserted) {
                changes.deletes.push_back({ id.entity, id.row });
                deleted.push_back(object);
            }
            continue;
        }
        if (object->m_inserted) {
            Dictionary values;
            for (auto& [key, value] : object->m_values)
                values[key] = value;
            changes.inserts.push_back({ id.entity, id.row, values, toOneOf(*object, false) });
            joinMembers(*object, false);
            inserted.push_back(object);
        } else if (!object->m_changedKeys.empty()) {
            Dictionary values;
            for (auto& key : object->m_changedKeys) {
                // m_changedKeys also holds relationship names. Those travel through toOneOf() and
                // joinMembers(), so only attributes are picked here.
                if (object->entity().attribute(key))
                    values[key] = object->m_values[key];
            }
            changes.updates.push_back({ id.entity, id.row, object->m_version, values, toOneOf(*object, true) });
            joinMembers(*object, true);
            updated.push_back(object);
        }
    }
    // With nothing to write, the store is not called and no notification is posted.
    if (inserted.empty() && updated.empty() && deleted.empty())
        return Status::success();
    // Rows in the order the objects were inserted (temporary rows count down from -1).
    std::sort(changes.inserts.begin(), changes.inserts.end(),
        [](const StoreChanges::Insert& a, const StoreChanges::Insert& b) { return a.temporaryID > b.temporaryID; });
    auto saved = m_store->save(changes, m_mergePolicy == MergePolicy::MergeByPropertyObjectTrump);
    if (!saved)
        return saved.error();

    // Inserts take their permanent identities; everything saved is clean again.
    std::map<ManagedObjectID, ManagedObjectID> renamed;
    // The old entry is erased before m_objectID changes, because that ID is its key. An object
    // inserted as row -1 and stored as row 42 moves from key -1 to key 42.
    for (auto& object : inserted) {
        ManagedObjectID permanent { object->m_objectID.entity, saved->at(object->m_objectID.row),
            object->m_objectID.store };
        renamed[object->m_objectID] = permanent;
        m_objects.erase(object->m_objectID);
        m_insertedIDs.erase(object->m_objectID);
        object->m_objectID = permanent;
        object->m_inserted = false;
        m_objects[permanent] = object;
    }
    auto rename = [&](ManagedObjectID& id) {
        auto found = renamed.find(id);
        if (found != renamed.end())
            id = found->second;
    };
    // Runs over the whole registry, since any object may refer to one that was just inserted and
    // would otherwise keep a temporary ID that no longer resolves.
    for (auto& [id, object] : m_objects) {
        for (auto& [key, target] : object->m_toOne) {
            if (target)
                rename(*target);
        }
        for (auto& [key, members] : object->m_toMany) {
            for (auto& member : members)
                rename(member);
        }
    }
    for (auto& object : deleted)
        m_objects.erase(object->m_objectID);
    // Built after the renaming, so the URIs of inserted objects carry permanent rows that other
    // contexts can look up.
    Array insertedURIs, updatedURIs, deletedURIs;
    for (auto& object : inserted) {
        insertedURIs.push_back(Value(object->m_objectID.uriRepresentation()));
        object->m_changedKeys.clear();
    }
    for (auto& object : updated) {
        updatedURIs.push_back(Value(object->m_objectID.uriRepresentation()));
        object->m_changedKeys.clear();
    }
    for (auto& object : deleted)
        deletedURIs.push_back(Value(object->m_objectID.uriRepresentation()));
    // Reloading picks up the new version and the values as stored. It must follow the clearing of
    // m_changedKeys, because loadFault() skips the keys listed there.
    for (auto& object : inserted)
        loadFault(*object);
    for (auto& object : updated)
        loadFault(*object);
    // Posted last, so observers find the context already clean and renamed.
    EventCenter::defaultCenter().post(kDidSaveNotification, shared_from_this(),
        { { kInsertedObjectsKey, Value(insertedURIs) }, { kUpdatedObjectsKey, Value(updatedURIs) },
            { kDeletedObjectsKey, Value(deletedURIs) } });
    return Status::success();
}

// Brings this context up to date with another one's save. Only registered objects are refreshed or
// removed; rows unknown here are left for a later fetch. A missing list or a URI that does not
// parse is skipped.
void ObjectContext::mergeChangesFromContextDidSaveNotification(const Notification& notification)
{
    auto each = [&](const char* key, const std::function<void(const ManagedObjectID&)>& apply) {
        auto found = notification.userInfo.find(key);
        if (found == notification.userInfo.end() || !found->second.isArray())
            return;
        for (auto& uri : found->second.array()) {
            if (auto id = ManagedObjectID::fromURI(uri.toString()))
                apply(*id);
        }
    };
    each(kUpdatedObjectsKey, [&](const ManagedObjectID& id) {
        if (auto object = registeredObject(id))
            refreshObjectMergeChanges(object, true);
    });
    each(kInsertedObjectsKey, [&](const ManagedObjectID& id) {
        // Objects that list the new one through a to-many relationship reload that list.
        (void)id;
        for (auto& [key, object] : m_objects)
            object->m_toMany.clear();
    });
    each(kDeletedObjectsKey, [&](const ManagedObjectID& id) {
        if (auto object = registeredObject(id)) {
            // Code still holding the pointer can see the deletion through isDeleted(), although
            // the registry no longer has the object.
            object->m_deleted = true;
            m_objects.erase(id);
        }
        for (auto& [key, object] : m_objects)
            object->m_toMany.clear();
    });
}

// With mergeChanges, unsaved values stay, because their keys remain in m_changedKeys, and the
// fault is fired at once. Without it, local edits are thrown away and the object stays a fault
// until its next use. The to-many lists are dropped in both cases.
void ObjectContext::refreshObjectMergeChanges(const ManagedObjectPtr& object, bool mergeChanges)
{
    if (!object)
        return;
    if (!mergeChanges) {
        object->m_changedKeys.clear();
        object->m_values.clear();
        object->m_toOne.clear();
    }
    object->m_toMany.clear();
    object->m_fault = true;
    if (mergeChanges)
        object->fireFault();
}

}
