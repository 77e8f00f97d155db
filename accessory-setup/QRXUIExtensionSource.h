#pragma once

#include "accessory-setup/QRXUIProtocols.h"

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <string>

namespace vyra {
class ViewController;
}

namespace qrx {

// One installed configuration interface extension, as the accessory bundle drives it: handlers for the ends of
// its requests and a request that connects a remote view controller. Handlers may run on any queue.
class QRXUIExtension {
public:
    using CompletionHandler = std::function<void(const std::string& request, const vyra::Array& items)>;
    using CancellationHandler = std::function<void(const std::string& request, const vyra::Error& error)>;
    using InterruptionHandler = std::function<void(const std::string& request)>;
    // The remote view's controller (drawn by the extension) and the proxy of the extension's commands.
    struct RemoteView {
        std::shared_ptr<vyra::ViewController> viewController;
        std::shared_ptr<QRXUIServiceProtocol> service;
    };
    using ConnectedHandler = std::function<void(const std::string& request, RemoteView view)>;

    virtual ~QRXUIExtension() = default;
    virtual std::string identifier() const = 0;
    virtual void setRequestCompletionHandler(CompletionHandler handler) = 0;
    virtual void setRequestCancellationHandler(CancellationHandler handler) = 0;
    virtual void setRequestInterruptionHandler(InterruptionHandler handler) = 0;
    // Opens a request with the items; `host` receives the extension's reports for as long as it lives, and
    // `connected` runs on the main queue once the remote view is up. The request's identifier, or why not.
    virtual vyra::Result<std::string> beginRequestWithRemoteView(
        const vyra::Array& items, std::weak_ptr<QRXUIHostProtocol> host, ConnectedHandler connected)
        = 0;
};

// The remote view's own calls: the extension's once its view is up (its host-side interface calls follow).
inline constexpr const char* kRemoteViewInterface = "RemoteViewController";
inline constexpr const char* kDidConnect = "viewServiceDidConnect";
// Each frame the extension draws (a RemoteViewFrame), and the host's taps on it (x, y in the frame).
inline constexpr const char* kDisplayFrame = "displayFrame:";
inline constexpr const char* kTapAtPoint = "tapAtPoint:";

// Where the bundle finds the extension: the platform's extension runtime, unless a test put a stand-in of the
// extension's side in its place (one per process, shared by the bundle and whatever loaded it).
class QRXUIExtensionSource {
public:
    virtual ~QRXUIExtensionSource() = default;
    virtual vyra::Result<std::shared_ptr<QRXUIExtension>> extensionWithIdentifier(const std::string& identifier) = 0;

    static std::shared_ptr<QRXUIExtensionSource> shared();
    // Null puts the platform's runtime back.
    static void setShared(std::shared_ptr<QRXUIExtensionSource> source);
};

}
