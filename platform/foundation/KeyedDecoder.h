#pragma once

#include "platform/foundation/ArchivableObject.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// Handed to the decoding factories of ArchivableClassRegistry: reads the keys of the object being decoded.
// A missing key or one holding another type gives the default; a broken archive (bad reference, reference
// cycle, class unknown or not allowed) makes the whole decode fail, and the failing call returns the default.
class KeyedDecoder {
public:
    bool containsValueForKey(std::string_view key) const;

    // Booleans and numbers interchange; anything else gives false / 0.
    bool decodeBoolForKey(std::string_view key) const;
    int64_t decodeIntegerForKey(std::string_view key) const;
    // 0 when the stored number lies outside the 32-bit range.
    int32_t decodeInt32ForKey(std::string_view key) const;
    double decodeRealForKey(std::string_view key) const;
    std::optional<std::string> decodeStringForKey(std::string_view key) const;
    std::optional<Data> decodeDataForKey(std::string_view key) const;
    std::optional<Date> decodeDateForKey(std::string_view key) const;
    // The plain value stored under the key; null when absent or when the key holds objects.
    Value decodeValueForKey(std::string_view key) const;

    // An object of one of the given classes (or of their registered subclasses).
    ArchivableObjectPtr decodeObjectOfClassesForKey(const std::vector<std::string>& classes, std::string_view key);
    template <typename T>
    std::shared_ptr<T> decodeObjectOfClassForKey(const std::string& className, std::string_view key)
    {
        return std::dynamic_pointer_cast<T>(decodeObjectOfClassesForKey({ className }, key));
    }
    // An object of any class the archive was opened for (any registered class when it was opened unrestricted).
    ArchivableObjectPtr decodeObjectForKey(std::string_view key);
    // The objects of an array written by encodeObjectsForKey; nullopt when the key is absent or no such array.
    std::optional<std::vector<ArchivableObjectPtr>> decodeObjectsOfClassesForKey(
        const std::vector<std::string>& classes, std::string_view key);

    // For the factory of a collection object: its members, stored as an array of references under `key`, decoded
    // under the class list the collection itself was decoded with (the archive's when it had none).
    std::optional<std::vector<ArchivableObjectPtr>> decodeMembersForKey(std::string_view key);

    // Lets a factory refuse its entry; the decode then fails with this error.
    void failWithError(Error error);
    bool failed() const { return m_error.has_value(); }

private:
    friend class ObjectArchiver;
    // `allowedClasses` nullopt: any registered class.
    KeyedDecoder(const Value& archive, std::optional<std::vector<std::string>> allowedClasses);
    Result<ArchivableObjectPtr> decodeRootObject();

    const Value* storedValue(std::string_view key) const;
    ArchivableObjectPtr decodeReference(const Value& reference, const std::vector<std::string>* classes);
    std::optional<std::vector<ArchivableObjectPtr>> decodeReferences(
        std::string_view key, const std::vector<std::string>* classes);
    bool isAllowed(const std::string& className, const std::vector<std::string>* classes) const;
    void fail(int64_t code, std::string description, std::string className = {});

    const Value& m_archive;
    std::optional<std::vector<std::string>> m_allowedClasses;
    const Array* m_objects = nullptr;
    std::vector<ArchivableObjectPtr> m_decoded;
    // 0: not decoded yet, 1: being decoded, 2: decoded.
    std::vector<uint8_t> m_states;
    const Dictionary* m_current = nullptr;
    // The class list of the object whose factory is running (null: the archive's).
    const std::vector<std::string>* m_currentClasses = nullptr;
    int m_depth = 0;
    std::optional<Error> m_error;
};

}
