/*
 * Relays the callbacks of one platform progress observer to a list of weakly held observers.
 * Callbacks arrive on a high-priority global queue, hop to the main queue through forward, and
 * there notify calls each observer still alive. The observer list is independent of monitoring:
 * stopping drops the platform observer and the queue but keeps the list, so a later begin serves
 * the same observers. The end of an activity also drives the setup performance timings before
 * observers hear of it.
 */
#include "companion/setup/finish/BRVInitialSyncMonitor.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/PairingLog.h"
#include "platform/watch/PerformanceMonitor.h"

#include <algorithm>
#include <cstdio>

using namespace vyra;

namespace {

std::string describePointer(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

}

std::shared_ptr<BRVInitialSyncMonitor> BRVInitialSyncMonitor::create()
{
    // The shared_ptr must exist before monitoring begins, because beginMonitoring calls
    // shared_from_this, which cannot work inside the constructor.
    auto monitor = std::shared_ptr<BRVInitialSyncMonitor>(new BRVInitialSyncMonitor());
    monitor->beginMonitoring();
    return monitor;
}

BRVInitialSyncMonitor::~BRVInitialSyncMonitor()
{
    stopMonitoring();
}

void BRVInitialSyncMonitor::beginMonitoring()
{
    // The progress observer doubles as the "already monitoring" flag; stopMonitoring clears it,
    // which allows a restart.
    if (m_progressObserver)
        return;
    m_queue = TaskQueues::global(TaskQueues::Priority::High);
    m_progressObserver = InitialSyncProgressObserver::create(m_queue);
    m_progressObserver->setDelegate(std::static_pointer_cast<InitialSyncProgressObserverDelegate>(
        std::static_pointer_cast<BRVInitialSyncMonitor>(shared_from_this())));
}

void BRVInitialSyncMonitor::stopMonitoring()
{
    m_queue.reset();
    // The delegate is detached before the reference is released, since progressObserver() may have
    // handed out other references that keep the object alive.
    if (m_progressObserver)
        m_progressObserver->setDelegate({});
    m_progressObserver.reset();
}

void BRVInitialSyncMonitor::addObserver(const std::shared_ptr<Observer>& observer)
{
    if (!observer)
        return;
    // The raw address is kept beside the weak pointer as a key for comparing and logging; it is
    // never dereferenced. Adding the same observer twice leaves one entry.
    auto identity = observer.get();
    if (std::none_of(m_observers.begin(), m_observers.end(), [&](auto& e) { return e.identity == identity; }))
        m_observers.push_back({ observer, identity });
    PAIRING_LOG_WARNING("########### Monitor Added Observer: %s", describePointer(identity).c_str());
}

void BRVInitialSyncMonitor::removeObserver(const Observer* observer)
{
    // Matching by address needs no lock on the weak pointer, so an entry can be removed even when
    // its observer has already expired.
    std::erase_if(m_observers, [&](auto& e) { return e.identity == observer; });
    PAIRING_LOG_WARNING("########### Monitor Removed Observer: %s", describePointer(observer).c_str());
}

void BRVInitialSyncMonitor::removeAllObservers()
{
    m_observers.clear();
    PAIRING_LOG_WARNING("########### Monitor Removed All Observers");
}

std::vector<std::shared_ptr<BRVInitialSyncMonitor::Observer>> BRVInitialSyncMonitor::observers() const
{
    std::vector<std::shared_ptr<Observer>> live;
    // Expired entries are skipped but stay in m_observers. The strong references returned keep
    // each observer alive while the caller uses the list.
    for (auto& entry : m_observers)
        if (auto observer = entry.observer.lock())
            live.push_back(std::move(observer));
    return live;
}

std::string BRVInitialSyncMonitor::describeObservers() const
{
    std::string text = "(";
    // The opening bracket gives a size of 1, so the first entry gets no comma: two entries read
    // "(p1, p2)". Expired entries are listed too.
    for (auto& entry : m_observers)
        text += (text.size() > 1 ? ", " : "") + describePointer(entry.identity);
    return text + ")";
}

void BRVInitialSyncMonitor::forward(InitialSyncProgressObserver&, std::function<void(BRVInitialSyncMonitor&)> onMain)
{
    // The monitor stays alive until the callback has been delivered.
    auto self = std::static_pointer_cast<BRVInitialSyncMonitor>(shared_from_this());
    TaskQueues::main()->async([self, onMain = std::move(onMain)] { onMain(*self); });
}

void BRVInitialSyncMonitor::notify(std::function<void(Observer&)> call)
{
    PAIRING_LOG_WARNING("########### Notify: %s", describeObservers().c_str());
    // A copy: members may add or remove observers while they are called.
    for (auto& observer : observers())
        call(*observer);
}

void BRVInitialSyncMonitor::progressObserverDidChangeState(InitialSyncProgressObserver& observer)
{
    // A strong reference is captured because the callback's reference parameter may not outlive
    // the hop to the main queue. The state is read there, at delivery, so it can be newer than the
    // change that triggered the call.
    auto platformObserver = std::static_pointer_cast<InitialSyncProgressObserver>(observer.shared_from_this());
    forward(observer, [platformObserver](BRVInitialSyncMonitor& monitor) {
        PAIRING_LOG_WARNING("########### Monitor DidChangeState (%s ---> %d)",
            describePointer(platformObserver.get()).c_str(), platformObserver->state());
        monitor.notify([&](Observer& o) { o.progressObserverDidChangeState(*platformObserver); });
    });
}

void BRVInitialSyncMonitor::progressObserverDidChangeProgress(InitialSyncProgressObserver& observer)
{
    auto platformObserver = std::static_pointer_cast<InitialSyncProgressObserver>(observer.shared_from_this());
    forward(observer, [platformObserver](BRVInitialSyncMonitor& monitor) {
        PAIRING_LOG_WARNING("########### Monitor DidChangeProgress (%s ---> %f)",
            describePointer(platformObserver.get()).c_str(), platformObserver->totalProgress());
        monitor.notify([&](Observer& o) { o.progressObserverDidChangeProgress(*platformObserver); });
    });
}

void BRVInitialSyncMonitor::progressObserverDidFinishActivityWithError(
    InitialSyncProgressObserver& observer, const std::string& label, const std::optional<Error>& error)
{
    // The label and error are copied into the closure for the same reason: both arrive as
    // references.
    auto platformObserver = std::static_pointer_cast<InitialSyncProgressObserver>(observer.shared_from_this());
    forward(observer, [platformObserver, label, error](BRVInitialSyncMonitor& monitor) {
        auto current = platformObserver->activityLabel();
        PAIRING_LOG_WARNING("########### Monitor Finished:%s Started:%s (%s)", label.c_str(), current.c_str(),
            describePointer(platformObserver.get()).c_str());
        // Each activity of the sync is timed from the end of the one before it.
        auto& performance = PerformanceMonitor::setupMonitor();
        // With label "A" finished and "B" now current, A is ended, then B begun. An empty label
        // has nothing to end, and an empty current label nothing to begin.
        if (!label.empty())
            performance.endMacroActivity(label, Clock::now());
        if (!current.empty())
            performance.beginMacroActivity(current, Clock::now());
        monitor.notify(
            [&](Observer& o) { o.progressObserverDidFinishActivityWithError(*platformObserver, label, error); });
    });
}
