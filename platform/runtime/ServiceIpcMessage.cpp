/*
 * Keeps a message's values and descriptors and converts them to and from one record's bytes plus a
 * list of descriptors. encode() and decode() apply the same limits on size and count, and both
 * pair keys with descriptors by position, so the two lists must stay in the same order.
 */
#include "platform/runtime/ServiceIpcMessage.h"

#include "platform/foundation/PropertyListBinary.h"
#include "platform/runtime/ServiceIpc.h"

namespace vyra {

namespace {

Error badMessage(std::string what)
{
    return Error::withDescription(ServiceIpc::kErrorDomain, ServiceIpc::kErrorBadMessage, std::move(what));
}

}

const Value& ServiceIpcMessage::operator[](std::string_view key) const
{
    // One shared null gives an absent key something to refer to without inserting the key into the
    // message.
    static const Value null;
    auto found = m_values.find(key);
    return found == m_values.end() ? null : found->second;
}

void ServiceIpcMessage::setDescriptor(std::string key, int fd)
{
    // A negative number removes the key instead of being stored, so descriptor() then answers -1
    // and descriptorKeys() omits it.
    if (fd < 0) {
        m_descriptors.erase(key);
        return;
    }
    // Copies of a message share this pointer, so replacing a key here leaves the descriptor open
    // for the copies that still hold it.
    m_descriptors[std::move(key)] = std::make_shared<FileDescriptor>(fd);
}

int ServiceIpcMessage::descriptor(std::string_view key) const
{
    auto found = m_descriptors.find(key);
    return found == m_descriptors.end() ? -1 : found->second->get();
}

std::vector<std::string> ServiceIpcMessage::descriptorKeys() const
{
    std::vector<std::string> keys;
    for (const auto& [key, fd] : m_descriptors)
        keys.push_back(key);
    return keys;
}

std::string ServiceIpcMessage::description() const
{
    std::string text = Value(m_values).description();
    for (const auto& [key, fd] : m_descriptors)
        text += " <" + key + ": descriptor>";
    return text;
}

Result<Data> ServiceIpcMessage::encode(std::vector<int>& descriptors) const
{
    if (m_descriptors.size() > ServiceIpc::kMaxDescriptors)
        return badMessage("too many descriptors in one message");
    Array keys;
    // The map iterates in key order, so keys "b" and "a" come out as ["a", "b"] with the
    // descriptors in that same order. The numbers are borrowed: the message must stay alive until
    // they have been sent.
    descriptors.clear();
    for (const auto& [key, fd] : m_descriptors) {
        keys.push_back(Value(key));
        descriptors.push_back(fd->get());
    }
    auto bytes = PropertyListBinary::serialize(Value(Array { Value(m_values), Value(std::move(keys)) }));
    if (!bytes.ok())
        return bytes.error();
    if (bytes->size() > ServiceIpc::kMaxMessageSize)
        return badMessage("message of " + std::to_string(bytes->size()) + " bytes is too large");
    return bytes;
}

Result<ServiceIpcMessage> ServiceIpcMessage::decode(const Data& bytes, std::vector<FileDescriptor> descriptors)
{
    if (bytes.size() > ServiceIpc::kMaxMessageSize)
        return badMessage("message too large");
    if (descriptors.size() > ServiceIpc::kMaxDescriptors)
        return badMessage("too many descriptors in one message");
    auto parsed = PropertyListBinary::parse(bytes);
    if (!parsed.ok())
        return parsed.error();
    const Array* parts = parsed->ifArray();
    if (!parts || parts->size() != 2 || !(*parts)[0].isDictionary() || !(*parts)[1].isArray())
        return badMessage("not a message");
    const Array& keys = (*parts)[1].array();
    if (keys.size() != descriptors.size())
        return badMessage("descriptors do not match the message");
    ServiceIpcMessage message((*parts)[0].dictionary());
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string* key = keys[i].ifString();
        // A repeated key would replace the descriptor stored before it, so it is refused, as is a
        // key that is not a string.
        if (!key || message.m_descriptors.count(*key))
            return badMessage("bad descriptor key");
        // Ownership moves one descriptor at a time. If the key at index 1 is bad, descriptor 0 is
        // closed with the message and the others with the vector.
        message.setDescriptor(*key, descriptors[i].release());
    }
    return message;
}

}
