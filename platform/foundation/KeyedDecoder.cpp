/*
 * Rebuilds an object graph from a keyed archive value. decodeRootObject checks the header, sizes
 * the per-slot tables and follows the root reference; decodeReference then runs the registered
 * factory for that slot, and the factory calls back into the decode methods, which read from the
 * entry m_current points at. Nested objects recurse along the same path, so the current entry,
 * class list and depth are saved and restored around the factory call. The first error stays in
 * m_error, stops further object decodes and fails the whole archive.
 */
#include "platform/foundation/KeyedDecoder.h"

#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/KeyedArchiveFormat.h"

#include <cmath>

namespace vyra {

using namespace KeyedArchiveFormat;

namespace {

// Returns what is stored under "$ref" without checking its type or range, which decodeReference
// does. Exactly one entry is required, so {"$ref": 3, "x": 1} counts as a plain dictionary.
const Value* referenceIndex(const Value& value)
{
    auto* dictionary = value.ifDictionary();
    if (!dictionary || dictionary->size() != 1)
        return nullptr;
    auto it = dictionary->find(kReferenceKey);
    return it == dictionary->end() ? nullptr : &it->second;
}

}

// The archive is held by reference, and m_objects and m_current point into it, so it must outlive
// the decoder.
KeyedDecoder::KeyedDecoder(const Value& archive, std::optional<std::vector<std::string>> allowedClasses)
    : m_archive(archive)
    , m_allowedClasses(std::move(allowedClasses))
{
}

// The first failure wins: an outer factory that gives up because an inner object failed cannot
// replace the original cause.
void KeyedDecoder::fail(int64_t code, std::string description, std::string className)
{
    if (m_error)
        return;
    Error error = Error::withDescription(kPlatformErrorDomain, code, std::move(description));
    if (!className.empty())
        error.details.emplace("class", Value(std::move(className)));
    m_error = std::move(error);
}

void KeyedDecoder::failWithError(Error error)
{
    if (!m_error)
        m_error = std::move(error);
}

// Gives null outside a factory, because m_current is set only while decodeReference runs one. The
// key is escaped as on writing, so a factory asking for "$class" looks up "$$class" and cannot see
// the archive's own entry.
const Value* KeyedDecoder::storedValue(std::string_view key) const
{
    if (!m_current)
        return nullptr;
    auto it = m_current->find(storedKey(key));
    return it == m_current->end() ? nullptr : &it->second;
}

bool KeyedDecoder::containsValueForKey(std::string_view key) const
{
    return storedValue(key);
}

bool KeyedDecoder::decodeBoolForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !(value->isBool() || value->isNumber()))
        return false;
    return value->toBool();
}

int64_t KeyedDecoder::decodeIntegerForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !(value->isBool() || value->isNumber()))
        return 0;
    return value->toInteger();
}

// A number that does not fit gives 0 instead of being cut down: 4294967297 would otherwise come
// back as 1.
int32_t KeyedDecoder::decodeInt32ForKey(std::string_view key) const
{
    int64_t value = decodeIntegerForKey(key);
    if (value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

double KeyedDecoder::decodeRealForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !(value->isBool() || value->isNumber()))
        return 0;
    return value->toReal();
}

std::optional<std::string> KeyedDecoder::decodeStringForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !value->isString())
        return std::nullopt;
    return value->string();
}

std::optional<Data> KeyedDecoder::decodeDataForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !value->isData())
        return std::nullopt;
    return value->data();
}

std::optional<Date> KeyedDecoder::decodeDateForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || !value->isDate())
        return std::nullopt;
    return *value->ifDate();
}

Value KeyedDecoder::decodeValueForKey(std::string_view key) const
{
    auto* value = storedValue(key);
    if (!value || referenceIndex(*value))
        return Value();
    // Undoes the wrapping done by encodeValueForKey. Exactly one layer is removed, so {"$ref": 5},
    // stored as {"$value": {"$ref": 5}}, returns as it was written.
    if (auto* dictionary = value->ifDictionary(); dictionary && dictionary->size() == 1) {
        auto it = dictionary->find(kWrappedValueKey);
        if (it != dictionary->end())
            return it->second;
    }
    // An array from encodeObjectsForKey holds nothing but references, so the first element is
    // enough to recognise it. An empty array is returned as an empty array.
    if (auto* array = value->ifArray(); array && !array->empty() && referenceIndex(array->front()))
        return Value();
    return *value;
}

ArchivableObjectPtr KeyedDecoder::decodeObjectOfClassesForKey(
    const std::vector<std::string>& classes, std::string_view key)
{
    auto* value = storedValue(key);
    // A value that is not a reference counts as a missing key, not as a broken archive. After an
    // error no further factory is started.
    if (!value || m_error || !referenceIndex(*value))
        return nullptr;
    return decodeReference(*value, &classes);
}

ArchivableObjectPtr KeyedDecoder::decodeObjectForKey(std::string_view key)
{
    auto* value = storedValue(key);
    if (!value || m_error || !referenceIndex(*value))
        return nullptr;
    return decodeReference(*value, nullptr);
}

std::optional<std::vector<ArchivableObjectPtr>> KeyedDecoder::decodeObjectsOfClassesForKey(
    const std::vector<std::string>& classes, std::string_view key)
{
    return decodeReferences(key, &classes);
}

std::optional<std::vector<ArchivableObjectPtr>> KeyedDecoder::decodeMembersForKey(std::string_view key)
{
    // m_currentClasses is null when the collection was itself decoded without a list; isAllowed
    // then falls back to the archive's list.
    return decodeReferences(key, m_currentClasses);
}

// An element that is not a reference gives nullopt without failing the archive, while a reference
// that cannot be decoded fails it. Objects whose factory returned null without an error are
// dropped, so the result can be shorter than the stored array.
std::optional<std::vector<ArchivableObjectPtr>> KeyedDecoder::decodeReferences(
    std::string_view key, const std::vector<std::string>* classes)
{
    auto* value = storedValue(key);
    if (!value || m_error || !value->isArray())
        return std::nullopt;
    std::vector<ArchivableObjectPtr> objects;
    objects.reserve(value->array().size());
    for (auto& element : value->array()) {
        if (!referenceIndex(element))
            return std::nullopt;
        auto object = decodeReference(element, classes);
        if (m_error)
            return std::nullopt;
        if (object)
            objects.push_back(std::move(object));
    }
    return objects;
}

// Registration is required even when the archive is unrestricted. A list passed by the call takes
// the place of the archive's list and is not combined with it; an empty list admits no class.
bool KeyedDecoder::isAllowed(const std::string& className, const std::vector<std::string>* classes) const
{
    auto& registry = ArchivableClassRegistry::shared();
    if (!registry.isRegistered(className))
        return false;
    const std::vector<std::string>* allowed = classes ? classes : (m_allowedClasses ? &*m_allowedClasses : nullptr);
    if (!allowed)
        return true;
    for (auto& ancestor : *allowed) {
        if (registry.isKindOfClass(className, ancestor))
            return true;
    }
    return false;
}

ArchivableObjectPtr KeyedDecoder::decodeReference(const Value& reference, const std::vector<std::string>* classes)
{
    auto* indexValue = referenceIndex(reference);
    auto* index = indexValue ? indexValue->ifInteger() : nullptr;
    // With three entries in the table, the indexes 0, 1 and 2 pass; a negative, larger or
    // non-integer index fails the decode.
    if (!index || *index < 0 || static_cast<uint64_t>(*index) >= m_objects->size()) {
        fail(kErrorParse, "archive holds a reference to no object");
        return nullptr;
    }
    size_t slot = static_cast<size_t>(*index);
    auto* entry = (*m_objects)[slot].ifDictionary();
    auto* classValue = entry ? &(*m_objects)[slot][kClassKey] : nullptr;
    if (!classValue || !classValue->isString()) {
        fail(kErrorParse, "archive entry without a class");
        return nullptr;
    }
    const std::string& className = classValue->string();
    // Checked before the finished object is looked up, so an object already decoded through one
    // key must still satisfy the class list of the next key that refers to it.
    if (!isAllowed(className, classes)) {
        fail(kErrorNotAllowed, "archive holds an object of a class that is not allowed here", className);
        return nullptr;
    }
    if (m_states[slot] == 2)
        return m_decoded[slot];
    // The factory for this slot is still on the call stack, so there is no finished object to hand
    // out. Entry 0 referring to 1, which refers back to 0, ends here.
    if (m_states[slot] == 1) {
        fail(kErrorParse, "archive holds a reference cycle", className);
        return nullptr;
    }
    // Each level is a factory running inside another, so this limit bounds the native stack that a
    // long chain of references can use.
    if (m_depth >= CodecSupport::kMaxNesting) {
        fail(kErrorParse, "archive nested too deeply", className);
        return nullptr;
    }
    auto factory = ArchivableClassRegistry::shared().factory(className);
    if (!factory) {
        fail(kErrorNotAllowed, "class cannot be decoded", className);
        return nullptr;
    }

    // The slot is marked and the context switched before the factory runs, because the factory
    // reads its keys through m_current and may come back here for nested objects.
    m_states[slot] = 1;
    auto outer = m_current;
    auto outerClasses = m_currentClasses;
    m_current = entry;
    m_currentClasses = classes;
    ++m_depth;
    ArchivableObjectPtr object = factory(*this);
    --m_depth;
    // Restored before the error test, so an outer factory that carries on after a failure still
    // reads its own entry.
    m_current = outer;
    m_currentClasses = outerClasses;
    m_states[slot] = 2;
    // An error raised anywhere below discards the object, even if the factory returned one.
    if (m_error)
        return nullptr;
    m_decoded[slot] = object;
    return object;
}

Result<ArchivableObjectPtr> KeyedDecoder::decodeRootObject()
{
    auto malformed = [](std::string description) {
        return Error::withDescription(kPlatformErrorDomain, kErrorParse, std::move(description));
    };
    if (!m_archive.isDictionary() || m_archive[kArchiverKey].string() != kArchiverName)
        return malformed("not a keyed archive");
    auto* version = m_archive[kVersionKey].ifInteger();
    if (!version || *version != kVersion)
        return malformed("unsupported keyed archive version");
    m_objects = m_archive[kObjectsKey].ifArray();
    if (!m_objects)
        return malformed("keyed archive without an object table");
    // Both tables run parallel to "$objects" and must be sized before decodeReference, which
    // indexes them by slot.
    m_decoded.assign(m_objects->size(), nullptr);
    m_states.assign(m_objects->size(), 0);

    auto* root = m_archive.find(kRootKey);
    // No root: an archive of no object.
    if (!root)
        return ArchivableObjectPtr();
    if (!referenceIndex(*root))
        return malformed("keyed archive root is not a reference");
    auto object = decodeReference(*root, nullptr);
    // The error is tested instead of the pointer, because a factory may return null without
    // failing.
    if (m_error)
        return *m_error;
    return object;
}

}
