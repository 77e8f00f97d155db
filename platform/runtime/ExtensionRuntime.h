#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyra {

class ServiceIpcConnection;

// App extensions: bundle folders in kExtensionsFolder whose info names an identifier, an extension point, a
// principal class and an executable. Each request a host begins runs the extension's executable as a process
// of its own (no shell between), connected by a socket that carries ServiceIpc's messages.
//
//   auto extension = ExtensionRuntime::extensionWithIdentifier("com.quelm.Sundrex.MarlWick");
//   (*extension)->setRequestCompletionHandler([](const std::string& request, const Array& items) { ... });
//   auto request = (*extension)->beginExtensionRequestWithInputItems({ Value(Dictionary { ... }) });
//
// The extension's side: its main returns ExtensionRuntime::extensionMain(argc, argv), which makes the principal
// class (an ExtensionRequestHandler) and serves the host's requests until the connection closes.
class ExtensionRuntime {
public:
    // Where extensions are installed (a device path), one "<Name>.extension" folder each.
    static constexpr const char* kExtensionsFolder = "/System/Library/VyraExtensions/";
    static constexpr const char* kExtensionPointKey = "ExtensionPointIdentifier";
    // The installed app whose data container the extension runs in (optional).
    static constexpr const char* kDataContainerKey = "DataContainerIdentifier";

    static constexpr const char* kErrorDomain = "ExtensionRuntime";
    enum ErrorCode : int64_t {
        // No installed extension has the identifier.
        kErrorNoExtension = 1,
        // The process could not be started or connected.
        kErrorLaunchFailed = 2,
        // The extension process ended or the connection broke before the request finished.
        kErrorInterrupted = 3,
        // The host ended the request.
        kErrorCancelled = 4,
    };

    // The extension with the identifier; kErrorNoExtension when none is installed.
    static Result<std::shared_ptr<class Extension>> extensionWithIdentifier(const std::string& identifier);
    // Every installed extension of an extension point, in folder-name order.
    static std::vector<std::shared_ptr<class Extension>> extensionsForExtensionPoint(const std::string& point);

    // The extension process's main: 0 once the host closed the connection, 1 when it cannot serve at all.
    static int extensionMain(int argc, char** argv);
    // The argument that names the connection's descriptor in an extension process.
    static constexpr const char* kConnectionArgument = "--extension-connection";
};

// The host's side of one installed extension. Handlers run on a queue of the extension's own, one at a time;
// each request ends in exactly one of them, after its process is gone.
class Extension : public std::enable_shared_from_this<Extension> {
public:
    using CompletionHandler = std::function<void(const std::string& request, const Array& items)>;
    using CancellationHandler = std::function<void(const std::string& request, const Error& error)>;
    using InterruptionHandler = std::function<void(const std::string& request)>;
    using MessageHandler = std::function<void(const std::string& request, const Dictionary& payload)>;

    Extension(std::string identifier, std::filesystem::path bundlePath, Dictionary info);
    ~Extension();

    const std::string& identifier() const { return m_identifier; }
    const std::filesystem::path& bundlePath() const { return m_bundlePath; }
    const Dictionary& infoDictionary() const { return m_info; }
    std::string extensionPoint() const;

    void setRequestCompletionHandler(CompletionHandler handler);
    // The extension cancelled the request with an error.
    void setRequestCancellationHandler(CancellationHandler handler);
    // The process ended or the connection broke first.
    void setRequestInterruptionHandler(InterruptionHandler handler);
    // What the extension tells the host while a request runs (the calls of a remote interface, say), in order.
    void setRequestMessageHandler(MessageHandler handler);
    // Sends a message to the request's process; an error once the request is over.
    Status sendMessageForRequest(const std::string& request, const Dictionary& payload);

    // Starts a process for the request and hands it the items; the request's identifier.
    Result<std::string> beginExtensionRequestWithInputItems(const Array& items);
    // The process serving a request; -1 once it has ended.
    pid_t pidForRequestIdentifier(const std::string& request) const;
    // Ends the request's process; the request ends in the interruption handler.
    void cancelExtensionRequestWithIdentifier(const std::string& request);

private:
    struct Request;
    void finishRequest(const std::shared_ptr<Request>& request, std::function<void()> deliver);

    std::string m_identifier;
    std::filesystem::path m_bundlePath;
    Dictionary m_info;
    mutable std::mutex m_mutex;
    CompletionHandler m_completion;
    CancellationHandler m_cancellation;
    InterruptionHandler m_interruption;
    MessageHandler m_message;
    std::map<std::string, std::shared_ptr<Request>> m_requests;
    uint64_t m_nextRequest = 1;
};

// The extension's side of one request.
class ExtensionContext {
public:
    using Reply = std::function<void(const Dictionary& message)>;
    using MessageHandler = std::function<void(const Dictionary& payload)>;
    ExtensionContext(std::string identifier, Array inputItems, Reply reply);

    const std::string& requestIdentifier() const { return m_identifier; }
    const Array& inputItems() const { return m_inputItems; }
    // The first answer counts; later ones are ignored.
    void completeRequestReturningItems(const Array& items);
    void cancelRequestWithError(const Error& error);
    // Messages to the host while the request runs, and the host's to this request (on the main run loop).
    void sendMessage(const Dictionary& payload);
    void setMessageHandler(MessageHandler handler);
    void deliverMessage(const Dictionary& payload);

private:
    std::string m_identifier;
    Array m_inputItems;
    Reply m_reply;
    std::once_flag m_answered;
    std::mutex m_mutex;
    MessageHandler m_messageHandler;
};

// What an extension's principal class is.
class ExtensionRequestHandler : public Object {
public:
    ~ExtensionRequestHandler() override;
    virtual void beginRequestWithExtensionContext(const std::shared_ptr<ExtensionContext>& context) = 0;
};

// The messages between host and extension, each a dictionary of values.
struct ExtensionRuntimeMessage {
    enum class Kind { BeginRequest, CompleteRequest, CancelRequest, RequestMessage };
    Kind kind = Kind::BeginRequest;
    std::string request;
    // Input items (begin) or returned items (complete).
    Array items;
    Error error;
    // What one side tells the other during the request (RequestMessage).
    Dictionary payload {};

    Dictionary encode() const;
    // Anything that is not one of the four messages, whole, is refused.
    static Result<ExtensionRuntimeMessage> decode(const Dictionary& message);
};

// A call of a remote interface (a remote view controller's service- or host-side interface) as the payload of a
// request message: the interface's name, the method's keyed name and its arguments.
struct ExtensionRemoteCall {
    std::string interface;
    std::string selector;
    Array arguments;

    Dictionary encode() const;
    // A payload without the three fields, each of its type, is refused; what the arguments mean is the
    // receiver's to check.
    static Result<ExtensionRemoteCall> decode(const Dictionary& payload);
};

}
