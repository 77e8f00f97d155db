/*
 * Runs a handler on the main queue once after registration, then at a configured interval and on
 * request from a socket peer. Registration claims the identifier in a process-wide set, opens a
 * listener, reads the launch configuration and queues the check-in; timer, requests and check-in
 * all meet in perform(). Callbacks hold the activity weakly, so dropping the last reference ends
 * it through unregister(). requestRun() is the client side: it sends one command and blocks until
 * the reply or the end of the connection.
 */
#include "platform/runtime/ServiceIpcActivity.h"

#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/ServiceIpc.h"
#include "platform/runtime/ServiceIpcListener.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"

#include <mutex>
#include <set>
#include <unistd.h>

namespace vyra {

namespace {

// The exchange between requestRun() and a registered activity: the request is { "command": "run"
// }, the reply { "done": true } once the handler has returned, or false when nothing ran.
constexpr const char* kCommandKey = "command";
constexpr const char* kRunCommand = "run";
constexpr const char* kDoneKey = "done";

std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

// Identifiers claimed in this process; hold registryLock() for each access.
std::set<std::string>& registered()
{
    static std::set<std::string> identifiers;
    return identifiers;
}

std::filesystem::path defaultLaunchConfiguration()
{
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // Appends to the file name without a separator: /usr/bin/foo becomes
    // /usr/bin/foo.launch.plist.
    executable += ".launch.plist";
    return executable;
}

// Returns an empty dictionary for whatever is absent or of the wrong type, so registration goes on
// without a schedule. A missing file is normal and silent; one that exists but can't be used is
// logged.
Dictionary configurationEntry(const std::filesystem::path& path, const std::string& identifier)
{
    if (path.empty() || !std::filesystem::exists(path))
        return {};
    auto value = PropertyListCodec::readFile(path);
    if (!value.ok() || !value->isDictionary()) {
        SystemConsoleLog::log(
            LogLevel::Error, "activity", "launch configuration " + path.string() + " is no property list dictionary");
        return {};
    }
    auto activities = value->dictionary().find(ServiceIpcActivity::kActivitiesKey);
    if (activities == value->dictionary().end() || !activities->second.isDictionary())
        return {};
    auto entry = activities->second.dictionary().find(identifier);
    if (entry == activities->second.dictionary().end() || !entry->second.isDictionary())
        return {};
    return entry->second.dictionary();
}

}

// What a registered activity holds open. A null m_service marks the activity as unregistered,
// which perform() and the callbacks test.
struct ServiceIpcActivity::Service {
    ServiceIpcListenerPtr listener;
    std::shared_ptr<Timer> timer;
    // Requesters' connections live until their peer closes them (main queue only).
    std::set<ServiceIpcConnectionPtr> connections;
};

ServiceIpcActivity::ServiceIpcActivity(std::string identifier, Handler handler)
    : m_identifier(std::move(identifier))
    , m_handler(std::move(handler))
{
}

ServiceIpcActivity::~ServiceIpcActivity()
{
    unregister();
}

Result<std::shared_ptr<ServiceIpcActivity>> ServiceIpcActivity::registerActivity(
    std::string identifier, Handler handler, std::filesystem::path launchConfiguration)
{
    std::string serviceName = kServicePrefix + identifier;
    // The empty identifier needs its own test because the bare prefix "activity." is a valid
    // service name. With those 9 characters, a limit of 64 leaves 55 for the identifier.
    if (auto valid = ServiceIpc::validateServiceName(serviceName); !valid.ok() || identifier.empty())
        return Error::withDescription(
            kPlatformErrorDomain, kErrorInvalidArgument, "bad activity identifier \"" + identifier + "\"");
    {
        std::lock_guard guard(registryLock());
        // Test and claim are one step under the lock, so of two threads registering the same
        // identifier only one gets past here.
        if (!registered().insert(identifier).second)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "activity \"" + identifier + "\" is registered already");
    }
    std::shared_ptr<ServiceIpcActivity> activity(new ServiceIpcActivity(identifier, std::move(handler)));
    activity->m_service = std::make_shared<Service>();
    auto listener = ServiceIpcListener::create(serviceName);
    if (!listener.ok()) {
        // Gives the claim back, so that a later attempt with this identifier is not refused.
        std::lock_guard guard(registryLock());
        registered().erase(identifier);
        return listener.error();
    }
    activity->m_service->listener = *listener;
    // The listener belongs to the activity, so a strong reference in its handler would form a
    // cycle and the destructor would never run.
    std::weak_ptr<ServiceIpcActivity> weak = activity;
    (*listener)->setTargetQueue(TaskQueues::main());
    (*listener)->setEventHandler([weak](const ServiceIpcEvent& event) {
        auto owner = weak.lock();
        if (event.type != ServiceIpcEvent::Type::Connection || !event.connection || !owner || !owner->m_service)
            return;
        // This set keeps the connection alive between events; without it the connection's
        // destructor would shut the stream down.
        owner->m_service->connections.insert(event.connection);
        std::weak_ptr<ServiceIpcConnection> weakConnection = event.connection;
        event.connection->setTargetQueue(TaskQueues::main());
        event.connection->setEventHandler([weak, weakConnection](const ServiceIpcEvent& message) {
            auto self = weak.lock();
            auto connection = weakConnection.lock();
            if (!connection)
                return;
            if (message.type == ServiceIpcEvent::Type::Error) {
                // The local strong reference keeps the connection alive while its own handler
                // erases it from the set.
                if (self && self->m_service)
                    self->m_service->connections.erase(connection);
                return;
            }
            if (message.type != ServiceIpcEvent::Type::Message)
                return;
            bool ran = false;
            if (self && message.message[kCommandKey].toString() == kRunCommand) {
                // Runs synchronously, so the reply below leaves only after the handler has
                // returned; the requester's wait relies on this.
                self->perform(State::Run);
                ran = true;
            }
            (void)connection->send(ServiceIpcMessage(Dictionary { { kDoneKey, Value(ran) } }));
        });
        event.connection->start();
    });
    (*listener)->start();

    if (launchConfiguration.empty())
        launchConfiguration = defaultLaunchConfiguration();
    activity->m_criteria = configurationEntry(launchConfiguration, identifier);
    auto interval = activity->m_criteria.find(kIntervalKey);
    // A missing, zero or negative interval creates no timer and leaves m_interval at 0.
    if (interval != activity->m_criteria.end() && interval->second.toReal() > 0) {
        activity->m_interval = interval->second.toReal();
        activity->m_service->timer = Timer::scheduled(
            activity->m_interval, true,
            [weak](Timer&) {
                if (auto self = weak.lock())
                    self->perform(State::Run);
            },
            TaskQueues::main());
    }
    // Queued rather than called, so a caller on the main queue gets the activity back before its
    // handler first runs. If it drops the pointer before then, no check-in happens.
    TaskQueues::main()->async([weak] {
        if (auto self = weak.lock())
            self->perform(State::CheckIn);
    });
    return activity;
}

// Callers hold a strong reference for the call, so the handler may call unregister() or drop its
// own reference and the state can still be reset afterwards.
void ServiceIpcActivity::perform(State state)
{
    if (!m_service || !m_handler)
        return;
    m_state = state;
    m_handler(*this);
    m_state = State::Wait;
}

void ServiceIpcActivity::unregister()
{
    if (!m_service)
        return;
    if (m_service->timer)
        m_service->timer->invalidate();
    if (m_service->listener)
        m_service->listener->cancel();
    for (const auto& connection : m_service->connections)
        connection->cancel();
    // From here perform() does nothing and a second unregister() returns at once. The identifier
    // is freed last, after the listener was cancelled.
    m_service.reset();
    std::lock_guard guard(registryLock());
    registered().erase(m_identifier);
}

Status ServiceIpcActivity::requestRun(std::string_view identifier)
{
    std::string serviceName = kServicePrefix + std::string(identifier);
    auto connection = ServiceIpcConnection::connectToService(serviceName);
    if (!connection.ok())
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "no activity \"" + std::string(identifier) + "\" is registered");
    struct Reply {
        std::mutex lock;
        bool done = false;
        bool ran = false;
        Semaphore ended;
    };
    // Shared with the event handler, which may still be called after this function has returned.
    auto reply = std::make_shared<Reply>();
    (*connection)->setTargetQueue(TaskQueues::createSerial("activity.request"));
    (*connection)->setEventHandler([reply](const ServiceIpcEvent& event) {
        std::lock_guard guard(reply->lock);
        // Only the first event counts: the Invalid event that follows a reply when the connection
        // closes must not turn a successful run into a failure.
        if (reply->done)
            return;
        reply->done = true;
        reply->ran = event.type == ServiceIpcEvent::Type::Message && event.message[kDoneKey].toBool(false);
        reply->ended.signal();
    });
    (*connection)->start();
    auto sent = (*connection)->send(ServiceIpcMessage(Dictionary { { kCommandKey, Value(kRunCommand) } }));
    if (!sent.ok()) {
        (*connection)->cancel();
        return sent;
    }
    // The reply arrives on the connection's own serial queue, so blocking this thread does not
    // hold up its delivery.
    reply->ended.wait();
    (*connection)->cancel();
    std::lock_guard guard(reply->lock);
    if (!reply->ran)
        return Error::withDescription(
            kPlatformErrorDomain, kErrorIO, "activity \"" + std::string(identifier) + "\" ended before its run did");
    return Status::success();
}

}
