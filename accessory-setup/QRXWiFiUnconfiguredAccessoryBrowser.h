#pragma once

#include "accessory-setup/QRXWiFiUnconfiguredAccessory.h"

#include "platform/foundation/Object.h"
#include "platform/foundation/PredicateFilter.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"

#include <memory>
#include <mutex>

namespace vyra {
class ViewController;
}

namespace qrx {

class QRXWiFiUnconfiguredAccessoryBrowser;
using QRXBrowserPtr = std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowser>;

// What a browser tells its delegate, always asynchronously on the browser's delegate queue. Every callback is
// optional.
class QRXWiFiUnconfiguredAccessoryBrowserDelegate {
public:
    virtual ~QRXWiFiUnconfiguredAccessoryBrowserDelegate() = default;
    virtual void accessoryBrowserDidUpdateState(const QRXBrowserPtr&, long /*state*/) { }
    virtual void accessoryBrowserDidFindUnconfiguredAccessories(const QRXBrowserPtr&, const QRXAccessorySetPtr&) { }
    virtual void accessoryBrowserDidRemoveUnconfiguredAccessories(const QRXBrowserPtr&, const QRXAccessorySetPtr&) { }
    virtual void accessoryBrowserDidFinishConfiguringAccessoryWithStatus(
        const QRXBrowserPtr&, const QRXAccessoryPtr&, long /*status*/)
    {
    }
};

// An app's look for unconfigured Wi-Fi accessories. Every browser talks to the one manager of the accessory
// bundle, which it loads at run time from the accessory framework's plug-ins folder; each keeps the records that
// pass its own search predicate. Without the bundle, or while the manager has no extension, commands do nothing.
//
//   auto browser = QRXWiFiUnconfiguredAccessoryBrowser::create(delegate, nullptr);   // delegate on the main queue
//   browser->startSearchingForUnconfiguredAccessoriesMatchingPredicate(nullptr);
//   ... accessoryBrowserDidFindUnconfiguredAccessories(browser, found)
//   browser->configureAccessoryWithConfigurationUIOnViewController(record, screen);
class QRXWiFiUnconfiguredAccessoryBrowser : public vyra::Object {
public:
    // initWithDelegate:queue: (no queue: the main queue).
    static QRXBrowserPtr create(
        std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate, vyra::TaskQueuePtr queue = nullptr);
    ~QRXWiFiUnconfiguredAccessoryBrowser() override;
    std::string className() const override { return "QRXWiFiUnconfiguredAccessoryBrowser"; }

    void startSearchingForUnconfiguredAccessoriesMatchingPredicate(
        std::shared_ptr<const vyra::PredicateFilter> predicate);
    void stopSearchingForUnconfiguredAccessories();
    void configureAccessoryWithConfigurationUIOnViewController(
        const QRXAccessoryPtr& accessory, const std::shared_ptr<vyra::ViewController>& viewController);

    std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate() const;
    void setDelegate(std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate);
    const vyra::TaskQueuePtr& delegateQueue() const { return m_delegateQueue; }
    // A copy of the records the browser knows now.
    QRXAccessorySetPtr unconfiguredAccessories() const;
    std::shared_ptr<const vyra::PredicateFilter> accessorySearchPredicate() const;
    void setAccessorySearchPredicate(std::shared_ptr<const vyra::PredicateFilter> predicate);

    void _handleBrowserDidUpdateState(const vyra::Notification& notification);
    void _handleNewAccessoriesNotification(const vyra::Notification& notification);
    void _handleRemovedAccessoriesNotification(const vyra::Notification& notification);
    void _handlePurgeAccessoriesSetNotification(const vyra::Notification& notification);
    void _handleBrowserFinishedConfiguring(const vyra::Notification& notification);

    // Public for make_shared; create() is the way in.
    QRXWiFiUnconfiguredAccessoryBrowser(
        std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> delegate, vyra::TaskQueuePtr queue);

private:
    void observeManager();
    QRXAccessorySetPtr filtered(const vyra::Notification& notification) const;
    // Hands the call to the delegate queue, with the delegate as it is then (dropped when it is gone).
    void tellDelegate(std::function<void(QRXWiFiUnconfiguredAccessoryBrowserDelegate&, const QRXBrowserPtr&)> call);
    void debugLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    const bool m_debug;
    vyra::TaskQueuePtr m_delegateQueue;
    mutable std::mutex m_mutex;
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserDelegate> m_delegate;
    QRXAccessorySetPtr m_unconfiguredAccessories;
    std::shared_ptr<const vyra::PredicateFilter> m_predicate;
    bool m_observingFinished = false;
};

}
