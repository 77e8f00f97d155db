/*
 * Turns an object graph into the property list of a keyed archive. encodeRootObject passes the
 * root to referenceTo, which appends an entry, makes it current and runs the object's
 * encodeWithCoder; that calls back into the encode methods, which write to the current entry
 * through store and enter referenceTo again for nested objects. Entries are therefore numbered in
 * the order they are first reached, with the root at 0. The first error is kept and stops further
 * writing.
 */
#include "platform/foundation/KeyedEncoder.h"

#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/KeyedArchiveFormat.h"

namespace vyra {

using namespace KeyedArchiveFormat;

void KeyedEncoder::store(std::string_view key, Value value)
{
    if (m_error || !m_current)
        return;
    // The entry is found by index on each call, because encoding a nested object appends to
    // m_objects and may move its elements. Storing a key twice keeps the later value.
    m_objects[*m_current][storedKey(key)] = std::move(value);
}

void KeyedEncoder::encodeBoolForKey(bool value, std::string_view key)
{
    store(key, Value(value));
}
void KeyedEncoder::encodeIntegerForKey(int64_t value, std::string_view key)
{
    store(key, Value(value));
}
void KeyedEncoder::encodeRealForKey(double value, std::string_view key)
{
    store(key, Value(value));
}
void KeyedEncoder::encodeStringForKey(std::string_view value, std::string_view key)
{
    store(key, Value(value));
}
void KeyedEncoder::encodeDataForKey(const Data& value, std::string_view key)
{
    store(key, Value(value));
}
void KeyedEncoder::encodeDateForKey(Date value, std::string_view key)
{
    store(key, Value(value));
}

void KeyedEncoder::encodeValueForKey(const Value& value, std::string_view key)
{
    if (value.isNull())
        return;
    // A one-entry {"$value": x} is wrapped too; otherwise the decoder would strip a layer that was
    // never added.
    if (isReferenceShaped(value)) {
        store(key, Dictionary { { kWrappedValueKey, value } });
        return;
    }
    store(key, value);
}

void KeyedEncoder::encodeObjectForKey(const ArchivableObjectPtr& object, std::string_view key)
{
    if (!object || m_error)
        return;
    // referenceTo has made this object's entry current again by the time it returns, so the
    // reference lands in the right dictionary.
    if (auto index = referenceTo(object))
        store(key, reference(*index));
}

void KeyedEncoder::encodeObjectsForKey(const std::vector<ArchivableObjectPtr>& objects, std::string_view key)
{
    if (m_error)
        return;
    Array references;
    references.reserve(objects.size());
    for (auto& object : objects) {
        if (!object)
            continue;
        auto index = referenceTo(object);
        if (!index)
            return;
        references.push_back(reference(*index));
    }
    store(key, std::move(references));
}

void KeyedEncoder::failWithError(Error error)
{
    if (!m_error)
        m_error = std::move(error);
}

std::optional<uint64_t> KeyedEncoder::referenceTo(const ArchivableObjectPtr& object)
{
    // Identity is the address: two equal but separate objects get two entries, while one object
    // reached twice gets one.
    auto known = m_indexes.find(object.get());
    if (known != m_indexes.end())
        return known->second;

    std::string className = object->className();
    auto chain = ArchivableClassRegistry::shared().classChain(className);
    if (chain.empty()) {
        failWithError(CodecSupport::unencodableError("class " + className + " is not registered for archiving"));
        return std::nullopt;
    }
    if (m_depth >= CodecSupport::kMaxNesting) {
        failWithError(CodecSupport::unencodableError("object graph nested too deeply to archive"));
        return std::nullopt;
    }

    // The index is taken before the object's keys are written, so a reference back to it (a cycle) ends here.
    uint64_t index = m_objects.size();
    m_objects.push_back(Dictionary { { kClassKey, Value(className) } });
    m_indexes.emplace(object.get(), index);
    m_retained.push_back(object);
    if (!m_classes.contains(className)) {
        Array names(chain.begin(), chain.end());
        m_classes.emplace(className, std::move(names));
    }

    // Saved so the enclosing object can go on storing its own keys after this one; for the root it
    // is empty.
    auto outer = m_current;
    m_current = index;
    ++m_depth;
    object->encodeWithCoder(*this);
    --m_depth;
    m_current = outer;
    if (m_error)
        return std::nullopt;
    return index;
}

Result<Value> KeyedEncoder::encodeRootObject(const ArchivableObjectPtr& root)
{
    Dictionary archive {
        { kArchiverKey, Value(kArchiverName) },
        { kVersionKey, Value(kVersion) },
    };
    // Without a root the archive has no "$root" and an empty object table, which the decoder reads
    // back as a null object.
    if (root) {
        auto index = referenceTo(root);
        // Each path in referenceTo that returns nullopt has set m_error, so there is an error to
        // return.
        if (!index)
            return *m_error;
        archive.emplace(kRootKey, reference(*index));
    }
    // The tables are moved out, so an encoder serves for one archive.
    archive.emplace(kObjectsKey, std::move(m_objects));
    archive.emplace(kClassesKey, std::move(m_classes));
    return Value(std::move(archive));
}

}
