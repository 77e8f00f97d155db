/*
 * Keeps the carrier name as a one-entry property list on disk, with no copy in memory, so a query
 * reads what the last write left.
 */
#include "platform/system/CarrierInfo.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"

#include <system_error>

namespace vyra {

std::optional<std::string> CarrierInfo::carrierName()
{
    auto path = ContainerPaths::resolve(kCarrierPath);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    auto contents = PropertyListCodec::readFile(path);
    // An unreadable file, a missing or non-string entry and an empty name all count as no carrier.
    if (!contents || !contents->isDictionary())
        return std::nullopt;
    auto found = contents->dictionary().find(kCarrierNameKey);
    if (found == contents->dictionary().end() || !found->second.isString() || found->second.string().empty())
        return std::nullopt;
    return found->second.string();
}

Status CarrierInfo::setCarrierName(const std::optional<std::string>& name)
{
    auto path = ContainerPaths::resolve(kCarrierPath);
    if (!name) {
        std::error_code ec;
        // Succeeds too when there was no file to remove.
        std::filesystem::remove(path, ec);
        return {};
    }
    std::error_code ec;
    // The error code is dropped; the caller learns the outcome from writeFile.
    std::filesystem::create_directories(path.parent_path(), ec);
    return PropertyListCodec::writeFile(
        Value(Dictionary { { kCarrierNameKey, Value(*name) } }), path, PropertyListCodec::Format::Xml);
}

}
