/*
 * Binds a Unix sequenced-packet socket under a service name, accepts clients on a detached thread
 * and posts each to the sink as a Connection event. create() does the binding and listening,
 * start() launches the thread, and cancel() shuts the socket down so that the accept loop ends and
 * posts the final Invalid error. The thread shares ownership of State with the listener, so the
 * state outlives whichever of them goes first.
 */
#include "platform/runtime/ServiceIpcListener.h"

#include "platform/runtime/ServiceIpc.h"
#include "platform/runtime/ServiceIpcEventSink.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vyra {

namespace fs = std::filesystem;

struct ServiceIpcListener::State {
    // The socket is closed only when the last owner lets go, so its number cannot be reused for
    // another file while the accepting thread still calls accept4 on it.
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }

    std::string name;
    fs::path directory;
    // Unlinking and changing the mode go through this descriptor, so they act on the directory
    // opened in create() even if its path is renamed later.
    FileDescriptor directoryFd;
    int fd = -1;
    std::shared_ptr<ServiceIpcEventSink> sink = std::make_shared<ServiceIpcEventSink>();
    std::mutex connectionsMutex;
    // Weak, so that being listed does not keep a connection alive; expired entries are swept out
    // at each accept.
    std::vector<std::weak_ptr<ServiceIpcConnection>> connections;

    static void accept(const std::shared_ptr<State>& state)
    {
        for (;;) {
            int client = ::accept4(state->fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                    continue;
                // After cancel() has shut the socket down, accept4 fails with EINVAL and the loop
                // ends here.
                break;
            }
            // A client can be accepted just as cancel() runs, so the flag is read again and such a
            // client is closed instead of announced.
            bool cancelled;
            {
                std::lock_guard lock(state->sink->mutex);
                cancelled = state->sink->cancelled;
            }
            if (cancelled) {
                ::close(client);
                break;
            }
            auto connection = ServiceIpcConnection::adoptSocket(client);
            {
                std::lock_guard lock(state->connectionsMutex);
                std::erase_if(state->connections, [](const auto& weak) { return weak.expired(); });
                state->connections.push_back(connection);
            }
            ServiceIpcEvent event;
            event.type = ServiceIpcEvent::Type::Connection;
            // From here the event carries the strong reference; the list above holds only a weak
            // one.
            event.connection = std::move(connection);
            ServiceIpcEventSink::deliver(state->sink, std::move(event), false);
        }
        // Marked final, so the sink drops the handler whether the loop ended by cancel() or by a
        // failed accept.
        ServiceIpcEventSink::deliverError(state->sink, ServiceIpcEvent::ErrorKind::Invalid, true);
    }
};

Result<std::shared_ptr<ServiceIpcListener>> ServiceIpcListener::create(std::string_view name)
{
    auto valid = ServiceIpc::validateServiceName(name);
    if (!valid.ok())
        return valid.error();
    auto state = std::make_shared<State>();
    state->name = std::string(name);
    fs::path path = ServiceIpc::socketPath(name);
    state->directory = path.parent_path();
    std::error_code ec;
    fs::create_directories(state->directory, ec);
    if (ec)
        return ServiceIpc::socketError("mkdir", ec.value());
    // O_PATH only names the directory and needs no read permission on it, which is enough for the
    // calls made relative to it.
    state->directoryFd = FileDescriptor(::open(state->directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (state->directoryFd.get() < 0)
        return ServiceIpc::socketError("open", errno);
    sockaddr_un address;
    if (!ServiceIpc::socketAddress(state->directory, state->directoryFd.get(), state->name, address))
        return ServiceIpc::socketError("bind", ENAMETOOLONG);

    // A listener that still answers keeps its name.
    {
        // Connecting succeeds only while some process listens on the socket. A file left behind by
        // a dead one refuses, and is unlinked below because bind() fails on a name that exists.
        FileDescriptor probe(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (probe.get() >= 0 && ::connect(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return Error::withDescription(ServiceIpc::kErrorDomain, ServiceIpc::kErrorServiceInUse,
                "service \"" + state->name + "\" is already served");
    }
    ::unlinkat(state->directoryFd.get(), state->name.c_str(), 0);

    state->fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (state->fd < 0)
        return ServiceIpc::socketError("socket", errno);
    if (::bind(state->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return ServiceIpc::socketError("bind", errno);
    // Apps of another user connect too; the service checks who they are.
    if (::fchmodat(state->directoryFd.get(), state->name.c_str(), 0666, 0) < 0)
        return ServiceIpc::socketError("chmod", errno);
    // Clients are refused until this call, so none can connect before the mode is set.
    if (::listen(state->fd, 64) < 0)
        return ServiceIpc::socketError("listen", errno);

    // The constructor is private, so std::make_shared could not call it.
    auto listener = std::shared_ptr<ServiceIpcListener>(new ServiceIpcListener);
    listener->m_state = std::move(state);
    return listener;
}

ServiceIpcListener::~ServiceIpcListener()
{
    cancel();
}

const std::string& ServiceIpcListener::name() const
{
    return m_state->name;
}

void ServiceIpcListener::setTargetQueue(TaskQueuePtr queue)
{
    m_state->sink->setTargetQueue(std::move(queue));
}

void ServiceIpcListener::setEventHandler(Handler handler)
{
    m_state->sink->setHandler(std::move(handler));
}

void ServiceIpcListener::start()
{
    // begin() answers true at most once, so a repeated start() does not launch a second accepting
    // thread.
    if (m_state->sink->begin())
        std::thread(State::accept, m_state).detach();
}

void ServiceIpcListener::cancel()
{
    {
        std::lock_guard lock(m_state->sink->mutex);
        // The destructor calls cancel() again after an explicit one. Without this return the
        // second call would unlink the name once more, and by then another listener may have bound
        // it.
        if (m_state->sink->cancelled)
            return;
    }
    m_state->sink->cancel();
    ::unlinkat(m_state->directoryFd.get(), m_state->name.c_str(), 0);
    // Wakes the accepting thread, which then delivers Invalid.
    ::shutdown(m_state->fd, SHUT_RDWR);
}

void ServiceIpcListener::announceTerminationImminent()
{
    // Strong references are gathered under the lock and used after it, so the connections are told
    // without holding up the accepting thread.
    std::vector<std::shared_ptr<ServiceIpcConnection>> live;
    {
        std::lock_guard lock(m_state->connectionsMutex);
        for (const auto& weak : m_state->connections) {
            if (auto connection = weak.lock())
                live.push_back(std::move(connection));
        }
    }
    for (const auto& connection : live)
        connection->deliverTerminationImminent();
}

}
