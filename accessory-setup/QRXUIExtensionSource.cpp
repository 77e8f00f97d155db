/*
 * Connects the bundle to the platform's extension runtime by turning method calls into messages on
 * a request and back. Commands go out through RemoteService, one encoded call each. Incoming
 * payloads reach RuntimeExtension::receive, which looks up the request's view, decodes the call
 * and either connects the view, shows a frame or passes a report to the host. A view must be
 * registered under its request before its messages can be handled, and a mutex guards that map.
 * The shared source creates these wrappers and can be replaced for the whole process.
 */
#include "accessory-setup/QRXUIExtensionSource.h"

#include "accessory-setup/QRXConstants.h"

#include "platform/runtime/ExtensionRuntime.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/RemoteViewController.h"

#include <map>
#include <mutex>

namespace qrx {

namespace {

using vyra::Array;
using vyra::Dictionary;
using vyra::ExtensionRemoteCall;
using vyra::Value;

// The two names tell the directions apart: the first marks each command sent out, and a report to
// the host is taken only if it carries the second.
constexpr const char* kServiceInterface = "QRXUIServiceProtocol";
constexpr const char* kHostInterface = "QRXUIHostProtocol";

// The extension's commands as remote calls on its request.
class RemoteService : public QRXUIServiceProtocol {
public:
    RemoteService(std::weak_ptr<vyra::Extension> extension, std::string request)
        : m_extension(std::move(extension))
        , m_request(std::move(request))
    {
    }
    void backendStartSearch() override { call("backendStartSearch", {}); }
    void backendStopSearch() override { call("backendStopSearch", {}); }
    void cancelActiveConfiguration() override { call("cancelActiveConfiguration", {}); }
    void backendConfigureBrellingAssistantWithTargetMACAddress(const std::string& macAddress) override
    {
        // The text is what the other side matches, so it includes the trailing colon for its one
        // argument.
        call("backendConfigureBrellingAssistantWithTargetMACAddress:", { Value(macAddress) });
    }

private:
    // Sends without waiting for an answer. The call is dropped silently if the extension is gone,
    // and a failed send is only logged, so callers learn of effects through the host's reports.
    void call(const char* selector, Array arguments)
    {
        auto extension = m_extension.lock();
        if (!extension)
            return;
        auto sent = extension->sendMessageForRequest(
            m_request, ExtensionRemoteCall { kServiceInterface, selector, std::move(arguments) }.encode());
        if (!sent.ok())
            vyra::SystemConsoleLog::logf(vyra::LogLevel::Warning, kQRXLogSubsystem, "QRX UI call %s not sent: %s",
                selector, sent.error().description().c_str());
    }

    // Weak, so holding the command proxy does not keep the extension alive.
    std::weak_ptr<vyra::Extension> m_extension;
    std::string m_request;
};

// An extension of the platform's runtime: its requests run as processes of their own, and the remote view's two
// interfaces travel as remote calls over the request's connection. The extension says when its view is up.
class RuntimeExtension : public QRXUIExtension, public std::enable_shared_from_this<RuntimeExtension> {
public:
    explicit RuntimeExtension(std::shared_ptr<vyra::Extension> extension)
        : m_extension(std::move(extension))
    {
    }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object. It has to run before the first request, or incoming messages have no handler.
    void start()
    {
        std::weak_ptr<RuntimeExtension> weakSelf = shared_from_this();
        // The handler holds this object weakly: the object owns the extension and the extension
        // keeps the handler, so a strong pointer would be a cycle.
        m_extension->setRequestMessageHandler([weakSelf](const std::string& request, const Dictionary& payload) {
            if (auto self = weakSelf.lock())
                self->receive(request, payload);
        });
    }

    std::string identifier() const override { return m_extension->identifier(); }
    void setRequestCompletionHandler(CompletionHandler handler) override
    {
        m_extension->setRequestCompletionHandler(std::move(handler));
    }
    void setRequestCancellationHandler(CancellationHandler handler) override
    {
        m_extension->setRequestCancellationHandler(std::move(handler));
    }
    void setRequestInterruptionHandler(InterruptionHandler handler) override
    {
        m_extension->setRequestInterruptionHandler(std::move(handler));
    }
    vyra::Result<std::string> beginRequestWithRemoteView(
        const Array& items, std::weak_ptr<QRXUIHostProtocol> host, ConnectedHandler connected) override
    {
        // Registered before the process starts, so its first calls find their receiver.
        std::lock_guard lock(m_mutex);
        // The identifier exists only after the request has begun, so the lock covers both steps. A
        // message arriving in between waits in receive() until its view is in the map. On failure
        // nothing is entered and the error is returned.
        auto request = m_extension->beginExtensionRequestWithInputItems(items);
        if (request.ok())
            m_views[*request] = { std::move(host), std::move(connected), nullptr };
        return request;
    }

private:
    // What is kept for one request: the host is held weakly, the connected handler waits for the
    // view to come up, and remote stays null until then.
    struct View {
        std::weak_ptr<QRXUIHostProtocol> host;
        ConnectedHandler connected;
        std::shared_ptr<vyra::RemoteViewController> remote;
    };

    // Copies what it needs under the lock and does the rest after releasing it, so the host may
    // begin another request from within a report without blocking on the same mutex.
    void receive(const std::string& request, const Dictionary& payload)
    {
        auto call = ExtensionRemoteCall::decode(payload);
        std::shared_ptr<QRXUIHostProtocol> host;
        ConnectedHandler connected;
        std::shared_ptr<vyra::RemoteViewController> remote;
        {
            std::lock_guard lock(m_mutex);
            auto found = m_views.find(request);
            // A message for a request that is not in the map is ignored without a log line.
            if (found == m_views.end())
                return;
            host = found->second.host.lock();
            if (call.ok() && call->interface == kRemoteViewInterface && call->selector == kDidConnect) {
                connected = std::move(found->second.connected);
                // Created under the lock and not in the main queue task below, so a frame that
                // follows right behind the connect call already finds its controller.
                found->second.remote = std::make_shared<vyra::RemoteViewController>();
            }
            remote = found->second.remote;
        }
        // Once the host is gone every call is refused here, frames included, even if it decodes
        // well.
        if (!call.ok() || !host) {
            refuse(payload);
            return;
        }
        if (connected) {
            auto service = std::make_shared<RemoteService>(m_extension, request);
            std::weak_ptr<vyra::Extension> weakExtension = m_extension;
            vyra::TaskQueues::main()->async([connected, request, service, remote, weakExtension] {
                // Set before the connected handler runs, so the view already passes taps on when
                // its receiver gets it. A tap at (10, 20) goes out as the two arguments 10 and 20.
                // The extension is held weakly, so the view does not keep it alive.
                remote->remoteView()->setTapHandler([weakExtension, request](vyra::Point point) {
                    if (auto extension = weakExtension.lock())
                        (void)extension->sendMessageForRequest(request,
                            ExtensionRemoteCall {
                                kRemoteViewInterface, kTapAtPoint, { Value(point.x), Value(point.y) } }
                                .encode());
                });
                connected(request, { remote, service });
            });
            return;
        }
        // A frame that comes before the connect call has no controller yet. It skips this branch
        // and is refused at the end, as its interface is not the host's.
        if (call->interface == kRemoteViewInterface && call->selector == kDisplayFrame && remote) {
            // A wrong number or type of arguments is turned into an error result, so one check
            // below covers it together with a frame that fails to decode.
            auto frame = call->arguments.size() == 1 && call->arguments[0].isDictionary()
                ? vyra::RemoteViewFrame::decode(call->arguments[0].dictionary())
                : vyra::Result<vyra::RemoteViewFrame>(vyra::Error::withDescription("QRX", 1, "no frame"));
            if (!frame.ok()) {
                refuse(payload);
                return;
            }
            // The view is touched only on the main queue, and the frame is moved into the task to
            // avoid copying its picture.
            vyra::TaskQueues::main()->async(
                [remote, frame = std::move(*frame)] { remote->remoteView()->displayFrame(frame); });
            return;
        }
        // dispatch() runs only if the interface matches. The host is called right here, on the
        // queue that delivered the message, unlike the connect and frame steps, which move to the
        // main queue.
        if (call->interface != kHostInterface || !dispatch(*host, *call))
            refuse(payload);
    }

    // The extension is another process: a call is taken only with the arguments its method has.
    static bool dispatch(QRXUIHostProtocol& host, const ExtensionRemoteCall& call)
    {
        const Array& arguments = call.arguments;
        auto integerAt = [&](size_t index) { return arguments.size() > index && arguments[index].isInteger(); };
        // Builds the error of a search report from its first argument, or from an empty value if
        // there is none. Details that are not a dictionary become an empty one.
        auto errorOf = [&]() {
            const Value& value = arguments.empty() ? Value() : arguments.front();
            return vyra::Error(value["domain"].toString(), value["code"].toInteger(),
                value["details"].isDictionary() ? value["details"].dictionary() : Dictionary {});
        };
        const std::string& selector = call.selector;
        // Name, argument count and types must all match. A known name with wrong arguments, such
        // as updateState: with a string, falls through to the last branch and returns false, which
        // makes receive() log it.
        if (selector == "dismissWithStatus:" && arguments.size() == 1 && integerAt(0))
            host.dismissWithStatus(static_cast<long>(arguments[0].toInteger()));
        else if (selector == "updateState:" && arguments.size() == 1 && integerAt(0))
            host.updateState(static_cast<long>(arguments[0].toInteger()));
        else if (selector == "backendDidStartSearchWithError:" && arguments.size() <= 1)
            host.backendDidStartSearchWithError(errorOf());
        else if (selector == "backendDidStopSearchWithError:" && arguments.size() <= 1)
            host.backendDidStopSearchWithError(errorOf());
        else if (selector == "backendFoundNewQRXDevices:andRemovedQRXDevices:" && arguments.size() == 2
            && arguments[0].isArray() && arguments[1].isArray())
            host.backendFoundNewQRXDevicesAndRemovedQRXDevices(arguments[0].array(), arguments[1].array());
        else if (selector == "_signalPresentationComplete" && arguments.empty())
            host._signalPresentationComplete();
        else if (selector == "wifiDidShutdown" && arguments.empty())
            host.wifiDidShutdown();
        else
            return false;
        return true;
    }

    // Only logs: the request stays open, so one bad message does not end the session.
    void refuse(const Dictionary& payload) const
    {
        // A frame's picture can be large: the start of the message says enough.
        vyra::SystemConsoleLog::logf(vyra::LogLevel::Warning, kQRXLogSubsystem,
            "QRX UI extension %s sent no call: %.200s", identifier().c_str(), Value(payload).description().c_str());
    }

    std::shared_ptr<vyra::Extension> m_extension;
    // Guards m_views.
    std::mutex m_mutex;
    std::map<std::string, View> m_views;
};

class RuntimeSource : public QRXUIExtensionSource {
public:
    vyra::Result<std::shared_ptr<QRXUIExtension>> extensionWithIdentifier(const std::string& identifier) override
    {
        auto extension = vyra::ExtensionRuntime::extensionWithIdentifier(identifier);
        if (!extension.ok())
            return extension.error();
        // Each lookup makes a new wrapper with its own map of views. It is started before it is
        // handed out, so no request can begin without a message handler.
        auto runtimeExtension = std::make_shared<RuntimeExtension>(*extension);
        runtimeExtension->start();
        return std::shared_ptr<QRXUIExtension>(runtimeExtension);
    }
};

// A static inside a function is built at its first use, and only once even with several threads,
// so the order in which files initialise does not matter.
std::mutex& sourceMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the slot itself, so callers must hold sourceMutex() while they use it.
std::shared_ptr<QRXUIExtensionSource>& sourceSlot()
{
    static std::shared_ptr<QRXUIExtensionSource> source;
    return source;
}

}

// Creates the runtime's source only when the slot is empty. The returned pointer keeps a source
// alive for its caller even if another one is set meanwhile.
std::shared_ptr<QRXUIExtensionSource> QRXUIExtensionSource::shared()
{
    std::lock_guard lock(sourceMutex());
    if (!sourceSlot())
        sourceSlot() = std::make_shared<RuntimeSource>();
    return sourceSlot();
}

// A null just empties the slot, and the next shared() call fills it. Extensions already obtained
// from the earlier source are not affected.
void QRXUIExtensionSource::setShared(std::shared_ptr<QRXUIExtensionSource> source)
{
    std::lock_guard lock(sourceMutex());
    sourceSlot() = std::move(source);
}

}
