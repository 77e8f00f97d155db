/*
 * Keeps the tokens that CrossProcessNotify hands out grouped by observer address, so that a caller
 * can end observations by observer and name instead of by token. addObserver wraps the callback
 * for registerDispatch and records the token; removeObserver takes tokens out of the map and
 * cancels them. One lock guards the map.
 */
#include "platform/runtime/CrossProcessNotify.h"

#include <map>
#include <mutex>
#include <vector>

namespace vyra {

namespace {

struct Registration {
    std::string name;
    int token = 0;
};

std::mutex s_observersLock;

std::map<const void*, std::vector<Registration>>& observers()
{
    static auto* registrations = new std::map<const void*, std::vector<Registration>>;
    return *registrations;
}

}

CrossProcessNotify::ObserverCenter& CrossProcessNotify::observerCenter()
{
    static ObserverCenter theCenter;
    return theCenter;
}

Status CrossProcessNotify::addObserver(
    const void* observer, std::string name, ObserverCallback callback, TaskQueuePtr queue)
{
    // The lambda copies name, which is still needed for the record below.
    auto registered = registerDispatch(
        name, queue ? queue : TaskQueues::main(), [observer, name, callback = std::move(callback)](int) {
            callback(observerCenter(), observer, name, nullptr, {});
        });
    if (!registered.ok())
        return registered.error();
    std::lock_guard lock(s_observersLock);
    observers()[observer].push_back({ std::move(name), registered.value() });
    return Status::success();
}

void CrossProcessNotify::removeObserver(const void* observer, std::string_view name)
{
    std::vector<int> tokens;
    {
        std::lock_guard lock(s_observersLock);
        auto it = observers().find(observer);
        if (it == observers().end())
            return;
        auto& registrations = it->second;
        for (auto r = registrations.begin(); r != registrations.end();) {
            // An empty name matches every registration; with A, B and A recorded, removing A
            // leaves B.
            if (name.empty() || r->name == name) {
                tokens.push_back(r->token);
                r = registrations.erase(r);
            } else {
                ++r;
            }
        }
        if (registrations.empty())
            observers().erase(it);
    }
    // cancel can wait for a listener thread and drops the callback, so it runs without the lock.
    for (int token : tokens)
        cancel(token);
}

size_t CrossProcessNotify::observationCount(const void* observer)
{
    std::lock_guard lock(s_observersLock);
    auto it = observers().find(observer);
    return it == observers().end() ? 0 : it->second.size();
}

}
