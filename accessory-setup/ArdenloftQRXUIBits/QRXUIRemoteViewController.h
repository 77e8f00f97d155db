#pragma once

#include "accessory-setup/QRXUIExtensionSource.h"
#include "accessory-setup/QRXUIProtocols.h"

#include "platform/ui/ViewController.h"

#include <memory>
#include <mutex>

namespace qrx {

class QRXWiFiUnconfiguredAccessoryBrowserManager;

// The configuration extension's remote view controller on the app's side: the controller the manager presents
// (the extension's drawn view inside it), the receiver of the extension's reports, which it hands to its parent
// manager, and the holder of the proxy of the extension's commands.
class QRXUIRemoteViewController : public vyra::ViewController, public QRXUIHostProtocol {
public:
    static constexpr const char* serviceViewControllerInterface() { return "QRXUIServiceProtocol"; }
    static constexpr const char* exportedInterface() { return "QRXUIHostProtocol"; }

    std::string className() const override { return "QRXUIRemoteViewController"; }

    std::shared_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> parent() const;
    void setParent(std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> parent);
    // The connected remote view: its controller becomes this one's child, its proxy the service proxy.
    void setRemoteView(QRXUIExtension::RemoteView remoteView);
    std::shared_ptr<QRXUIServiceProtocol> serviceViewControllerProxy() const;

    void dismissWithStatus(long status) override;
    void updateState(long state) override;
    void backendDidStartSearchWithError(const vyra::Error& error) override;
    void backendDidStopSearchWithError(const vyra::Error& error) override;
    void backendFoundNewQRXDevicesAndRemovedQRXDevices(const vyra::Array& found, const vyra::Array& removed) override;
    void _signalPresentationComplete() override;
    void wifiDidShutdown() override;

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<QRXWiFiUnconfiguredAccessoryBrowserManager> m_parent;
    std::shared_ptr<QRXUIServiceProtocol> m_service;
};

}
