#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

// The layout of a keyed archive, a property list:
//   "$archiver" "ObjectArchiver", "$version" 1,
//   "$root"     a reference, absent for an archive of no object,
//   "$objects"  one dictionary per object: "$class" (its class name) and the object's own keys,
//   "$classes"  class name -> its class chain (the class, then its superclasses).
// A reference is the dictionary {"$ref": index into "$objects"}. Object keys that begin with '$' are stored
// with one more '$', and a plain dictionary value that looks like a reference is wrapped as {"$value": it},
// so nothing an object writes can be mistaken for the archive's own entries.
namespace vyra::KeyedArchiveFormat {

inline constexpr const char* kArchiverKey = "$archiver";
inline constexpr const char* kArchiverName = "ObjectArchiver";
inline constexpr const char* kVersionKey = "$version";
inline constexpr int64_t kVersion = 1;
inline constexpr const char* kRootKey = "$root";
inline constexpr const char* kObjectsKey = "$objects";
inline constexpr const char* kClassesKey = "$classes";
inline constexpr const char* kClassKey = "$class";
inline constexpr const char* kReferenceKey = "$ref";
inline constexpr const char* kWrappedValueKey = "$value";

inline std::string storedKey(std::string_view key)
{
    if (!key.empty() && key.front() == '$')
        return "$" + std::string(key);
    return std::string(key);
}

inline Value reference(uint64_t index)
{
    return Dictionary { { kReferenceKey, Value(static_cast<int64_t>(index)) } };
}

inline bool isReferenceShaped(const Value& value)
{
    auto* dictionary = value.ifDictionary();
    return dictionary && dictionary->size() == 1
        && (dictionary->contains(kReferenceKey) || dictionary->contains(kWrappedValueKey));
}

}
