/*
 * Holds archivable objects in a vector that behaves as a set, and reads and writes them under one
 * key. Construction, adding and decoding all end in insert, which keeps out nulls and duplicates,
 * so a set can hold fewer objects than it was given.
 */
#include "platform/foundation/ObjectSet.h"

#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"

#include <algorithm>

namespace vyra {

namespace {

constexpr const char* kMembersKey = "members";

// Registered during static initialization, with the second string naming the parent class, so that
// allowing "ObjectSet" admits "MutableObjectSet" too.
const ArchivableClassRegistration registrations[] = {
    { "ObjectSet", "", &ObjectSet::decode },
    { "MutableObjectSet", "ObjectSet", &MutableObjectSet::decode },
};

}

ObjectSet::ObjectSet(std::vector<ArchivableObjectPtr> objects)
{
    for (auto& object : objects)
        insert(object);
}

bool ObjectSet::containsObject(const ArchivableObjectPtr& object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

void ObjectSet::insert(const ArchivableObjectPtr& object)
{
    // Objects are compared by pointer, so two separate objects with equal contents both stay. The
    // scan is linear in the size of the set.
    if (object && !containsObject(object))
        m_objects.push_back(object);
}

void ObjectSet::encodeWithCoder(KeyedEncoder& coder) const
{
    coder.encodeObjectsForKey(m_objects, kMembersKey);
}

std::optional<std::vector<ArchivableObjectPtr>> ObjectSet::decodeMembers(KeyedDecoder& coder)
{
    // An archive without the key reads as an empty set, not as a failure.
    if (!coder.containsValueForKey(kMembersKey))
        return std::vector<ArchivableObjectPtr> {};
    auto members = coder.decodeMembersForKey(kMembersKey);
    // Reports an error of its own just when the decoder has none yet, so the first cause is kept.
    if (!members && !coder.failed())
        coder.failWithError(
            Error::withDescription(kPlatformErrorDomain, kErrorParse, "set members are not references"));
    return members;
}

ArchivableObjectPtr ObjectSet::decode(KeyedDecoder& coder)
{
    auto members = decodeMembers(coder);
    return members ? std::make_shared<ObjectSet>(std::move(*members)) : nullptr;
}

ArchivableObjectPtr MutableObjectSet::decode(KeyedDecoder& coder)
{
    auto members = decodeMembers(coder);
    return members ? std::make_shared<MutableObjectSet>(std::move(*members)) : nullptr;
}

}
