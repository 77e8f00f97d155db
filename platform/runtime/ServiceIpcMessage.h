#pragma once

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// One message of a named service: a dictionary of values and, under keys of their own, open descriptors (a
// shared-memory region, say) that travel beside it.
//
//   ServiceIpcMessage message(Dictionary { { "command", 1 } });
//   message.setDescriptor("shmem", region.duplicateDescriptor());
//
// On the wire it is the binary property list of [values, [descriptor keys...]] in one record, the
// descriptors riding in the same record, in key order.
class ServiceIpcMessage {
public:
    ServiceIpcMessage() = default;
    explicit ServiceIpcMessage(Dictionary values)
        : m_values(std::move(values))
    {
    }

    const Dictionary& values() const { return m_values; }
    Dictionary& values() { return m_values; }
    // The value of a key; null when it is absent.
    const Value& operator[](std::string_view key) const;

    // Takes the descriptor over (it is closed with the last copy of the message).
    void setDescriptor(std::string key, int fd);
    // The descriptor under `key`, or -1; it stays owned by the message.
    int descriptor(std::string_view key) const;
    std::vector<std::string> descriptorKeys() const;

    // A text for logs: the values and the descriptor keys.
    std::string description() const;

    // The record's bytes and the descriptors to send with them, in order.
    Result<Data> encode(std::vector<int>& descriptors) const;
    // A message from a record's bytes and the descriptors that came with it (each closed unless the message
    // keeps it). Bytes that are no message, or descriptors that do not match its keys, are refused.
    static Result<ServiceIpcMessage> decode(const Data& bytes, std::vector<FileDescriptor> descriptors);

private:
    Dictionary m_values;
    std::map<std::string, std::shared_ptr<FileDescriptor>, std::less<>> m_descriptors;
};

}
