#pragma once

#include "accessory-setup/QRXBrowserManagerInterface.h"
#include "accessory-setup/QRXUIExtensionSource.h"
#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vyra {
class ViewController;
}

namespace qrx {

class QRXUIRemoteViewController;

// The process's one session with the configuration interface extension. Commands run in the order given on
// the serial work queue "com.quelm.QRX.workQueue", each only while the gate is open: the gate is closed while no
// session is up and while a configuration interface is being presented; set-up, the extension's presentation
// complete and every dismissal open it. Whatever ends the session (an interruption, a completed or cancelled
// request) ends a running configuration with status 2, purges the browsers' sets, reports state 1 and sets up
// again. Everything is announced on the default event centre, the manager as sender.
//
//   auto manager = QRXWiFiUnconfiguredAccessoryBrowserManager::sharedInstance();  // null: no extension
//   if (manager)
//       manager->startSearchingForUnconfiguredAccessories();
class QRXWiFiUnconfiguredAccessoryBrowserManager : public QRXBrowserManagerInterface {
public:
    // A removed item of a device report: a record, or a device dictionary (every record of its hardware address).
    using RemovedItem = std::variant<QRXAccessoryPtr, vyra::Dictionary>;

    // The process's manager; null (logged) while the extension cannot be found, tried again on the next call.
    static std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> sharedInstance();
    // A manager of its own on the current extension source (tests); null when there is no extension.
    static std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> create();

    QRXWiFiUnconfiguredAccessoryBrowserManager();
    ~QRXWiFiUnconfiguredAccessoryBrowserManager() override;
    std::string className() const override { return "QRXWiFiUnconfiguredAccessoryBrowserManager"; }

    void startSearchingForUnconfiguredAccessories() override;
    void stopSearchingForUnconfiguredAccessories() override;
    void cancelActiveConfiguration();
    void configureAccessoryWithConfigurationUIOnViewController(
        const QRXAccessoryPtr& accessory, const std::shared_ptr<vyra::ViewController>& viewController) override;

    // Reports of the extension, through the remote view controller.
    void didFindNewUnconfiguredAccessoriesAndRemovedUnconfiguredAccessories(
        const vyra::Array& found, const std::vector<RemovedItem>& removed);
    void updateState(long state);
    void purgeAccessoriesSet();
    void dismissWithStatus(long status);
    void _signalPresentationComplete();
    void wifiDidShutdown();

    bool isConfiguring() const { return m_configuring.load(); }
    long currentBrowserState() const { return m_state.load(); }
    std::shared_ptr<QRXUIRemoteViewController> remoteViewController() const;
    std::optional<std::string> currentRequestIdentifier() const;
    QRXAccessoryPtr accessoryBeingConfigured() const;
    // Null until the first device report.
    QRXAccessorySetPtr unconfiguredAccessories() const;
    const vyra::TaskQueuePtr& workQueue() const { return m_workQueue; }

private:
    // Looks up the extension and opens a request unless one is open; false when there is no extension.
    bool setup();
    void setupOnMain();
    void sessionEnded(const std::string& request);
    void sendSearchCommand(long reachedState, void (QRXUIServiceProtocol::*command)());
    std::shared_ptr<QRXUIServiceProtocol> service() const;
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> weakManager();
    void enqueue(std::function<void()> command);
    void pump();
    void setGate(std::optional<bool> sessionUp, std::optional<bool> presenting);
    void debugLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const bool m_debug;
    vyra::TaskQueuePtr m_workQueue;
    std::atomic<bool> m_configuring { false };
    std::atomic<long> m_state { 0 };

    mutable std::mutex m_mutex;
    std::shared_ptr<QRXUIExtension> m_extension;
    std::shared_ptr<QRXUIRemoteViewController> m_remoteViewController;
    std::optional<std::string> m_requestIdentifier;
    std::weak_ptr<vyra::ViewController> m_targetViewController;
    QRXAccessoryPtr m_accessoryBeingConfigured;
    QRXAccessorySetPtr m_accessories;
    QRXAccessorySetPtr m_unconfiguredAccessories;

    // The gate and the commands waiting at it.
    bool m_sessionUp = false;
    bool m_presenting = false;
    std::deque<std::function<void()>> m_commands;
};

}
