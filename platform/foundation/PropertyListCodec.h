#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>

namespace vyra {

// Property lists in their XML and binary forms. Parse errors are Errors (domain kPlatformErrorDomain,
// code kErrorParse) whose details name the byte offset; nothing a file holds can crash the reader.
class PropertyListCodec {
public:
    enum class Format { Xml, Binary };

    // Detects the form from the first bytes.
    static Result<Value> parse(const Data& bytes, Format* detected = nullptr);
    // Null has no property-list form: a value holding one is refused.
    static Result<Data> serialize(const Value& value, Format format);

    static Result<Value> readFile(const std::filesystem::path& path, Format* detected = nullptr);
    // Written atomically (see FileUtilities::writeFileAtomically).
    static Status writeFile(const Value& value, const std::filesystem::path& path, Format format);
};

}
