#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/foundation/Value.h"
#include "platform/store/ObjectModel.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vyra {

class ObjectContext;
class ManagedObject;
using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

// An object's identity across contexts: its entity and stored row (negative until its first save), and the
// store it lives in. uriRepresentation() is "x-vyra-object://<store>/<Entity>/p<row>", its last path component
// stable per row.
struct ManagedObjectID {
    std::string entity;
    int64_t row = 0;
    std::string store;

    bool isTemporaryID() const { return row < 0; }
    std::string uriRepresentation() const;
    static std::optional<ManagedObjectID> fromURI(std::string_view uri);
    friend auto operator<=>(const ManagedObjectID&, const ManagedObjectID&) = default;
};

// An object of an entity, living in one context and touched only on that context's queue. Attributes are
// values; a to-one relationship is an object; a to-many relationship a list of objects (ordered for ordered
// relationships). An object read from the store starts as a fault: its values load on first use.
//
// Observing keys: observeKey(key, handler) calls the handler after each change of the key, or of a key it
// depends on (keyPathsForValuesAffectingKey, declared by a subclass).
class ManagedObject : public Object, public PredicateSubject {
public:
    ManagedObject() = default;
    std::string className() const override { return "ManagedObject"; }

    const EntityDescription& entity() const { return *m_entity; }
    const ManagedObjectID& objectID() const { return m_objectID; }
    std::shared_ptr<ObjectContext> managedObjectContext() const { return m_context.lock(); }
    bool isFault() const { return m_fault; }
    bool isInserted() const { return m_inserted; }
    bool isDeleted() const { return m_deleted; }
    bool hasChanges() const { return m_inserted || m_deleted || !m_changedKeys.empty(); }
    const std::set<std::string>& changedKeys() const { return m_changedKeys; }

    Value valueForKey(const std::string& key);
    void setValueForKey(const Value& value, const std::string& key);
    ManagedObjectPtr objectForKey(const std::string& relationship);
    void setObjectForKey(const ManagedObjectPtr& object, const std::string& relationship);
    std::vector<ManagedObjectPtr> objectsForKey(const std::string& relationship);
    void setObjectsForKey(const std::vector<ManagedObjectPtr>& objects, const std::string& relationship);
    void addObjectForKey(const ManagedObjectPtr& object, const std::string& relationship);
    void removeObjectForKey(const ManagedObjectPtr& object, const std::string& relationship);
    // The objects a fetched property of the entity selects.
    std::vector<ManagedObjectPtr> fetchedObjectsForKey(const std::string& property);

    // Key observation, called after each change on the object's queue.
    using KeyObserver = std::function<void(ManagedObject&, const std::string& key)>;
    int observeKey(const std::string& key, KeyObserver observer);
    void removeKeyObserver(int token);
    virtual std::set<std::string> keyPathsForValuesAffectingKey(const std::string&) const { return {}; }
    // Tells the observers of `key` (and of the keys that depend on it) that it changed.
    void didChangeValueForKey(const std::string& key);

    PredicateOperand operandForKey(const std::string& key) const override;

private:
    friend class ObjectContext;
    void fireFault() const;
    void noteChange(const std::string& key);
    void setInverse(const RelationshipDescription& relationship, const ManagedObjectPtr& target, bool adding);
    std::vector<ManagedObjectID>& membersOf(const RelationshipDescription& relationship);

    const EntityDescription* m_entity = nullptr;
    ManagedObjectID m_objectID;
    std::weak_ptr<ObjectContext> m_context;
    mutable bool m_fault = false;
    bool m_inserted = false;
    bool m_deleted = false;
    int64_t m_version = 0;
    mutable Dictionary m_values;
    mutable std::map<std::string, std::optional<ManagedObjectID>> m_toOne;
    mutable std::map<std::string, std::vector<ManagedObjectID>> m_toMany;
    std::set<std::string> m_changedKeys;
    std::map<int, std::pair<std::string, KeyObserver>> m_observers;
    int m_nextObserver = 1;
};

}
