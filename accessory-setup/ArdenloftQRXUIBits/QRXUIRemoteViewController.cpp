/*
 * Connects the extension's remote view to the manager. The manager hands over the connected view
 * and then itself as parent; from then on commands go out through the stored proxy, and most
 * reports from the extension are passed straight to the parent. The parent is held weakly because
 * the manager owns this controller, so a report that arrives after the manager is gone is dropped.
 * One mutex guards the parent and the proxy, and it is never held while the manager or a view is
 * called.
 */
#include "accessory-setup/ArdenloftQRXUIBits/QRXUIRemoteViewController.h"

#include "accessory-setup/ArdenloftQRXUIBits/QRXWiFiUnconfiguredAccessoryBrowserManager.h"
#include "accessory-setup/QRXConstants.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/View.h"

namespace qrx {

std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> QRXUIRemoteViewController::parent() const
{
    std::lock_guard lock(m_mutex);
    return m_parent.lock();
}

void QRXUIRemoteViewController::setParent(std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> parent)
{
    std::lock_guard lock(m_mutex);
    m_parent = std::move(parent);
}

// The proxy is stored even when no view controller came with it, so commands can work without
// anything drawn. The child is added first, then its view, and didMoveToParentViewController
// closes the sequence, as view controller containment expects.
void QRXUIRemoteViewController::setRemoteView(QRXUIExtension::RemoteView remoteView)
{
    {
        std::lock_guard lock(m_mutex);
        m_service = std::move(remoteView.service);
    }
    if (!remoteView.viewController)
        return;
    addChildViewController(remoteView.viewController);
    remoteView.viewController->view()->setFrame(view()->bounds());
    view()->addSubview(remoteView.viewController->view());
    remoteView.viewController->didMoveToParentViewController(sharedAs<vyra::ViewController>());
}

std::shared_ptr<QRXUIServiceProtocol> QRXUIRemoteViewController::serviceViewControllerProxy() const
{
    std::lock_guard lock(m_mutex);
    return m_service;
}

void QRXUIRemoteViewController::dismissWithStatus(long status)
{
    if (auto manager = parent())
        manager->dismissWithStatus(status);
}

void QRXUIRemoteViewController::updateState(long state)
{
    if (auto manager = parent())
        manager->updateState(state);
}

void QRXUIRemoteViewController::backendDidStartSearchWithError(const vyra::Error&)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, kQRXLogSubsystem, "Manager backendDidStartSearchWithError");
}

void QRXUIRemoteViewController::backendDidStopSearchWithError(const vyra::Error&)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, kQRXLogSubsystem, "Manager backendDidStopSearchWithError");
}

void QRXUIRemoteViewController::backendFoundNewQRXDevicesAndRemovedQRXDevices(
    const vyra::Array& found, const vyra::Array& removed)
{
    auto manager = parent();
    if (!manager)
        return;
    // Only dictionaries can be matched by hardware address, so other entries are skipped: a
    // dictionary followed by a string gives one item. The found array goes on unfiltered, since
    // the manager checks its entries itself.
    std::vector<QRXWiFiUnconfiguredAccessoryBrowserManager::RemovedItem> items;
    for (const auto& item : removed) {
        if (item.isDictionary())
            items.emplace_back(item.dictionary());
    }
    manager->didFindNewUnconfiguredAccessoriesAndRemovedUnconfiguredAccessories(found, items);
}

void QRXUIRemoteViewController::_signalPresentationComplete()
{
    if (auto manager = parent())
        manager->_signalPresentationComplete();
}

void QRXUIRemoteViewController::wifiDidShutdown()
{
    if (auto manager = parent())
        manager->wifiDidShutdown();
}

}
