/*
 * Holds app states, app names and observers in maps behind one mutex, and lookups answer copies
 * made under it. A state change is stored first and then told to the observers after the mutex is
 * released, on the calling thread.
 */
#include "platform/system/AppStateService.h"

#include <vector>

namespace vyra {

AppStateService& AppStateService::shared()
{
    // Never deleted, so code still running while the process exits can use it.
    static auto* service = new AppStateService;
    return *service;
}

AppStateService::State AppStateService::applicationStateForBundleIdentifier(const std::string& bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(bundleIdentifier);
    return it == m_states.end() ? State::Unknown : it->second;
}

std::vector<std::string> AppStateService::bundleIdentifiersInState(State state) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> identifiers;
    for (const auto& [identifier, current] : m_states) {
        if (current == state)
            identifiers.push_back(identifier);
    }
    return identifiers;
}

void AppStateService::setApplicationState(const std::string& bundleIdentifier, State state)
{
    // Calling copies outside the lock lets an observer call back into the service. One removed
    // meanwhile may still get this change.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        // A new app starts as Unknown, so setting Unknown first tells nobody but still adds the
        // entry.
        auto& current = m_states[bundleIdentifier];
        if (current == state)
            return;
        current = state;
        for (const auto& [token, observer] : m_observers)
            observers.push_back(observer);
    }
    for (const auto& observer : observers)
        observer(bundleIdentifier, state);
}

int AppStateService::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    int token = m_nextToken++;
    m_observers[token] = std::move(observer);
    return token;
}

void AppStateService::removeObserver(int token)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(token);
}

void AppStateService::resetForTesting()
{
    std::lock_guard lock(m_mutex);
    // The token counter is not reset, so an old token cannot remove a later observer.
    m_states.clear();
    m_names.clear();
    m_observers.clear();
}

std::string AppStateService::localizedApplicationName(const std::string& bundleIdentifier) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_names.find(bundleIdentifier);
    return it == m_names.end() ? std::string() : it->second;
}

void AppStateService::setLocalizedApplicationName(const std::string& bundleIdentifier, std::string name)
{
    std::lock_guard lock(m_mutex);
    m_names[bundleIdentifier] = std::move(name);
}

}
