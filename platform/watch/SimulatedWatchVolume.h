#pragma once

#include <functional>
#include <map>
#include <mutex>

namespace vyra {

// The simulated watch's speaker and haptics: volume and haptic strength (0 to 1), the system mute, and
// whether the phone may control them. Every change, from either side, is told to the listeners on the
// changing thread. Thread-safe.
class SimulatedWatchVolume {
public:
    enum class Change { Volume, Availability, HapticIntensity, SystemMuted };
    using Listener = std::function<void(Change)>;

    float volume() const;
    void setVolume(float volume);
    float hapticIntensity() const;
    void setHapticIntensity(float intensity);
    bool systemMuted() const;
    void setSystemMuted(bool muted);
    bool controlAvailable() const;
    void setControlAvailable(bool available);

    int addListener(Listener listener);
    void removeListener(int token);

private:
    void tell(Change change);
    mutable std::mutex m_mutex;
    float m_volume = 0.5f;
    float m_hapticIntensity = 0.5f;
    bool m_systemMuted = false;
    bool m_controlAvailable = true;
    std::map<int, Listener> m_listeners;
    int m_nextToken = 1;
};

}
