/*
 * Finds extension bundles on disk, runs an extension as a child process per request, and carries
 * both ends of the conversation between them. On the host, beginning a request spawns the
 * executable with one end of a socket pair, records the request under the extension's mutex and
 * sends it the items; events from the socket then lead to finishRequest, which closes, reaps and
 * only then tells the caller. In the child, extensionMain adopts the inherited socket, creates the
 * principal class and turns incoming requests into contexts whose answers go back the same way.
 * Both ends share the dictionary encoding and strict decoding defined in between.
 */
#include "platform/runtime/ExtensionRuntime.h"

#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/ServiceIpcConnection.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vyra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSubsystem = "ExtensionRuntime";
constexpr const char* kBundleExtension = ".extension";
// The descriptor the extension process finds its connection on.
constexpr int kChildConnectionFd = 3;
// How long an extension has to end by itself once its request is over.
constexpr int kExitGraceMilliseconds = 2000;

// Keys of the dictionaries that cross the socket. Host and extension must agree on them: decode
// refuses a message whose required key is absent, so changing a string here cuts off extensions
// built with the old one.
constexpr const char* kMessageKey = "ExtensionMessage";
constexpr const char* kRequestKey = "RequestIdentifier";
constexpr const char* kItemsKey = "Items";
constexpr const char* kErrorDomainKey = "ErrorDomain";
constexpr const char* kErrorCodeKey = "ErrorCode";
constexpr const char* kErrorDetailsKey = "ErrorDetails";
constexpr const char* kPayloadKey = "Payload";
constexpr const char* kInterfaceKey = "Interface";
constexpr const char* kSelectorKey = "Selector";
constexpr const char* kArgumentsKey = "Arguments";

// Values stored under kMessageKey, which decode compares to choose the kind; they form part of the
// same agreement as the keys.
constexpr const char* kBeginRequest = "BeginRequest";
constexpr const char* kCompleteRequest = "CompleteRequest";
constexpr const char* kCancelRequest = "CancelRequest";
constexpr const char* kRequestMessage = "RequestMessage";

Error runtimeError(ExtensionRuntime::ErrorCode code, std::string description)
{
    return Error::withDescription(ExtensionRuntime::kErrorDomain, code, std::move(description));
}

// Null when the folder is no bundle or its identifier is empty, since lookups and request
// identifiers are both built on that identifier.
std::shared_ptr<Extension> extensionAt(const fs::path& folder)
{
    auto bundle = ResourceBundle::bundleWithHostPath(folder);
    if (!bundle || bundle->bundleIdentifier().empty())
        return nullptr;
    return std::make_shared<Extension>(bundle->bundleIdentifier(), folder, bundle->infoDictionary());
}

// Reads the folder afresh on each call and makes new Extension objects. Handlers and running
// requests belong to one such object, so looking up the same identifier again gives an object that
// knows nothing of them.
std::vector<std::shared_ptr<Extension>> installedExtensions()
{
    std::vector<fs::path> folders;
    std::error_code error;
    fs::path folder = ContainerPaths::resolve(ExtensionRuntime::kExtensionsFolder);
    // A missing folder sets error and yields an empty list. The increment overwrites whatever
    // is_directory left in error, so an entry that cannot be examined is merely skipped, while a
    // failed increment ends the scan with what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == kBundleExtension && it->is_directory(error))
            folders.push_back(it->path());
    }
    // Directory iteration has no defined order. Sorting makes results repeatable, and decides
    // which folder wins when two bundles carry the same identifier: the first by path.
    std::sort(folders.begin(), folders.end());
    std::vector<std::shared_ptr<Extension>> extensions;
    for (const auto& path : folders) {
        if (auto extension = extensionAt(path))
            extensions.push_back(std::move(extension));
    }
    return extensions;
}

// Waits for the process to end, ending it when it has not done so within the grace period.
void reap(pid_t pid)
{
    // Zero and negative numbers have special meanings to kill and waitpid: -1 would signal every
    // process this one may signal, or wait for any child.
    if (pid <= 0)
        return;
    // A pidfd becomes readable when its process ends, which allows a wait with a time limit that
    // does not yet reap the child. Without one there is no such wait, so the process is killed at
    // once.
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd watch { pidfd, POLLIN, 0 };
        // An interrupted poll starts again with the full grace period: a signal after 1500 ms
        // allows another 2000 ms, 3500 ms together.
        int ready;
        do {
            ready = ::poll(&watch, 1, kExitGraceMilliseconds);
        } while (ready < 0 && errno == EINTR);
        // Zero means the time ran out. The child has not been reaped, so its pid cannot have
        // passed to another process even if it ended just now.
        if (ready == 0)
            ::kill(pid, SIGKILL);
        ::close(pidfd);
    } else {
        ::kill(pid, SIGKILL);
    }
    int status;
    // Collects the child so that it does not stay behind as a zombie; from here on the kernel may
    // reuse the pid. The exit status is not looked at, because the outcome comes from the
    // messages.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

}

Result<std::shared_ptr<Extension>> ExtensionRuntime::extensionWithIdentifier(const std::string& identifier)
{
    for (auto& extension : installedExtensions()) {
        if (extension->identifier() == identifier)
            return extension;
    }
    return runtimeError(kErrorNoExtension, "no extension \"" + identifier + "\"");
}

std::vector<std::shared_ptr<Extension>> ExtensionRuntime::extensionsForExtensionPoint(const std::string& point)
{
    auto extensions = installedExtensions();
    // An extension without the key counts as having an empty point, so it is found only by asking
    // for the empty string.
    std::erase_if(extensions, [&](const auto& extension) { return extension->extensionPoint() != point; });
    return extensions;
}

// MARK: - Messages

Dictionary ExtensionRuntimeMessage::encode() const
{
    // The request identifier goes into all four kinds, since the receiver uses it to match a
    // message to its request. The other fields are written only for the kind that uses them; a
    // payload set on a CompleteRequest, for example, is not sent.
    Dictionary message { { kRequestKey, Value(request) } };
    switch (kind) {
    case Kind::BeginRequest:
        message[kMessageKey] = Value(kBeginRequest);
        message[kItemsKey] = Value(items);
        break;
    case Kind::CompleteRequest:
        message[kMessageKey] = Value(kCompleteRequest);
        message[kItemsKey] = Value(items);
        break;
    case Kind::CancelRequest:
        message[kMessageKey] = Value(kCancelRequest);
        message[kErrorDomainKey] = Value(error.domain);
        message[kErrorCodeKey] = Value(error.code);
        message[kErrorDetailsKey] = Value(error.details);
        break;
    case Kind::RequestMessage:
        message[kMessageKey] = Value(kRequestMessage);
        message[kPayloadKey] = Value(payload);
        break;
    }
    return message;
}

// Checks that fields are present and of the right type before reading them, as the dictionary
// comes from another process. What the items or the payload contain is left to the receiver.
Result<ExtensionRuntimeMessage> ExtensionRuntimeMessage::decode(const Dictionary& message)
{
    auto refuse = [](const char* why) {
        return Error::withDescription(kPlatformErrorDomain, kErrorParse, std::string("extension message: ") + why);
    };
    auto field = [&](const char* key) -> const Value* {
        auto found = message.find(key);
        return found == message.end() ? nullptr : &found->second;
    };
    const Value* kind = field(kMessageKey);
    const Value* request = field(kRequestKey);
    if (!kind || !kind->isString() || !request || !request->isString())
        return refuse("no kind or request");
    ExtensionRuntimeMessage decoded;
    decoded.request = request->string();
    const std::string& name = kind->string();
    if (name == kBeginRequest || name == kCompleteRequest) {
        const Value* items = field(kItemsKey);
        // An empty array is a valid list of items; a missing key is not.
        if (!items || !items->isArray())
            return refuse("no items");
        decoded.kind = name == kBeginRequest ? Kind::BeginRequest : Kind::CompleteRequest;
        decoded.items = items->array();
        return decoded;
    }
    if (name == kCancelRequest) {
        const Value* domain = field(kErrorDomainKey);
        const Value* code = field(kErrorCodeKey);
        const Value* details = field(kErrorDetailsKey);
        // Details are optional but must be a dictionary when present. Domain "X" with code 3 and
        // no details decodes to that error with an empty dictionary, whereas details given as a
        // string refuse the whole message.
        if (!domain || !domain->isString() || !code || !code->isInteger() || (details && !details->isDictionary()))
            return refuse("no error");
        decoded.kind = Kind::CancelRequest;
        decoded.error = Error(domain->string(), code->toInteger(), details ? details->dictionary() : Dictionary {});
        return decoded;
    }
    if (name == kRequestMessage) {
        const Value* payload = field(kPayloadKey);
        if (!payload || !payload->isDictionary())
            return refuse("no payload");
        decoded.kind = Kind::RequestMessage;
        decoded.payload = payload->dictionary();
        return decoded;
    }
    return refuse("unknown kind");
}

Dictionary ExtensionRemoteCall::encode() const
{
    return Dictionary { { kInterfaceKey, Value(interface) }, { kSelectorKey, Value(selector) },
        { kArgumentsKey, Value(arguments) } };
}

Result<ExtensionRemoteCall> ExtensionRemoteCall::decode(const Dictionary& payload)
{
    // Gives null both for a missing field and for one that is not a string, so the test below
    // covers the two cases at once.
    auto text = [&](const char* key) -> const Value* {
        auto found = payload.find(key);
        return found == payload.end() || !found->second.isString() ? nullptr : &found->second;
    };
    auto arguments = payload.find(kArgumentsKey);
    const Value* interface = text(kInterfaceKey);
    const Value* selector = text(kSelectorKey);
    if (!interface || !selector || arguments == payload.end() || !arguments->second.isArray())
        return Error::withDescription(
            kPlatformErrorDomain, kErrorParse, "remote call: no interface, method or arguments");
    return ExtensionRemoteCall { interface->string(), selector->string(), arguments->second.array() };
}

// MARK: - Host side

struct Extension::Request {
    // Key of this request in m_requests, and the identifier that its messages must carry.
    std::string identifier;
    // Stays set while the process is being ended and becomes -1 once it has been reaped.
    pid_t pid = -1;
    std::shared_ptr<ServiceIpcConnection> connection;
    // Changes to true once, under m_mutex, and never back. Whoever sets it owns the ending of the
    // request; later attempts do nothing.
    bool finished = false;
};

Extension::Extension(std::string identifier, fs::path bundlePath, Dictionary info)
    : m_identifier(std::move(identifier))
    , m_bundlePath(std::move(bundlePath))
    , m_info(std::move(info))
{
}

Extension::~Extension() = default;

std::string Extension::extensionPoint() const
{
    auto found = m_info.find(ExtensionRuntime::kExtensionPointKey);
    return found == m_info.end() ? std::string() : found->second.toString();
}

// This handler and the three below belong to the extension, not to one request. They are looked up
// at the moment of delivery, so a replacement also applies to requests already running.
void Extension::setRequestCompletionHandler(CompletionHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_completion = std::move(handler);
}

void Extension::setRequestCancellationHandler(CancellationHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_cancellation = std::move(handler);
}

void Extension::setRequestInterruptionHandler(InterruptionHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_interruption = std::move(handler);
}

void Extension::setRequestMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_message = std::move(handler);
}

Status Extension::sendMessageForRequest(const std::string& request, const Dictionary& payload)
{
    // The copy keeps the connection alive after the lock is released, even if the request ends and
    // is erased meanwhile, and lets the send run without holding the mutex.
    std::shared_ptr<ServiceIpcConnection> connection;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_requests.find(request);
        if (found == m_requests.end() || found->second->finished)
            return runtimeError(ExtensionRuntime::kErrorInterrupted, "no running request " + request);
        connection = found->second->connection;
    }
    ExtensionRuntimeMessage message { ExtensionRuntimeMessage::Kind::RequestMessage, request, {}, {}, payload };
    auto sent = connection->send(ServiceIpcMessage(message.encode()));
    if (!sent.ok())
        return sent.error();
    return Status::success();
}

// Failures up to the spawn are returned as errors and leave no request behind. After that the
// identifier is returned even if the first send fails, and the outcome comes through a handler. A
// handler runs on another queue and can therefore be called before the caller has stored the
// identifier.
Result<std::string> Extension::beginExtensionRequestWithInputItems(const Array& items)
{
    // The name must stay a direct child of the bundle folder, so "../tool" is refused for its
    // slash. An empty name or ".." gets past this test but leads to a directory, which the
    // regular-file test below turns away.
    auto executableName = m_info.find(ResourceBundle::kExecutableKey);
    if (executableName == m_info.end() || !executableName->second.isString()
        || executableName->second.string().find('/') != std::string::npos)
        return runtimeError(ExtensionRuntime::kErrorLaunchFailed, "extension " + m_identifier + " has no executable");
    fs::path executable = m_bundlePath / executableName->second.string();
    std::error_code error;
    if (!fs::is_regular_file(executable, error))
        return runtimeError(ExtensionRuntime::kErrorLaunchFailed, "no executable at " + executable.string());

    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries. Close-on-exec keeps both ends out of other programs
    // started meanwhile; a stray copy of the child's end there would hide the extension's death
    // from the host.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return runtimeError(ExtensionRuntime::kErrorLaunchFailed, std::string("socketpair: ") + std::strerror(errno));
    FileDescriptor hostEnd(ends[0]);
    FileDescriptor childEnd(ends[1]);
    // dup2 onto itself would keep close-on-exec set, so the child's end never sits on its target already.
    if (childEnd.get() == kChildConnectionFd)
        childEnd = FileDescriptor(::fcntl(kChildConnectionFd, F_DUPFD_CLOEXEC, kChildConnectionFd + 1));

    std::string root = "VYRA_ROOT=" + ContainerPaths::root().string();
    std::vector<std::string> environment;
    // Copies the host's environment except for its own VYRA_ROOT, so that the child sees exactly
    // one. The 10 characters compared include the equals sign, so a variable named VYRA_ROOT_X is
    // kept.
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "VYRA_ROOT=", 10) != 0)
            environment.emplace_back(*entry);
    }
    environment.push_back(root);
    // Pointers are taken only when the vector has its final size, because growing it would move
    // the strings and leave earlier pointers dangling.
    std::vector<char*> environmentPointers;
    for (auto& entry : environment)
        environmentPointers.push_back(entry.data());
    environmentPointers.push_back(nullptr);

    std::string program = executable.string();
    std::string argument = ExtensionRuntime::kConnectionArgument;
    std::string descriptor = std::to_string(kChildConnectionFd);
    // The strings above must outlive the spawn call. The child receives the argument name followed
    // by "3", the pair that extensionMain looks for.
    char* arguments[] = { program.data(), argument.data(), descriptor.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the new descriptor, so 3 survives the exec while the originals
    // close. If the host's end happens to be number 3, it is replaced in the child only.
    posix_spawn_file_actions_adddup2(&actions, childEnd.get(), kChildConnectionFd);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The host must give up its copy of the child's end, or the socket would stay open after the
    // extension has gone and no interruption would be noticed.
    childEnd = FileDescriptor();
    // posix_spawn returns the error number rather than setting errno.
    if (spawned != 0)
        return runtimeError(
            ExtensionRuntime::kErrorLaunchFailed, "cannot start " + program + ": " + std::strerror(spawned));

    auto request = std::make_shared<Request>();
    request->pid = pid;
    request->connection = ServiceIpcConnection::adoptSocket(hostEnd.release());
    {
        std::lock_guard lock(m_mutex);
        // Extension "a.b" hands out "a.b#1", then "a.b#2". The counter belongs to this object, so
        // identifiers are unique per Extension object, not across two objects for one bundle.
        request->identifier = m_identifier + "#" + std::to_string(m_nextRequest++);
        m_requests[request->identifier] = request;
    }
    // Created on first use and shared by all extensions in the process. Since it is serial, a slow
    // handler, or the wait for a process to end, holds back events of other requests too.
    static TaskQueuePtr queue = TaskQueues::createSerial("com.vyra.extension-runtime");
    request->connection->setTargetQueue(queue);
    // The handler holds the extension strongly, so it lives on while a request runs even if the
    // caller drops it; erasing the request breaks that cycle. The request is held weakly because
    // it owns the connection that owns this handler. Taking self requires that a shared_ptr
    // already owns the extension.
    auto self = shared_from_this();
    std::weak_ptr<Request> weakRequest = request;
    request->connection->setEventHandler([self, weakRequest](const ServiceIpcEvent& event) {
        auto request = weakRequest.lock();
        if (!request)
            return;
        if (event.type == ServiceIpcEvent::Type::Message) {
            auto message = ExtensionRuntimeMessage::decode(event.message.values());
            // A malformed message, one for another request or a BeginRequest coming back is logged
            // and dropped; the request itself carries on.
            if (!message.ok() || message->request != request->identifier
                || message->kind == ExtensionRuntimeMessage::Kind::BeginRequest) {
                SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "extension %s sent no answer: %s",
                    self->m_identifier.c_str(), event.message.description().c_str());
                return;
            }
            if (message->kind == ExtensionRuntimeMessage::Kind::RequestMessage) {
                // Handlers are copied under the lock and called after it is released. The mutex is
                // not recursive, so a handler that calls sendMessageForRequest or a setter would
                // otherwise deadlock.
                MessageHandler handler;
                {
                    std::lock_guard lock(self->m_mutex);
                    if (request->finished)
                        return;
                    handler = self->m_message;
                }
                if (handler)
                    handler(request->identifier, message->payload);
                return;
            }
            if (message->kind == ExtensionRuntimeMessage::Kind::CompleteRequest) {
                self->finishRequest(request, [self, request, items = message->items] {
                    CompletionHandler handler;
                    {
                        std::lock_guard lock(self->m_mutex);
                        handler = self->m_completion;
                    }
                    if (handler)
                        handler(request->identifier, items);
                });
            } else {
                self->finishRequest(request, [self, request, error = message->error] {
                    CancellationHandler handler;
                    {
                        std::lock_guard lock(self->m_mutex);
                        handler = self->m_cancellation;
                    }
                    if (handler)
                        handler(request->identifier, error);
                });
            }
            return;
        }
        if (event.type != ServiceIpcEvent::Type::Error)
            return;
        // Also reached when the connection reports an error after a normal ending; finished is set
        // by then, so no second handler runs.
        self->finishRequest(request, [self, request] {
            InterruptionHandler handler;
            {
                std::lock_guard lock(self->m_mutex);
                handler = self->m_interruption;
            }
            if (handler)
                handler(request->identifier);
        });
    });
    // Started only after the queue and the event handler are in place, so that no early event goes
    // unhandled.
    request->connection->start();
    ExtensionRuntimeMessage begin { ExtensionRuntimeMessage::Kind::BeginRequest, request->identifier, items, {} };
    if (auto sent = request->connection->send(ServiceIpcMessage(begin.encode())); !sent.ok())
        // The process went before it could be asked; the interruption handler tells the caller.
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "cannot ask extension %s: %s", m_identifier.c_str(),
            sent.error().description().c_str());
    return request->identifier;
}

// Ends a request once, whichever of completion, cancellation or interruption comes first. The
// order matters: mark it finished, close the connection, reap the process, forget the request,
// then deliver, so the handler finds the process gone and may begin a new request.
void Extension::finishRequest(const std::shared_ptr<Request>& request, std::function<void()> deliver)
{
    pid_t pid;
    {
        std::lock_guard lock(m_mutex);
        if (request->finished)
            return;
        request->finished = true;
        pid = request->pid;
    }
    // Closing the connection tells the extension to end; what it has not ended by then is ended here.
    request->connection->cancel();
    // Runs without the mutex because it can take the whole grace period; other threads can still
    // query or begin requests meanwhile.
    reap(pid);
    {
        std::lock_guard lock(m_mutex);
        request->pid = -1;
        m_requests.erase(request->identifier);
    }
    deliver();
}

pid_t Extension::pidForRequestIdentifier(const std::string& request) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_requests.find(request);
    return found == m_requests.end() ? -1 : found->second->pid;
}

// Only kills the process. The closing socket then reports the error that leads to finishRequest,
// so nothing is delivered from here; an unknown or finished request is ignored.
void Extension::cancelExtensionRequestWithIdentifier(const std::string& request)
{
    // Held across the kill: finishRequest must take the same mutex to set finished before it
    // reaps, so the pid cannot be released between the test and the signal.
    std::lock_guard lock(m_mutex);
    auto found = m_requests.find(request);
    // Not reaped yet, so the pid is still this process's.
    if (found != m_requests.end() && found->second->pid > 0 && !found->second->finished)
        ::kill(found->second->pid, SIGKILL);
}

// MARK: - Extension side

ExtensionRequestHandler::~ExtensionRequestHandler() = default;

ExtensionContext::ExtensionContext(std::string identifier, Array inputItems, Reply reply)
    : m_identifier(std::move(identifier))
    , m_inputItems(std::move(inputItems))
    , m_reply(std::move(reply))
{
}

void ExtensionContext::completeRequestReturningItems(const Array& items)
{
    // Shares its flag with cancelRequestWithError, so completing and then cancelling sends only
    // the completion, also when two threads answer at once.
    std::call_once(m_answered, [&] {
        m_reply(ExtensionRuntimeMessage { ExtensionRuntimeMessage::Kind::CompleteRequest, m_identifier, items,
            {} }.encode());
    });
}

void ExtensionContext::cancelRequestWithError(const Error& error)
{
    std::call_once(m_answered, [&] {
        m_reply(
            ExtensionRuntimeMessage { ExtensionRuntimeMessage::Kind::CancelRequest, m_identifier, {}, error }.encode());
    });
}

void ExtensionContext::sendMessage(const Dictionary& payload)
{
    // Not bound to the answered flag, so it can still send after the answer; the host drops
    // messages for a finished request.
    m_reply(ExtensionRuntimeMessage { ExtensionRuntimeMessage::Kind::RequestMessage, m_identifier, {}, {}, payload }
                .encode());
}

void ExtensionContext::setMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_messageHandler = std::move(handler);
}

void ExtensionContext::deliverMessage(const Dictionary& payload)
{
    MessageHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_messageHandler;
    }
    // Without a handler the message is lost, not kept for later, so an extension should set one
    // before it expects messages.
    if (handler)
        handler(payload);
}

int ExtensionRuntime::extensionMain(int argc, char** argv)
{
    int fd = -1;
    // The bound guarantees that a value follows the name: with three arguments only i = 1 is
    // tried, and argv[2] is "3". If the name occurs twice, the last one counts.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], kConnectionArgument) == 0)
            fd = std::atoi(argv[i + 1]);
    }
    if (fd < 0) {
        SystemConsoleLog::log(LogLevel::Error, kLogSubsystem, "extension started without a connection");
        return 1;
    }
    // Only this process's copy: nothing the extension starts inherits the connection.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    auto connection = ServiceIpcConnection::adoptSocket(fd);

    std::error_code error;
    // The link gives the real path of the running program whatever the working directory or
    // argv[0]. The host starts the executable directly inside the bundle folder, so the parent is
    // the bundle.
    fs::path folder = fs::read_symlink("/proc/self/exe", error).parent_path();
    auto bundle = error ? nullptr : ResourceBundle::bundleWithHostPath(folder);
    if (!bundle) {
        SystemConsoleLog::log(LogLevel::Error, kLogSubsystem, "extension outside its bundle");
        return 1;
    }
    // Set before the principal class is created, so its constructor can already rely on the main
    // bundle.
    ResourceBundle::setMainBundle(bundle);
    // Searches the program and its loaded libraries for the factory. Only dynamically exported
    // symbols are found, so the executable must export this one.
    auto entry = reinterpret_cast<BundleEntryPoint>(::dlsym(RTLD_DEFAULT, kBundleEntryPointSymbol));
    auto object = entry ? entry()->create(bundle->principalClassName()) : nullptr;
    // Casting null gives null, so the one test below covers a missing entry point, an unknown
    // class and a class that is not a request handler.
    auto handler = std::dynamic_pointer_cast<ExtensionRequestHandler>(object);
    if (!handler) {
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "extension %s has no principal class %s",
            bundle->bundleIdentifier().c_str(), bundle->principalClassName().c_str());
        return 1;
    }

    // Weak because the connection owns the event handler, and through it the contexts and their
    // reply functions; a strong reference would keep the connection alive forever.
    std::weak_ptr<ServiceIpcConnection> weakConnection = connection;
    // Contexts by request identifier, used to route later messages. Nothing here removes an entry,
    // so a context remains after its answer until the event handler goes.
    auto contexts = std::make_shared<std::map<std::string, std::shared_ptr<ExtensionContext>>>();
    connection->setEventHandler([handler, weakConnection, contexts](const ServiceIpcEvent& event) {
        if (event.type == ServiceIpcEvent::Type::Error) {
            // The normal way out: the host closes the connection when a request is over, the loop
            // stops and the process returns 0, ideally within the host's grace period.
            RunLoop::main().stop();
            return;
        }
        if (event.type != ServiceIpcEvent::Type::Message)
            return;
        auto message = ExtensionRuntimeMessage::decode(event.message.values());
        if (message.ok() && message->kind == ExtensionRuntimeMessage::Kind::RequestMessage) {
            // A message for a request that was never begun here is dropped without a log entry.
            if (auto found = contexts->find(message->request); found != contexts->end())
                found->second->deliverMessage(message->payload);
            return;
        }
        if (!message.ok() || message->kind != ExtensionRuntimeMessage::Kind::BeginRequest) {
            SystemConsoleLog::logf(
                LogLevel::Warning, kLogSubsystem, "not a request: %s", event.message.description().c_str());
            return;
        }
        // The context is entered in the map before the handler sees it, so messages can be routed
        // even if the handler keeps no reference. An answer given after the connection has gone is
        // silently discarded.
        auto context = std::make_shared<ExtensionContext>(
            message->request, message->items, [weakConnection](const Dictionary& reply) {
                auto connection = weakConnection.lock();
                if (!connection)
                    return;
                if (auto sent = connection->send(ServiceIpcMessage(reply)); !sent.ok())
                    SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "cannot answer the host: %s",
                        sent.error().description().c_str());
            });
        (*contexts)[context->requestIdentifier()] = context;
        handler->beginRequestWithExtensionContext(context);
    });
    connection->start();
    RunLoop::main().run();
    return 0;
}

}
