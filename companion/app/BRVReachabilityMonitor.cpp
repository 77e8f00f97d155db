/*
 * Tracks the reachability of one reference host and republishes it as two atomic flags plus an
 * in-process event. startMonitoring subscribes and seeds the flags; from then on the observer
 * callback feeds _reachabilityChanged, which updates both flags before it posts, so listeners read
 * the new state. stopMonitoring ends the feed but leaves the last flags in place.
 */
#include "companion/app/BRVReachabilityMonitor.h"

#include "platform/net/HostReachability.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/PairingLog.h"

#include <cstring>
#include <mutex>

using namespace vyra;

std::shared_ptr<BRVReachabilityMonitor> BRVReachabilityMonitor::sharedMonitor()
{
    static std::once_flag once;
    static std::shared_ptr<BRVReachabilityMonitor> monitor;
    std::call_once(once, [] { monitor = std::make_shared<BRVReachabilityMonitor>(); });
    return monitor;
}

void BRVReachabilityMonitor::startMonitoring()
{
    auto& reachability = HostReachability::shared();
    // A token of 0 means not observing, so a repeated call refreshes the flags below without
    // adding a second observer.
    if (m_token == 0) {
        // The weak reference keeps the registered callback from holding the monitor alive.
        std::weak_ptr<BRVReachabilityMonitor> weakSelf
            = std::static_pointer_cast<BRVReachabilityMonitor>(shared_from_this());
        m_token = reachability.addObserver(kReferenceHostName, [weakSelf](const Dictionary& details) {
            if (auto self = weakSelf.lock())
                self->_reachabilityChanged(details);
        });
    }
    auto flags = reachability.flagsForHost(kReferenceHostName);
    if (!flags)
        return;
    m_isConnectedOverWifi = (*flags & HostReachability::kFlagIsCellular) == 0;
    m_isNetworkReachable = (*flags & HostReachability::kFlagReachable) != 0;
    PAIRING_LOG_WARNING("########### Reachability Monitor: Network reachability at startup: %d isWifi: %d",
        m_isNetworkReachable.load(), m_isConnectedOverWifi.load());
}

void BRVReachabilityMonitor::stopMonitoring()
{
    if (m_token == 0)
        return;
    HostReachability::shared().removeObserver(m_token);
    m_token = 0;
}

void BRVReachabilityMonitor::_reachabilityChanged(const Dictionary& details)
{
    auto reachable = details.find(HostReachability::kReachableKey);
    m_isNetworkReachable = reachable != details.end() && reachable->second.toBool();
    uint32_t raw = 0;
    // Missing or short flag data leaves raw at 0, which has no cellular bit and so counts as
    // Wi-Fi.
    if (auto flags = details.find(HostReachability::kFlagsKey);
        flags != details.end() && flags->second.isData() && flags->second.data().size() >= sizeof raw)
        std::memcpy(&raw, flags->second.data().data(), sizeof raw);
    m_isConnectedOverWifi = (raw & HostReachability::kFlagIsCellular) == 0;
    EventCenter::defaultCenter().post(kBRVReachabilityMonitorChangedNotification);
}
