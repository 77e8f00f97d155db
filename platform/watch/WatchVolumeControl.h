#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <string>

namespace vyra {

class SimulatedWatch;
class WatchProxyVolumeController;

// What a proxy volume controller tells while it observes; called on the main queue.
class WatchVolumeControllerDelegate {
public:
    virtual ~WatchVolumeControllerDelegate() = default;
    virtual void volumeControllerDidUpdateVolumeValue(WatchProxyVolumeController&) { }
    virtual void volumeControllerDidUpdateVolumeControlAvailibility(WatchProxyVolumeController&) { }
    virtual void volumeControllerDidUpdateHapticIntensity(WatchProxyVolumeController&) { }
    virtual void volumeControllerDidUpdateSystemMutedState(WatchProxyVolumeController&) { }
};

// The paired watch's volume for one audio category, driven from the phone. Usage:
//
//     auto controller = WatchProxyVolumeController::create("RingtonePreview");
//     controller->setDelegate(pane);
//     controller->beginObservingVolume();   // changes on the watch now reach the delegate
//
// Bound to the watch active at creation; without one, control is unavailable, values read 0 and sets do
// nothing. Setters change the watch only while control is available. Volume and haptic strength are 0 to 1.
class WatchProxyVolumeController : public Object {
public:
    static std::shared_ptr<WatchProxyVolumeController> create(std::string audioCategory);
    ~WatchProxyVolumeController() override;
    std::string className() const override { return "WatchProxyVolumeController"; }
    const std::string& audioCategory() const { return m_audioCategory; }

    void setDelegate(std::weak_ptr<WatchVolumeControllerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool isVolumeControlAvailable() const;
    float volumeValue() const;
    void setVolumeValue(float volume);
    float hapticIntensity() const;
    void setHapticIntensity(float intensity);
    bool isSystemMuted() const;
    void setSystemMuted(bool muted);

    void beginObservingVolume();
    void endObservingVolume();
    bool isObserving() const { return m_listenerToken != 0; }

private:
    explicit WatchProxyVolumeController(std::string audioCategory);
    // Tells the delegate of a change (a SimulatedWatchVolume::Change) on the main queue, while observing.
    static void deliver(std::weak_ptr<WatchProxyVolumeController> weakSelf, int change);
    std::string m_audioCategory;
    std::shared_ptr<SimulatedWatch> m_watch;
    std::weak_ptr<WatchVolumeControllerDelegate> m_delegate;
    int m_listenerToken = 0;
};

}
