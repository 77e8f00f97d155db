#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// Network reachability of hosts. The phone's network is simulated: one state for every host, changed by
// tests and the launcher; each change is told to the observers on the network observer's queue.
class HostReachability {
public:
    // Bits of the reachability flags.
    static constexpr uint32_t kFlagReachable = 1u << 1;
    static constexpr uint32_t kFlagConnectionRequired = 1u << 2;
    static constexpr uint32_t kFlagIsCellular = 1u << 18;

    // Details of a change: "reachable" (bool) and "flags" (the 32-bit flags as 4 bytes, host byte order).
    static constexpr const char* kReachableKey = "reachable";
    static constexpr const char* kFlagsKey = "flags";

    using Observer = std::function<void(const Dictionary& details)>;

    static HostReachability& shared();

    // Observes the reachability of a host; answers a token (> 0) for removeObserver.
    int addObserver(std::string hostName, Observer observer);
    void removeObserver(int token);
    size_t observerCount() const;

    // The flags of a host now; none while the network state is unknown.
    std::optional<uint32_t> flagsForHost(const std::string& hostName) const;

    // The simulated network: reachable over Wi-Fi, over the cellular network, not at all, or unknown (none).
    void setFlags(std::optional<uint32_t> flags);
    static uint32_t wifiFlags() { return kFlagReachable; }
    static uint32_t cellularFlags() { return kFlagReachable | kFlagIsCellular; }
    void resetForTesting();

    TaskQueuePtr observerQueue() const { return m_queue; }

private:
    HostReachability();

    mutable std::mutex m_mutex;
    std::optional<uint32_t> m_flags;
    std::map<int, std::pair<std::string, Observer>> m_observers;
    int m_nextToken = 1;
    TaskQueuePtr m_queue;
};

}
