#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// What the phone learns of how it is used: per client a shared context with named event streams, each
// registered once with its attribute type and data-protection class, and the events recorded on them.
class UsageContextStore {
public:
    enum ProtectionClass : int64_t { kProtectionComplete = 1, kProtectionUntilFirstUnlock = 2, kProtectionNone = 3 };
    struct Stream {
        std::string name;
        int64_t attributeType = 0;
        int64_t protectionClass = kProtectionComplete;
    };
    struct Event {
        std::string stream;
        Value value;
        double cost = 0;
    };

    static std::shared_ptr<UsageContextStore> sharedContextForClient(int64_t clientIdentifier);
    int64_t clientIdentifier() const { return m_client; }

    // Registering a name again keeps the first registration.
    void registerStream(const Stream& stream);
    std::vector<Stream> streams() const;
    // Refuses a stream that was never registered.
    Status recordEvent(const std::string& stream, const Value& value, double cost);
    std::vector<Event> events(const std::string& stream = {}) const;

    static void resetForTesting();

    explicit UsageContextStore(int64_t client)
        : m_client(client)
    {
    }

private:
    int64_t m_client;
    mutable std::mutex m_mutex;
    std::vector<Stream> m_streams;
    std::vector<Event> m_events;
};

}
