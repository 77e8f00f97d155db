/*
 * Delivers notifications inside one process by matching name and sender against a list of
 * observations. addObserver ties an observation to an object held weakly; observe returns a token
 * that ends it when removed or dropped. post copies the matching observations under the mutex and
 * runs handlers after releasing it, so handlers may themselves add, remove or post. The atomic
 * removed flag links the two sides: removal sets it, and post and its queued blocks test it before
 * each call.
 */
#include "platform/runtime/EventCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vyra {

Value unbox(const ObjectPtr& object)
{
    // The class name is checked before the cast; null or another class gives an empty Value.
    if (!object || object->className() != "BoxedValue")
        return {};
    return static_cast<const BoxedValue*>(object.get())->value;
}

namespace {

struct Observation {
    std::string name;
    // Compared by address and not dereferenced, so no ownership is taken.
    const Object* sender = nullptr;
    EventCenter::Handler handler;
    TaskQueuePtr queue;
    // The observer object, when there is one (held weakly; `observerKey` identifies it after it is gone).
    bool hasObserver = false;
    std::weak_ptr<Object> observer;
    const Object* observerKey = nullptr;
    std::atomic<bool> removed { false };

    // An empty name and a null sender are wildcards: name A with no sender matches A from anyone,
    // but not B.
    bool matches(const Notification& notification) const
    {
        if (!name.empty() && name != notification.name)
            return false;
        return !sender || sender == notification.object.get();
    }
    bool isLive() const { return !removed.load() && (!hasObserver || !observer.expired()); }
};

}

struct EventCenter::Impl {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Observation>> observations;

    // The caller holds the mutex. Both ways of adding call this, which keeps observations of freed
    // observers from piling up.
    void pruneLocked()
    {
        std::erase_if(observations, [](const auto& observation) { return !observation->isLive(); });
    }

    void remove(const std::shared_ptr<Observation>& observation)
    {
        observation->removed = true;
        std::lock_guard lock(mutex);
        std::erase(observations, observation);
    }
};

class EventCenter::ObservationToken final : public EventCenter::Token {
public:
    ObservationToken(std::weak_ptr<EventCenter::Impl> center, std::shared_ptr<Observation> observation)
        : m_center(std::move(center))
        , m_observation(std::move(observation))
    {
    }
    ~ObservationToken() override { remove(); }

    void remove() override
    {
        // Set even when the center is already gone, so that blocks still waiting in a queue do not
        // call the handler.
        m_observation->removed = true;
        if (auto center = m_center.lock())
            center->remove(m_observation);
    }

private:
    std::weak_ptr<EventCenter::Impl> m_center;
    std::shared_ptr<Observation> m_observation;
};

EventCenter& EventCenter::defaultCenter()
{
    static EventCenter* center = new EventCenter;
    return *center;
}

EventCenter::EventCenter()
    : m_impl(std::make_shared<Impl>())
{
}

EventCenter::~EventCenter() = default;

void EventCenter::addObserver(
    const std::shared_ptr<Object>& observer, std::string name, Handler handler, const Object* sender)
{
    if (!observer || !handler)
        return;
    auto observation = std::make_shared<Observation>();
    observation->name = std::move(name);
    observation->sender = sender;
    observation->handler = std::move(handler);
    observation->hasObserver = true;
    observation->observer = observer;
    observation->observerKey = observer.get();
    std::lock_guard lock(m_impl->mutex);
    m_impl->pruneLocked();
    m_impl->observations.push_back(std::move(observation));
}

// The filters combine, and a sender also works without a name. Observations made by observe have
// no observer object and are untouched.
void EventCenter::removeObserver(const Object* observer, std::string_view name, const Object* sender)
{
    if (!observer)
        return;
    std::lock_guard lock(m_impl->mutex);
    std::erase_if(m_impl->observations, [&](const std::shared_ptr<Observation>& observation) {
        if (!observation->hasObserver || observation->observerKey != observer)
            return false;
        if (!name.empty() && observation->name != name)
            return false;
        if (sender && observation->sender != sender)
            return false;
        // A post in progress holds its own copies, so erasing from the list alone would not stop
        // it.
        observation->removed = true;
        return true;
    });
}

EventCenter::TokenPtr EventCenter::observe(std::string name, Handler handler, const Object* sender, TaskQueuePtr queue)
{
    auto observation = std::make_shared<Observation>();
    observation->name = std::move(name);
    observation->sender = sender;
    observation->handler = std::move(handler);
    observation->queue = std::move(queue);
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->pruneLocked();
        if (observation->handler)
            m_impl->observations.push_back(observation);
    }
    return std::make_shared<ObservationToken>(m_impl, std::move(observation));
}

void EventCenter::post(std::string name, ObjectPtr object, Dictionary userInfo)
{
    post(Notification { std::move(name), std::move(object), std::move(userInfo) });
}

void EventCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observation>> matching;
    {
        std::lock_guard lock(m_impl->mutex);
        for (const auto& observation : m_impl->observations) {
            if (observation->isLive() && observation->matches(notification))
                matching.push_back(observation);
        }
    }
    // Copied at the first queued observation and shared by the rest: three queued matches make one
    // copy, purely synchronous ones make none.
    std::shared_ptr<const Notification> queued;
    for (const auto& observation : matching) {
        // Removed by an earlier handler of this same post.
        if (observation->removed.load())
            continue;
        ObjectPtr observer;
        if (observation->hasObserver) {
            // The strong reference keeps the observer in existence until its handler returns.
            observer = observation->observer.lock();
            if (!observer)
                continue;
        }
        if (observation->queue) {
            if (!queued)
                queued = std::make_shared<const Notification>(notification);
            observation->queue->async([observation, queued] {
                // Tested again when the block runs, since removal may come after queueing.
                if (!observation->removed.load())
                    observation->handler(*queued);
            });
            continue;
        }
        observation->handler(notification);
    }
}

size_t EventCenter::observerCount() const
{
    std::lock_guard lock(m_impl->mutex);
    // Freed observers can stay in the list until the next addition, so they are filtered out here
    // instead of taking the list's size.
    return static_cast<size_t>(std::count_if(m_impl->observations.begin(), m_impl->observations.end(),
        [](const auto& observation) { return observation->isLive(); }));
}

}
