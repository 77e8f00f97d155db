#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <memory>

// In-process event posted after every change the network observer reports (no sender, no details), on the
// observer's thread.
inline constexpr const char* kBRVReachabilityMonitorChangedNotification = "BRVReachabilityMonitorChangedNotification";

// Whether the phone can reach the network, and whether over Wi-Fi.
class BRVReachabilityMonitor : public vyra::Object {
public:
    // The host whose reachability stands for the network's.
    static constexpr const char* kReferenceHostName = "www.quelm.com";

    static std::shared_ptr<BRVReachabilityMonitor> sharedMonitor();
    BRVReachabilityMonitor() = default;
    std::string className() const override { return "BRVReachabilityMonitor"; }

    void startMonitoring();
    void stopMonitoring();
    void _reachabilityChanged(const vyra::Dictionary& details);

    bool isNetworkReachable() const { return m_isNetworkReachable; }
    void setIsNetworkReachable(bool value) { m_isNetworkReachable = value; }
    bool isConnectedOverWifi() const { return m_isConnectedOverWifi; }
    void setIsConnectedOverWifi(bool value) { m_isConnectedOverWifi = value; }

private:
    std::atomic<bool> m_isNetworkReachable { false };
    std::atomic<bool> m_isConnectedOverWifi { false };
    int m_token = 0;
};
