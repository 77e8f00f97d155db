/*
 * Delivers power messages to registered clients and tracks who still has to answer. send() copies
 * the clients and records the awaited connections under the mutex, then queues the handlers after
 * releasing it. Handlers receive the notification ID, which they pass back through
 * allowPowerChange(); isAcknowledged() turns true once the waiting set is empty.
 */
#include "platform/system/PowerEvents.h"

namespace vyra {

PowerEvents& PowerEvents::shared()
{
    // The instance is never deleted, so it stays usable while other static objects are destroyed
    // at exit.
    static auto* events = new PowerEvents;
    return *events;
}

uint32_t PowerEvents::registerForSystemPower(Handler handler, TaskQueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    uint32_t connection = m_nextConnection++;
    m_clients[connection] = { std::move(handler), std::move(queue) };
    return connection;
}

void PowerEvents::deregister(uint32_t connection)
{
    std::lock_guard lock(m_mutex);
    m_clients.erase(connection);
    // A client that leaves can no longer answer, so it is also taken out of the waiting sets;
    // otherwise those notifications would stay unacknowledged.
    for (auto& [notification, waiting] : m_pending)
        waiting.erase(connection);
}

size_t PowerEvents::clientCount() const
{
    std::lock_guard lock(m_mutex);
    return m_clients.size();
}

void PowerEvents::allowPowerChange(uint32_t connection, intptr_t notificationID)
{
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(notificationID);
    if (it != m_pending.end())
        it->second.erase(connection);
}

intptr_t PowerEvents::send(Message message)
{
    std::vector<Client> clients;
    intptr_t notification;
    {
        std::lock_guard lock(m_mutex);
        notification = m_nextNotification++;
        auto& waiting = m_pending[notification];
        // Only the two sleep messages await answers: with clients 1 and 2, CanSystemSleep waits on
        // {1, 2}, while SystemHasPoweredOn leaves the set empty and counts as acknowledged at
        // once.
        bool needsAnswer = message == Message::CanSystemSleep || message == Message::SystemWillSleep;
        for (const auto& [connection, client] : m_clients) {
            clients.push_back(client);
            if (needsAnswer)
                waiting.insert(connection);
        }
    }
    for (auto& client : clients) {
        auto queue = client.queue ? client.queue : TaskQueues::main();
        // The task owns a copy of the handler, so a client that deregisters after the snapshot can
        // still receive this message.
        queue->async([handler = client.handler, message, notification] {
            if (handler)
                handler(message, notification);
        });
    }
    return notification;
}

bool PowerEvents::isAcknowledged(intptr_t notificationID) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(notificationID);
    // An ID with no entry, such as one from before a reset, reads as acknowledged.
    return it == m_pending.end() || it->second.empty();
}

void PowerEvents::resetForTesting()
{
    // The ID counters are left alone, so numbers from before the reset are not handed out again.
    std::lock_guard lock(m_mutex);
    m_clients.clear();
    m_pending.clear();
}

}
