/*
 * Builds the parts of the daemon, connects them and takes them down. The hang check timer drives
 * the detector, which can wake the capture thread; the thread runs a capture sequence, and the
 * sequence is given a callback that queues an emit pass on the marlwick queue. start() creates
 * each part before the thread, listener, timer or observer that calls into it, so that order has
 * to be kept.
 */
#include "brindlowd/BrindlowDaemon.h"

#include "brindlowd/BrindlowKernelSnapshotSource.h"
#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowThreadPriority.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/RunLoop.h"
#include "platform/system/AggregateCounters.h"
#include "platform/system/AppStateService.h"

#include <filesystem>

namespace brindlowd {

using vyra::AppStateService;
using vyra::PrefsDomainStore;
using vyra::TaskQueues;

// The wake callback names m_captureThread, which is constructed after the detector, so it must not
// be called before this constructor has finished.
BrindlowDaemon::BrindlowDaemon()
    : m_stateFile(&m_settings.log_level)
    , m_checkInService(std::make_shared<BrindlowCheckInService>(m_stateFile, m_settings))
    , m_hangDetector(m_stateFile, m_settings, m_hangState, [this] { m_captureThread.wake(); })
    , m_snapshotSource(std::make_unique<BrindlowKernelSnapshotSource>())
{
}

// Each step checks what start() got as far as setting up. If creating the listener failed, for
// example, none of these members is set and only the capture thread is left to end, which its own
// destructor does.
BrindlowDaemon::~BrindlowDaemon()
{
    if (m_generatingAppState)
        AppStateService::shared().endGeneratingProcessChangeNotifications();
    if (m_appStateToken)
        m_appStateToken->remove();
    if (m_preferencesToken > 0)
        vyra::CrossProcessNotify::cancel(m_preferencesToken);
    if (m_hangCheckTimer)
        m_hangCheckTimer->invalidate();
    if (m_listener)
        m_listener->cancel();
}

// Only a state file that does not open or a service that cannot be created ends the start-up. A
// missing report folder or preferences observer is logged and the daemon carries on.
vyra::Status BrindlowDaemon::start()
{
    auto opened = m_stateFile.open();
    if (!opened.ok())
        return opened;

    auto domain
        = PrefsDomainStore::forDomain(kPreferencesDomain, PrefsDomainStore::kCurrentUser, PrefsDomainStore::Host::Any);
    m_settings.internal_build = vyra::DeviceInfo::isInternalInstall();
    (void)domain->synchronize();
    brindlowLog("check Preferences - is this an internal device?");
    if (m_settings.internal_build)
        m_settings.checkPreferences();
    else
        m_settings.refreshPreferences(m_stateFile);
    (void)domain->synchronize();

    BrindlowThreadPriority::raiseThreadPriority();
    m_reportHeader = BrindlowReportHeader::prepare();

    // A fresh device root has no crash-report folder yet; the captures and reports go there.
    std::error_code folderError;
    std::filesystem::create_directories(
        vyra::ContainerPaths::resolve(BrindlowCaptureSequence::kCaptureFolder), folderError);
    if (folderError)
        brindlowLog("Unable to create %s: %s", BrindlowCaptureSequence::kCaptureFolder, folderError.message().c_str());

    m_marlwickQueue = TaskQueues::createSerial("marlwick_queue");
    m_captureFile = std::make_unique<BrindlowCaptureFile>(*m_snapshotSource, m_reportHeader, &m_settings.log_level);
    // A value already set is kept. For a timebase of 125/3 this gives 125 * 0.000001 / 3, about
    // 0.0000417 ms per tick, or 24000 ticks per millisecond; the floating-point factor comes first
    // so that no integer division cuts 125/3 to 41. It must be settled before the emit pass is
    // given it.
    if (m_settings.ms_per_tick == 0) {
        auto timebase = vyra::TickClock::timebase();
        m_settings.ms_per_tick = timebase.numerator * 0.000001 / timebase.denominator;
    }
    // The capture sequence is created after the emit pass, so the callback looks it up at call
    // time and takes null as nothing being written.
    m_emitPass = std::make_unique<BrindlowEmitPass>(
        &m_settings.log_level, m_settings.ms_per_tick, [this](const std::filesystem::path& path) {
            return m_captureSequence && m_captureSequence->isBeingWritten(path);
        });
    // The queue is serial, so two passes never work on the folder at once, and writing reports
    // does not hold up the capture thread.
    auto queueEmitPass = [this] { m_marlwickQueue->async([this] { m_emitPass->emitMarlwicks(); }); };
    m_captureSequence = std::make_unique<BrindlowCaptureSequence>(m_stateFile, m_settings, m_hangState, *m_captureFile,
        queueEmitPass, [](const std::string& key, double durationMs) {
            (void)vyra::AggregateCounters::pushValueForDistributionKey(key, durationMs);
        });
    // Must follow the creation of m_captureSequence, which the body dereferences without a check.
    m_captureThread.start([this] { m_captureSequence->run(); }, &m_hangState.taking_marlwick);

    m_listenerQueue = TaskQueues::createSerial("listener");
    auto listener = vyra::ServiceIpcListener::create(kServiceName);
    if (!listener.ok()) {
        brindlowLog("Unable to start the service %s: %s", kServiceName, listener.error().description().c_str());
        return listener.error();
    }
    m_listener = *listener;
    m_listener->setTargetQueue(m_listenerQueue);
    std::weak_ptr<BrindlowCheckInService> service = m_checkInService;
    // The handler holds the service weakly, so an event that comes after the service has gone is
    // ignored.
    m_listener->setEventHandler([service](const vyra::ServiceIpcEvent& event) {
        if (auto live = service.lock())
            live->handleClientConnection(event);
    });
    m_listener->start();

    // Internal builds reach this too, after checkPreferences() above. It comes before the interval
    // is read, so the timer starts with the refreshed duration.
    m_settings.refreshPreferences(m_stateFile);

    // Milliseconds to seconds: a duration of 3000 gives a check every 3 s.
    double interval = m_settings.runloopDuration.load() / 1000;
    m_hangCheckTimer = vyra::Timer::scheduled(
        interval, true, [this](vyra::Timer&) { checkForHangs(); }, TaskQueues::main(), { vyra::RunLoop::kCommonModes });
    // Makes the first check due at once instead of one interval from now.
    m_hangCheckTimer->setFireTime(vyra::RunLoopTimers::now());

    auto token = vyra::CrossProcessNotify::registerDispatch(kPreferencesChangedNotification, TaskQueues::main(),
        [this](int) { m_settings.refreshPreferences(m_stateFile); });
    // On failure the token stays 0, which the destructor takes as nothing to cancel.
    if (token.ok())
        m_preferencesToken = *token;
    else
        brindlowLog("Unable to observe %s: %s", kPreferencesChangedNotification, token.error().description().c_str());

    m_appStateToken = vyra::EventCenter::defaultCenter().observe(
        AppStateService::kProcessStateChangedNotification, [service](const vyra::Notification& notification) {
            if (auto live = service.lock())
                live->appStateChangeCallback(notification.userInfo);
        });
    // Asked for only once the observer is registered, so no early change is missed; the flag makes
    // the destructor end it again.
    AppStateService::shared().beginGeneratingProcessChangeNotifications();
    m_generatingAppState = true;
    return vyra::Status::success();
}

void BrindlowDaemon::run()
{
    brindlowLog("Waiting for new clients");
    vyra::RunLoop::main().run();
}

void BrindlowDaemon::checkForHangs()
{
    m_hangDetector.checkForHangs();
}

}
