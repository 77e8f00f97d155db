/*
 * Keeps four settings under one mutex and reports each write to registered callbacks. The setters
 * store in an inner scope so that the lock is released before tell() takes the same non-recursive
 * mutex. A listener gets just the kind of change and reads the value through a getter, which may
 * already show a later write.
 */
#include "platform/watch/SimulatedWatchVolume.h"

#include <algorithm>
#include <vector>

namespace vyra {

float SimulatedWatchVolume::volume() const
{
    std::lock_guard lock(m_mutex);
    return m_volume;
}

// Setting the current value again still notifies. An input of 1.4 is stored as 1, and -0.2 as 0.
void SimulatedWatchVolume::setVolume(float volume)
{
    {
        std::lock_guard lock(m_mutex);
        m_volume = std::clamp(volume, 0.0f, 1.0f);
    }
    tell(Change::Volume);
}

float SimulatedWatchVolume::hapticIntensity() const
{
    std::lock_guard lock(m_mutex);
    return m_hapticIntensity;
}

void SimulatedWatchVolume::setHapticIntensity(float intensity)
{
    {
        std::lock_guard lock(m_mutex);
        m_hapticIntensity = std::clamp(intensity, 0.0f, 1.0f);
    }
    tell(Change::HapticIntensity);
}

bool SimulatedWatchVolume::systemMuted() const
{
    std::lock_guard lock(m_mutex);
    return m_systemMuted;
}

void SimulatedWatchVolume::setSystemMuted(bool muted)
{
    {
        std::lock_guard lock(m_mutex);
        m_systemMuted = muted;
    }
    tell(Change::SystemMuted);
}

bool SimulatedWatchVolume::controlAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_controlAvailable;
}

void SimulatedWatchVolume::setControlAvailable(bool available)
{
    {
        std::lock_guard lock(m_mutex);
        m_controlAvailable = available;
    }
    tell(Change::Availability);
}

int SimulatedWatchVolume::addListener(Listener listener)
{
    std::lock_guard lock(m_mutex);
    int token = m_nextToken++;
    m_listeners[token] = std::move(listener);
    return token;
}

void SimulatedWatchVolume::removeListener(int token)
{
    std::lock_guard lock(m_mutex);
    m_listeners.erase(token);
}

void SimulatedWatchVolume::tell(Change change)
{
    // Calling a copy without the lock lets a listener use the setters or add and remove listeners.
    // One removed during a round can still get that round's call.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [token, listener] : m_listeners)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener(change);
}

}
