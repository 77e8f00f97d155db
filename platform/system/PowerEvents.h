#pragma once

#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace vyra {

// System power notifications: the system asks whether it may sleep, tells that it will sleep, and that it
// has powered on. A client answers the two sleep messages with allowPowerChange (the system waits for every
// client's answer before it sleeps).
class PowerEvents {
public:
    enum class Message { CanSystemSleep, SystemWillSleep, SystemWillNotSleep, SystemHasPoweredOn };
    using Handler = std::function<void(Message message, intptr_t notificationID)>;

    static PowerEvents& shared();

    // Registers a client; answers its connection (> 0). The handler runs on `queue` (the main queue when null).
    uint32_t registerForSystemPower(Handler handler, TaskQueuePtr queue = nullptr);
    void deregister(uint32_t connection);
    size_t clientCount() const;
    void allowPowerChange(uint32_t connection, intptr_t notificationID);

    // The system side (tests, the launcher): sends a message to every client; answers its notification ID.
    intptr_t send(Message message);
    // Whether every client answered that notification.
    bool isAcknowledged(intptr_t notificationID) const;
    void resetForTesting();

private:
    struct Client {
        Handler handler;
        TaskQueuePtr queue;
    };
    mutable std::mutex m_mutex;
    std::map<uint32_t, Client> m_clients;
    std::map<intptr_t, std::set<uint32_t>> m_pending;
    uint32_t m_nextConnection = 1;
    intptr_t m_nextNotification = 1;
};

}
