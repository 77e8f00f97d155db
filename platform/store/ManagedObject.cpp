/*
 * Gives model objects key-based access to attributes and relationships, loaded lazily from the
 * context and its store. Reads and writes first turn a fault into a loaded object. Relationships
 * are held as object IDs, and the context turns an ID into an object when one is asked for. A
 * change to one side of a relationship also edits the inverse side, then passes through
 * noteChange, which records the key and calls the observers. Once the context is gone,
 * relationship getters return null or an empty list.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/ObjectContext.h"

#include <algorithm>
#include <charconv>

namespace vyra {

// The sign of the row picks the letter: row 12 is written as "p12" and temporary row -3 as "t3",
// so the number itself carries no minus sign. fromURI reverses this.
std::string ManagedObjectID::uriRepresentation() const
{
    return "x-vyra-object://" + store + "/" + entity + "/"
        + (row < 0 ? "t" + std::to_string(-row) : "p" + std::to_string(row));
}

std::optional<ManagedObjectID> ManagedObjectID::fromURI(std::string_view uri)
{
    constexpr std::string_view scheme = "x-vyra-object://";
    if (!uri.starts_with(scheme))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    auto slash = uri.find('/');
    auto last = uri.rfind('/');
    // There must be two different slashes and at least a kind letter after the last one. "s/E/p"
    // gets past this check, but its empty digits then fail in from_chars.
    if (slash == std::string_view::npos || last == slash || last + 2 > uri.size())
        return std::nullopt;
    ManagedObjectID id;
    id.store = std::string(uri.substr(0, slash));
    id.entity = std::string(uri.substr(slash + 1, last - slash - 1));
    char kind = uri[last + 1];
    int64_t number = 0;
    auto digits = uri.substr(last + 2);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // Requiring the parse to end at the last character rejects trailing text such as "p12x"; a
    // number too large for int64_t is refused through the error code.
    if (error != std::errc() || end != digits.data() + digits.size() || (kind != 'p' && kind != 't'))
        return std::nullopt;
    id.row = kind == 'p' ? number : -number;
    return id;
}

void ManagedObject::fireFault() const
{
    if (!m_fault)
        return;
    // Cleared before loading, so that accessors called on this object during the load do not start
    // it again. With no context left, the object simply stops being a fault and keeps the values
    // it has.
    m_fault = false;
    if (auto context = m_context.lock())
        context->loadFault(const_cast<ManagedObject&>(*this));
}

Value ManagedObject::valueForKey(const std::string& key)
{
    fireFault();
    auto found = m_values.find(key);
    return found == m_values.end() ? Value() : found->second;
}

void ManagedObject::setValueForKey(const Value& value, const std::string& key)
{
    fireFault();
    // Names that are not attributes of the entity are ignored without notice, relationships
    // included; those have their own setters.
    if (!m_entity->attribute(key))
        return;
    m_values[key] = value;
    noteChange(key);
}

ManagedObjectPtr ManagedObject::objectForKey(const std::string& name)
{
    fireFault();
    auto* relationship = m_entity->relationship(name);
    auto context = m_context.lock();
    if (!relationship || relationship->toMany || !context)
        return nullptr;
    auto found = m_toOne.find(name);
    if (found == m_toOne.end() || !found->second)
        return nullptr;
    return context->objectWithID(*found->second);
}

// Returns the cached list itself, so callers edit membership in place. The first call builds it
// from the store's rows, corrected by unsaved links in the context; later calls return it as it
// stands, so every later change has to be applied to it. For example, with stored rows 4 and 7, if
// 7 now points elsewhere and new object -1 points here, the list becomes 4, -1.
std::vector<ManagedObjectID>& ManagedObject::membersOf(const RelationshipDescription& relationship)
{
    fireFault();
    auto found = m_toMany.find(relationship.name);
    if (found != m_toMany.end())
        return found->second;
    std::vector<ManagedObjectID> members;
    auto context = m_context.lock();
    if (context && context->store() && !m_objectID.isTemporaryID()) {
        auto ids = context->store()->relatedIDs(m_entity->name, m_objectID.row, relationship.name);
        // A failed read counts as no stored members, and that result is cached like any other.
        for (int64_t row : ids.valueOr(std::vector<int64_t> {}))
            members.push_back({ relationship.destination, row, m_objectID.store });
    }
    // Members inserted or moved here in this context and not saved yet.
    if (context) {
        for (auto& [id, object] : context->m_objects) {
            // Faults are skipped rather than loaded, which leaves the store's answer standing for
            // them.
            if (id.entity != relationship.destination || relationship.inverse.empty() || object->m_fault)
                continue;
            auto inverse = object->m_toOne.find(relationship.inverse);
            bool pointsHere = inverse != object->m_toOne.end() && inverse->second && *inverse->second == m_objectID;
            bool listed = std::find(members.begin(), members.end(), id) != members.end();
            if (pointsHere && !listed && !object->m_deleted)
                members.push_back(id);
            // Dropped only if the object has an entry for the inverse that points elsewhere.
            // Without an entry, as when the inverse is to-many, the stored link stands.
            if (!pointsHere && listed && inverse != object->m_toOne.end())
                members.erase(std::find(members.begin(), members.end(), id));
        }
    }
    return m_toMany.emplace(relationship.name, std::move(members)).first->second;
}

std::vector<ManagedObjectPtr> ManagedObject::objectsForKey(const std::string& name)
{
    auto* relationship = m_entity->relationship(name);
    auto context = m_context.lock();
    if (!relationship || !relationship->toMany || !context)
        return {};
    std::vector<ManagedObjectPtr> objects;
    for (auto& id : membersOf(*relationship)) {
        auto object = context->objectWithID(id);
        // Deleted objects can still be in the ID list, so they are filtered out here.
        if (object && !object->m_deleted)
            objects.push_back(object);
    }
    return objects;
}

// Edits the target's side directly instead of calling its public setters, which would call back
// into this object and never settle.
void ManagedObject::setInverse(const RelationshipDescription& relationship, const ManagedObjectPtr& target, bool adding)
{
    if (relationship.inverse.empty() || !target)
        return;
    auto* inverse = target->m_entity->relationship(relationship.inverse);
    if (!inverse)
        return;
    target->fireFault();
    if (!inverse->toMany) {
        if (adding)
            target->m_toOne[inverse->name] = m_objectID;
        else if (target->m_toOne[inverse->name] == m_objectID)
            target->m_toOne[inverse->name] = std::nullopt;
        target->noteChange(inverse->name);
        return;
    }
    auto& members = target->membersOf(*inverse);
    auto at = std::find(members.begin(), members.end(), m_objectID);
    if (adding && at == members.end())
        members.push_back(m_objectID);
    if (!adding && at != members.end())
        members.erase(at);
    target->noteChange(inverse->name);
}

void ManagedObject::setObjectForKey(const ManagedObjectPtr& object, const std::string& name)
{
    fireFault();
    auto* relationship = m_entity->relationship(name);
    if (!relationship || relationship->toMany)
        return;
    auto self = std::static_pointer_cast<ManagedObject>(shared_from_this());
    // The previous object has to be read before m_toOne is overwritten, since its inverse is what
    // must be undone. Setting the same object again skips this step.
    if (auto previous = objectForKey(name); previous && previous != object)
        self->setInverse(*relationship, previous, false);
    m_toOne[name] = object ? std::optional<ManagedObjectID>(object->m_objectID) : std::nullopt;
    noteChange(name);
    if (object)
        setInverse(*relationship, object, true);
}

void ManagedObject::setObjectsForKey(const std::vector<ManagedObjectPtr>& objects, const std::string& name)
{
    auto* relationship = m_entity->relationship(name);
    if (!relationship || !relationship->toMany)
        return;
    // objectsForKey returns a separate vector, so removing members inside the loop does not
    // disturb the iteration.
    for (auto& old : objectsForKey(name)) {
        if (std::find(objects.begin(), objects.end(), old) == objects.end())
            removeObjectForKey(old, name);
    }
    for (auto& object : objects)
        addObjectForKey(object, name);
    // Adding only appends newcomers and leaves existing members in place, so an ordered
    // relationship is rewritten in the caller's order. Going from A, B, C to C, A, the removal
    // leaves A, C and the adds change nothing; this step gives C, A.
    if (relationship->ordered) {
        auto& members = membersOf(*relationship);
        members.clear();
        for (auto& object : objects)
            members.push_back(object->m_objectID);
    }
}

void ManagedObject::addObjectForKey(const ManagedObjectPtr& object, const std::string& name)
{
    auto* relationship = m_entity->relationship(name);
    if (!relationship || !relationship->toMany || !object)
        return;
    auto& members = membersOf(*relationship);
    // An object already present is not listed twice, though the change is still noted and the
    // inverse still set.
    if (std::find(members.begin(), members.end(), object->m_objectID) == members.end())
        members.push_back(object->m_objectID);
    noteChange(name);
    setInverse(*relationship, object, true);
}

void ManagedObject::removeObjectForKey(const ManagedObjectPtr& object, const std::string& name)
{
    auto* relationship = m_entity->relationship(name);
    if (!relationship || !relationship->toMany || !object)
        return;
    auto& members = membersOf(*relationship);
    auto at = std::find(members.begin(), members.end(), object->m_objectID);
    if (at != members.end())
        members.erase(at);
    noteChange(name);
    setInverse(*relationship, object, false);
}

// Runs the fetch anew on each call and caches nothing. An object without a saved row, a template
// that yields no request and a failed fetch all give an empty list.
std::vector<ManagedObjectPtr> ManagedObject::fetchedObjectsForKey(const std::string& name)
{
    auto* property = m_entity->fetchedProperty(name);
    auto context = m_context.lock();
    if (!property || !context || !context->store() || m_objectID.isTemporaryID())
        return {};
    // The template sees this object as $FETCH_SOURCE (its row) and each user-info entry under its own name.
    Dictionary variables = property->userInfo;
    // Set after the user info is copied, so it replaces an entry of the same name.
    variables["FETCH_SOURCE"] = Value(m_objectID.row);
    auto request = FetchRequest::fromTemplate(context->store()->model(), property->fetchRequestTemplate, variables);
    if (!request)
        return {};
    return context->executeFetchRequest(*request).valueOr(std::vector<ManagedObjectPtr> {});
}

int ManagedObject::observeKey(const std::string& key, KeyObserver observer)
{
    int token = m_nextObserver++;
    m_observers.emplace(token, std::make_pair(key, std::move(observer)));
    return token;
}

void ManagedObject::removeKeyObserver(int token)
{
    m_observers.erase(token);
}

void ManagedObject::didChangeValueForKey(const std::string& key)
{
    // Copied first: an observer may remove itself.
    auto observers = m_observers;
    for (auto& [token, entry] : observers) {
        auto& [observed, handler] = entry;
        // An observer removed by an earlier handler in this round is skipped. One added during the
        // round is not in the copy and first hears of the next change.
        if (!m_observers.count(token))
            continue;
        // Observers of a derived key are called too, and receive the key they observe: if "total"
        // depends on "price", a change of "price" reports "total".
        if (observed == key || keyPathsForValuesAffectingKey(observed).count(key))
            handler(*this, observed);
    }
}

void ManagedObject::noteChange(const std::string& key)
{
    // An inserted object collects no changed keys, but its observers are still called.
    if (!m_inserted)
        m_changedKeys.insert(key);
    didChangeValueForKey(key);
}

// Supplies predicates with this object's values. An unknown key, an unset to-one or the row of a
// temporary object gives an empty operand, while a to-many without members gives an empty
// collection.
PredicateOperand ManagedObject::operandForKey(const std::string& key) const
{
    if (key == "@rowid")
        return m_objectID.isTemporaryID() ? PredicateOperand {} : PredicateOperand::ofValue(Value(m_objectID.row));
    // The getters may load a fault and fill caches, so they are not const; evaluating a predicate
    // can therefore read from the store.
    auto self = const_cast<ManagedObject*>(this);
    if (m_entity->attribute(key))
        return PredicateOperand::ofValue(self->valueForKey(key));
    auto* relationship = m_entity->relationship(key);
    if (!relationship)
        return {};
    if (!relationship->toMany) {
        auto object = self->objectForKey(key);
        return object ? PredicateOperand::ofObject(object) : PredicateOperand {};
    }
    std::vector<PredicateOperand> members;
    for (auto& object : self->objectsForKey(key))
        members.push_back(PredicateOperand::ofObject(object));
    return PredicateOperand::ofCollection(std::move(members));
}

}
