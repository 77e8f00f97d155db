#pragma once

#include "platform/foundation/ArchivableObject.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vyra {

// Handed to ArchivableObject::encodeWithCoder: each call stores one key of the object being encoded.
// An object reached twice is written once, so shared objects (and cycles) keep their identity.
class KeyedEncoder {
public:
    void encodeBoolForKey(bool value, std::string_view key);
    void encodeIntegerForKey(int64_t value, std::string_view key);
    void encodeInt32ForKey(int32_t value, std::string_view key) { encodeIntegerForKey(value, key); }
    void encodeRealForKey(double value, std::string_view key);
    void encodeStringForKey(std::string_view value, std::string_view key);
    void encodeDataForKey(const Data& value, std::string_view key);
    void encodeDateForKey(Date value, std::string_view key);
    // Any property-list value; a null value leaves the key out.
    void encodeValueForKey(const Value& value, std::string_view key);
    // nullptr leaves the key out.
    void encodeObjectForKey(const ArchivableObjectPtr& object, std::string_view key);
    // nullptr elements are skipped.
    void encodeObjectsForKey(const std::vector<ArchivableObjectPtr>& objects, std::string_view key);

    // Lets an object refuse to be archived; the archive then fails with this error.
    void failWithError(Error error);
    bool failed() const { return m_error.has_value(); }

private:
    friend class ObjectArchiver;
    KeyedEncoder() = default;
    // The archive as a property-list value.
    Result<Value> encodeRootObject(const ArchivableObjectPtr& root);

    std::optional<uint64_t> referenceTo(const ArchivableObjectPtr& object);
    void store(std::string_view key, Value value);

    Array m_objects;
    Dictionary m_classes;
    std::map<const ArchivableObject*, uint64_t> m_indexes;
    // Keeps every encoded object alive so no address is reused while the map holds it.
    std::vector<ArchivableObjectPtr> m_retained;
    std::optional<uint64_t> m_current;
    int m_depth = 0;
    std::optional<Error> m_error;
};

}
