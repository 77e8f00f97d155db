/*
 * Gives access to the volume, haptic intensity and mute state of one paired watch. Reads and
 * writes go directly to the watch's volume object, while change notices travel back from a
 * listener on it, through deliver() and the main queue, to the delegate. Notices flow only between
 * beginObservingVolume() and endObservingVolume().
 */
#include "platform/watch/WatchVolumeControl.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"

namespace vyra {

namespace {

// Tells only which setting changed, not its value; a delegate reads the value from the controller
// and so gets the one current at that time.
void tellDelegate(WatchVolumeControllerDelegate& delegate, WatchProxyVolumeController& controller,
    SimulatedWatchVolume::Change change)
{
    switch (change) {
    case SimulatedWatchVolume::Change::Volume:
        delegate.volumeControllerDidUpdateVolumeValue(controller);
        return;
    case SimulatedWatchVolume::Change::Availability:
        delegate.volumeControllerDidUpdateVolumeControlAvailibility(controller);
        return;
    case SimulatedWatchVolume::Change::HapticIntensity:
        delegate.volumeControllerDidUpdateHapticIntensity(controller);
        return;
    case SimulatedWatchVolume::Change::SystemMuted:
        delegate.volumeControllerDidUpdateSystemMutedState(controller);
        return;
    }
}

}

// Static with a weak pointer, so a queued notice does not keep the controller alive. Observation
// is checked when the block runs, so a notice still queued when observing ends is dropped.
void WatchProxyVolumeController::deliver(std::weak_ptr<WatchProxyVolumeController> weakSelf, int change)
{
    TaskQueues::main()->async([weakSelf, change] {
        auto self = weakSelf.lock();
        if (!self || !self->isObserving())
            return;
        if (auto delegate = self->m_delegate.lock())
            tellDelegate(*delegate, *self, static_cast<SimulatedWatchVolume::Change>(change));
    });
}

std::shared_ptr<WatchProxyVolumeController> WatchProxyVolumeController::create(std::string audioCategory)
{
    return std::shared_ptr<WatchProxyVolumeController>(new WatchProxyVolumeController(std::move(audioCategory)));
}

// The watch is chosen once, here. With nothing paired m_watch stays null for the controller's
// whole life, and a later pairing is not picked up.
WatchProxyVolumeController::WatchProxyVolumeController(std::string audioCategory)
    : m_audioCategory(std::move(audioCategory))
{
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    if (!paired.empty())
        m_watch = registry->watchForDevice(paired.front());
}

WatchProxyVolumeController::~WatchProxyVolumeController()
{
    endObservingVolume();
}

bool WatchProxyVolumeController::isVolumeControlAvailable() const
{
    return m_watch && m_watch->isReachable() && m_watch->volume().controlAvailable();
}

float WatchProxyVolumeController::volumeValue() const
{
    // 0 can mean a silent watch or no watch at all. Reachability is not checked, so an unreachable
    // watch still gives a value.
    return m_watch ? m_watch->volume().volume() : 0.0f;
}

void WatchProxyVolumeController::setVolumeValue(float volume)
{
    // Without volume control the new value is dropped and the caller is not told.
    if (isVolumeControlAvailable())
        m_watch->volume().setVolume(volume);
}

float WatchProxyVolumeController::hapticIntensity() const
{
    return m_watch ? m_watch->volume().hapticIntensity() : 0.0f;
}

void WatchProxyVolumeController::setHapticIntensity(float intensity)
{
    if (isVolumeControlAvailable())
        m_watch->volume().setHapticIntensity(intensity);
}

bool WatchProxyVolumeController::isSystemMuted() const
{
    return m_watch && m_watch->volume().systemMuted();
}

void WatchProxyVolumeController::setSystemMuted(bool muted)
{
    // Muting asks only for a reachable watch, so it goes through even when volume control is
    // unavailable.
    if (m_watch && m_watch->isReachable())
        m_watch->volume().setSystemMuted(muted);
}

void WatchProxyVolumeController::beginObservingVolume()
{
    // A nonzero token means a listener is registered, so a repeated call adds no second one and
    // sends no extra availability notice.
    if (!m_watch || m_listenerToken)
        return;
    std::weak_ptr<WatchProxyVolumeController> weakSelf
        = std::static_pointer_cast<WatchProxyVolumeController>(shared_from_this());
    // The watch tells on whatever thread changed it; the delegate hears on the main queue.
    m_listenerToken = m_watch->volume().addListener(
        [weakSelf](SimulatedWatchVolume::Change change) { deliver(weakSelf, static_cast<int>(change)); });
    // A new observer hears the current availability first, as a watch reports it on connecting.
    deliver(weakSelf, static_cast<int>(SimulatedWatchVolume::Change::Availability));
}

void WatchProxyVolumeController::endObservingVolume()
{
    if (!m_watch || !m_listenerToken)
        return;
    m_watch->volume().removeListener(m_listenerToken);
    // Zero marks the controller as not observing, which lets beginObservingVolume() register again
    // and makes a second end, such as the destructor's, do nothing.
    m_listenerToken = 0;
}

}
