#include "brindlowd/BrindlowDaemon.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowThreadPriority.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/RunLoop.h"
#include "platform/system/AggregateCounters.h"
#include "platform/system/AppStateService.h"

#include <cerrno>

namespace brindlowd {

namespace {

// Until this machine's kernel stack snapshots are in the platform, a capture fails (logged) and the sequence
// goes on without it.
class UnavailableSnapshotSource : public BrindlowSnapshotSource {
public:
    vyra::Result<size_t> captureStackSnapshot(void*, size_t, uint32_t) override
    {
        return vyra::Error::withDescription("KernelStackSnapshot", ENOSYS, "stack snapshots are not available");
    }
    size_t priorityListSize() override { return 0; }
    size_t priorityList(void*, size_t) override { return 0; }
};

}

using vyra::AppStateService;
using vyra::PrefsDomainStore;
using vyra::TaskQueues;

BrindlowDaemon::BrindlowDaemon()
    : m_stateFile(&m_settings.log_level)
    , m_checkInService(std::make_shared<BrindlowCheckInService>(m_stateFile, m_settings))
    , m_hangDetector(m_stateFile, m_settings, m_hangState, [this] { m_captureThread.wake(); })
    , m_snapshotSource(std::make_unique<UnavailableSnapshotSource>())
{
}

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

    m_marlwickQueue = TaskQueues::createSerial("marlwick_queue");
    m_captureFile = std::make_unique<BrindlowCaptureFile>(*m_snapshotSource, m_reportHeader, &m_settings.log_level);
    m_captureSequence = std::make_unique<BrindlowCaptureSequence>(
        m_stateFile, m_settings, m_hangState, *m_captureFile, nullptr, [](const std::string& key, double durationMs) {
            (void)vyra::AggregateCounters::pushValueForDistributionKey(key, durationMs);
        });
    m_captureThread.start([this] { m_captureSequence->run(); });

    if (m_settings.ms_per_tick == 0) {
        auto timebase = vyra::TickClock::timebase();
        m_settings.ms_per_tick = timebase.numerator * 0.000001 / timebase.denominator;
    }

    m_listenerQueue = TaskQueues::createSerial("listener");
    auto listener = vyra::ServiceIpcListener::create(kServiceName);
    if (!listener.ok()) {
        brindlowLog("Unable to start the service %s: %s", kServiceName, listener.error().description().c_str());
        return listener.error();
    }
    m_listener = *listener;
    m_listener->setTargetQueue(m_listenerQueue);
    std::weak_ptr<BrindlowCheckInService> service = m_checkInService;
    m_listener->setEventHandler([service](const vyra::ServiceIpcEvent& event) {
        if (auto live = service.lock())
            live->handleClientConnection(event);
    });
    m_listener->start();

    m_settings.refreshPreferences(m_stateFile);

    double interval = m_settings.runloopDuration.load() / 1000;
    m_hangCheckTimer = vyra::Timer::scheduled(
        interval, true, [this](vyra::Timer&) { checkForHangs(); }, TaskQueues::main(), { vyra::RunLoop::kCommonModes });
    m_hangCheckTimer->setFireTime(vyra::RunLoopTimers::now());

    auto token = vyra::CrossProcessNotify::registerDispatch(kPreferencesChangedNotification, TaskQueues::main(),
        [this](int) { m_settings.refreshPreferences(m_stateFile); });
    if (token.ok())
        m_preferencesToken = *token;
    else
        brindlowLog("Unable to observe %s: %s", kPreferencesChangedNotification, token.error().description().c_str());

    m_appStateToken = vyra::EventCenter::defaultCenter().observe(
        AppStateService::kProcessStateChangedNotification, [service](const vyra::Notification& notification) {
            if (auto live = service.lock())
                live->appStateChangeCallback(notification.userInfo);
        });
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
