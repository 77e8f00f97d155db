/*
 * Delivers notifications with an object and user info to observers in this process, and passes
 * just the name on to other processes. post logs the notification, then either parks it in waiting
 * while the center is suspended or hands it to deliver, which queues matching handlers and calls
 * CrossProcessNotify. setSuspended(false) sends the parked ones through the same deliver. The
 * shared data lives in one State behind one mutex, which deliver takes itself, so callers must
 * have released it.
 */
#include "platform/runtime/DistributedNotificationCenter.h"

#include "platform/runtime/CrossProcessNotify.h"

#include <fstream>
#include <mutex>

namespace vyra {

// Shared through m_state so that observations can hold it weakly and outlive the center.
struct DistributedNotificationCenter::State {
    struct Entry {
        int identifier;
        std::string name;
        std::string object;
        Handler handler;
        TaskQueuePtr queue;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    int nextIdentifier = 1;
    bool suspended = false;
    std::vector<DistributedNotification> waiting;
    std::vector<DistributedNotification> log;
};

namespace {

class EntryObservation : public DistributedNotificationCenter::Observation {
public:
    EntryObservation(std::weak_ptr<DistributedNotificationCenter::State> state, int identifier)
        : m_state(std::move(state))
        , m_identifier(identifier)
    {
    }
    // Dropping the last copy of the token ends the observation; a second removal finds no entry
    // and does nothing.
    ~EntryObservation() override { remove(); }
    void remove() override
    {
        auto state = m_state.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        std::erase_if(state->entries, [this](auto& entry) { return entry.identifier == m_identifier; });
    }

private:
    std::weak_ptr<DistributedNotificationCenter::State> m_state;
    int m_identifier;
};

}

DistributedNotificationCenter::DistributedNotificationCenter()
    : m_state(std::make_shared<State>())
{
}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter()
{
    static auto* center = new DistributedNotificationCenter;
    return *center;
}

std::string DistributedNotificationCenter::processName()
{
    // Linux keeps at most 15 characters here, so a longer program name comes back cut.
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

DistributedNotificationCenter::ObservationPtr DistributedNotificationCenter::addObserver(
    std::string name, Handler handler, std::string object, TaskQueuePtr queue)
{
    std::lock_guard lock(m_state->mutex);
    int identifier = m_state->nextIdentifier++;
    m_state->entries.push_back(
        { identifier, std::move(name), std::move(object), std::move(handler), queue ? queue : TaskQueues::main() });
    return std::make_shared<EntryObservation>(m_state, identifier);
}

void DistributedNotificationCenter::post(std::string name, std::string object, Dictionary userInfo, bool immediately)
{
    DistributedNotification notification { std::move(name), std::move(object), std::move(userInfo) };
    {
        std::lock_guard lock(m_state->mutex);
        // Logged before the suspension check, so a waiting post, even one that is later replaced,
        // is in the log too.
        m_state->log.push_back(notification);
        if (m_state->suspended && !immediately) {
            // A later post of the same name and object replaces the waiting one where it stands.
            for (auto& waiting : m_state->waiting) {
                // With A and B waiting, a new A gives new A, then B: the newest user info in the
                // oldest position.
                if (waiting.name == notification.name && waiting.object == notification.object) {
                    waiting = notification;
                    return;
                }
            }
            m_state->waiting.push_back(notification);
            return;
        }
    }
    deliver(notification);
}

void DistributedNotificationCenter::deliver(const DistributedNotification& notification)
{
    std::vector<State::Entry> targets;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto& entry : m_state->entries) {
            // An entry without an object takes posts with any object, while a post with an empty
            // object reaches only entries that name none.
            if (entry.name == notification.name && (entry.object.empty() || entry.object == notification.object))
                targets.push_back(entry);
        }
    }
    for (auto& target : targets) {
        // The block owns copies of the handler and notification, so it needs neither the entry nor
        // the caller's object.
        target.queue->async([handler = target.handler, notification] { handler(notification); });
    }
    (void)CrossProcessNotify::post(notification.name);
}

bool DistributedNotificationCenter::suspended() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->suspended;
}

void DistributedNotificationCenter::setSuspended(bool suspended)
{
    std::vector<DistributedNotification> released;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->suspended = suspended;
        // Taken in one step under the lock and delivered after its release, in waiting order.
        if (!suspended)
            released.swap(m_state->waiting);
    }
    for (auto& notification : released)
        deliver(notification);
}

std::vector<DistributedNotification> DistributedNotificationCenter::postLog()
{
    auto& state = *defaultCenter().m_state;
    std::lock_guard lock(state.mutex);
    return state.log;
}

void DistributedNotificationCenter::clearPostLog()
{
    auto& state = *defaultCenter().m_state;
    std::lock_guard lock(state.mutex);
    state.log.clear();
}

}
