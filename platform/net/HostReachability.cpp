/*
 * Keeps one simulated set of network flags and hands each change to the registered observers.
 * setFlags stores the flags and copies the observers under the mutex, then queues one call per
 * observer on a serial queue, so observers run asynchronously and outside the lock.
 */
#include "platform/net/HostReachability.h"

#include <cstring>

namespace vyra {

HostReachability& HostReachability::shared()
{
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static auto* reachability = new HostReachability;
    return *reachability;
}

HostReachability::HostReachability()
    : m_flags(wifiFlags())
    , m_queue(TaskQueues::createSerial("com.vyra.net.reachability"))
{
}

int HostReachability::addObserver(std::string hostName, Observer observer)
{
    std::lock_guard lock(m_mutex);
    int token = m_nextToken++;
    m_observers[token] = { std::move(hostName), std::move(observer) };
    return token;
}

void HostReachability::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

size_t HostReachability::observerCount() const
{
    std::lock_guard lock(m_mutex);
    return m_observers.size();
}

std::optional<uint32_t> HostReachability::flagsForHost(const std::string&) const
{
    std::lock_guard lock(m_mutex);
    return m_flags;
}

void HostReachability::setFlags(std::optional<uint32_t> flags)
{
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        m_flags = flags;
        for (const auto& [token, entry] : m_observers)
            observers.push_back(entry.second);
    }
    // Unknown flags are told as 0, the same as unreachable; flagsForHost keeps the two apart.
    uint32_t raw = flags.value_or(0);
    Data bytes(sizeof raw);
    std::memcpy(bytes.data(), &raw, sizeof raw);
    Dictionary details;
    details[kReachableKey] = Value((raw & kFlagReachable) != 0);
    details[kFlagsKey] = Value(bytes);
    // A call already queued holds its own copy of the observer and still runs after
    // removeObserver.
    for (auto& observer : observers)
        m_queue->async([observer, details] { observer(details); });
}

void HostReachability::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    m_observers.clear();
    m_flags = wifiFlags();
}

}
