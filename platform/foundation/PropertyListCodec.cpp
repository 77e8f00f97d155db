/*
 * Chooses between the binary and the XML form and leaves the work to their codecs. Parsing decides
 * by the first bytes: input without the binary prefix is taken as XML. The file functions wrap
 * parse and serialize with reading and writing on disk.
 */
#include "platform/foundation/PropertyListCodec.h"

#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/foundation/PropertyListXml.h"

#include <cstring>

namespace vyra {

Result<Value> PropertyListCodec::parse(const Data& bytes, Format* detected)
{
    if (bytes.empty())
        return CodecSupport::parseError(0, "empty property list");
    constexpr size_t kFamilyLength = 6; // "bplist", followed by a two-digit version
    // The prefix is tested without the version, so "bplist01" is reported as an unsupported
    // version instead of going to the XML parser.
    if (bytes.size() >= kFamilyLength && std::memcmp(bytes.data(), PropertyListBinary::kMagic, kFamilyLength) == 0) {
        if (bytes.size() < 8 || std::memcmp(bytes.data(), PropertyListBinary::kMagic, 8) != 0)
            return CodecSupport::parseError(kFamilyLength, "unsupported binary property list version");
        if (detected)
            *detected = Format::Binary;
        return PropertyListBinary::parse(bytes);
    }
    // Set before parsing, so the caller learns the form even when parsing then fails.
    if (detected)
        *detected = Format::Xml;
    return PropertyListXml::parse(bytes);
}

Result<Data> PropertyListCodec::serialize(const Value& value, Format format)
{
    return format == Format::Binary ? PropertyListBinary::serialize(value) : PropertyListXml::serialize(value);
}

Result<Value> PropertyListCodec::readFile(const std::filesystem::path& path, Format* detected)
{
    auto bytes = FileUtilities::readFile(path);
    if (!bytes)
        return bytes.error();
    auto value = parse(*bytes, detected);
    if (!value) {
        Error error = value.error();
        // Parse errors know only a byte offset, so the path is added here.
        error.details.insert_or_assign(Error::kPathKey, Value(path.string()));
        return error;
    }
    return value;
}

Status PropertyListCodec::writeFile(const Value& value, const std::filesystem::path& path, Format format)
{
    // Serializing comes first, so a value that cannot be encoded leaves an existing file
    // untouched.
    auto bytes = serialize(value, format);
    if (!bytes)
        return bytes.error();
    return FileUtilities::writeFileAtomically(path, *bytes);
}

}
