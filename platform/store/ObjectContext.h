#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ObjectStore.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vyra {

struct FetchRequest {
    std::string entity;
    PredicateFilterPtr predicate;
    std::vector<SortDescriptor> sortDescriptors;
    std::optional<int64_t> fetchLimit;
    int64_t fetchOffset = 0;
    // Without values the results are faults.
    bool includesPropertyValues = true;

    // A model's template with its $variables given.
    static Result<FetchRequest> fromTemplate(
        const ObjectModel& model, const std::string& name, const Dictionary& variables);
};

// A scratch pad of objects over one store, bound to a queue: the main queue, or a serial queue of its own.
// Work on its objects goes through perform (asynchronous) or performAndWait (synchronous; inline when already on
// the context's queue). save() writes every change in one transaction and then posts kDidSaveNotification on
// the default EventCenter, the context as object, the identity URIs of the inserted, updated and deleted objects
// in its user info; another context takes those changes in with mergeChangesFromContextDidSaveNotification.
//
// Merge policies: Error (a save fails when another save changed one of its objects since it was read) or
// MergeByPropertyObjectTrump (this context's changed properties are written over the stored ones, the others'
// changes to other properties kept).
class ObjectContext : public Object {
public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };
    enum class MergePolicy { Error, MergeByPropertyObjectTrump };

    static constexpr const char* kDidSaveNotification = "ObjectContextDidSaveNotification";
    static constexpr const char* kInsertedObjectsKey = "inserted";
    static constexpr const char* kUpdatedObjectsKey = "updated";
    static constexpr const char* kDeletedObjectsKey = "deleted";

    static std::shared_ptr<ObjectContext> create(ConcurrencyType type, std::string name = {});
    ObjectContext(ConcurrencyType type, std::string name);
    std::string className() const override { return "ObjectContext"; }

    // The class objects of an entity are made of (the entity's "Class"); without one, ManagedObject.
    static void registerObjectClass(const std::string& className, std::function<ManagedObjectPtr()> factory);

    void setStore(ObjectStorePtr store) { m_store = std::move(store); }
    const ObjectStorePtr& store() const { return m_store; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    MergePolicy mergePolicy() const { return m_mergePolicy; }
    void setMergePolicy(MergePolicy policy) { m_mergePolicy = policy; }
    const TaskQueuePtr& queue() const { return m_queue; }

    void perform(Task task);
    void performAndWait(const Task& task);

    ManagedObjectPtr insertNewObjectForEntityForName(const std::string& entity);
    void deleteObject(const ManagedObjectPtr& object);
    Result<std::vector<ManagedObjectPtr>> executeFetchRequest(const FetchRequest& request);
    Result<int64_t> countForFetchRequest(const FetchRequest& request);
    // The registered object, or a fault for the row (not checked until used).
    ManagedObjectPtr objectWithID(const ManagedObjectID& objectID);
    Result<ManagedObjectPtr> existingObjectWithID(const ManagedObjectID& objectID);

    bool hasChanges() const;
    Status save();
    void mergeChangesFromContextDidSaveNotification(const Notification& notification);
    // Back to a fault; with mergeChanges the unsaved changes are kept over the stored values.
    void refreshObjectMergeChanges(const ManagedObjectPtr& object, bool mergeChanges);

private:
    friend class ManagedObject;
    ManagedObjectPtr makeObject(const EntityDescription& entity, const ManagedObjectID& objectID);
    void loadFault(ManagedObject& object);
    ManagedObjectPtr registeredObject(const ManagedObjectID& objectID) const;
    void collectCascade(const ManagedObjectPtr& object, std::vector<ManagedObjectPtr>& into);

    ConcurrencyType m_type;
    std::string m_name;
    TaskQueuePtr m_queue;
    ObjectStorePtr m_store;
    MergePolicy m_mergePolicy = MergePolicy::Error;
    std::map<ManagedObjectID, ManagedObjectPtr> m_objects;
    // The ids of m_objects inserted and not saved yet, which fetches look at besides the stored rows.
    std::set<ManagedObjectID> m_insertedIDs;
    int64_t m_nextTemporaryRow = -1;
};

using ObjectContextPtr = std::shared_ptr<ObjectContext>;

}
