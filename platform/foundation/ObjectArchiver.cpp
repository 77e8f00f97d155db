/*
 * Archives object graphs to bytes and back in two stages each way: KeyedEncoder builds a property
 * list that PropertyListCodec serializes, and reading parses the list before KeyedDecoder rebuilds
 * the root. An error in the first stage is returned before the second runs. Both reading calls
 * share decode and differ in the class list they pass.
 */
#include "platform/foundation/ObjectArchiver.h"

#include "platform/foundation/KeyedDecoder.h"
#include "platform/foundation/KeyedEncoder.h"

namespace vyra {

Result<Data> ObjectArchiver::archivedDataWithRootObject(
    const ArchivableObjectPtr& root, PropertyListCodec::Format format)
{
    KeyedEncoder encoder;
    auto archive = encoder.encodeRootObject(root);
    if (!archive)
        return archive.error();
    return PropertyListCodec::serialize(*archive, format);
}

Result<ArchivableObjectPtr> ObjectArchiver::decode(const Data& data, std::optional<std::vector<std::string>> classes)
{
    auto archive = PropertyListCodec::parse(data);
    if (!archive)
        return archive.error();
    KeyedDecoder decoder(*archive, std::move(classes));
    return decoder.decodeRootObject();
}

Result<ArchivableObjectPtr> ObjectArchiver::unarchivedObjectOfClasses(
    const std::vector<std::string>& classes, const Data& data)
{
    return decode(data, classes);
}

Result<ArchivableObjectPtr> ObjectArchiver::unarchiveObjectWithData(const Data& data)
{
    return decode(data, std::nullopt);
}

}
