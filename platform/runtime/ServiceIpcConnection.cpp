/*
 * Carries messages and file descriptors over one SOCK_SEQPACKET Unix socket. send() encodes and
 * writes on the caller's thread; start() launches a detached reader thread that decodes each
 * record and hands it to the event sink with the target queue and handler set there. Connection
 * and reader share State, whose last owner closes the socket. cancel() and the destructor
 * therefore only shut the stream down, which wakes the reader and lets it finish. Set queue and
 * handler before start(), or early messages may find neither.
 */
#include "platform/runtime/ServiceIpcConnection.h"

#include "platform/runtime/ServiceIpc.h"
#include "platform/runtime/ServiceIpcEventSink.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "ServiceIpc";

}

std::string ServiceIpcEvent::description() const
{
    switch (type) {
    case Type::Connection:
        // A connection event without a connection prints pid -1.
        return "<connection: pid " + std::to_string(connection ? connection->peerPid() : -1) + ">";
    case Type::Message:
        return message.description();
    case Type::Error:
        break;
    }
    switch (error) {
    case ErrorKind::Invalid:
        return "<error: Connection invalid>";
    case ErrorKind::Interrupted:
        return "<error: Connection interrupted>";
    case ErrorKind::TerminationImminent:
        return "<error: Termination imminent>";
    case ErrorKind::None:
        break;
    }
    return "<error>";
}

// Outlives the connection object while the reader still runs, since the thread holds its own
// reference.
struct ServiceIpcConnection::State {
    explicit State(int socket)
        : fd(socket)
    {
    }
    ~State()
    {
        // Closing any earlier could let the system reuse the number while the reader is still in
        // recvmsg on it.
        if (fd >= 0)
            ::close(fd);
    }

    int fd;
    // A copy for the reader's log lines, because the reader knows only the State; set before the
    // thread can start.
    pid_t peerPid = -1;
    std::shared_ptr<ServiceIpcEventSink> sink = std::make_shared<ServiceIpcEventSink>();

    static void read(const std::shared_ptr<State>& state)
    {
        // Sized to the limit, so a record of 65536 bytes fits and one of 65537 arrives with
        // MSG_TRUNC. The control space likewise fits four descriptors.
        Data buffer(ServiceIpc::kMaxMessageSize);
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * ServiceIpc::kMaxDescriptors)];
        for (;;) {
            // Rebuilt for each call because recvmsg overwrites the control length and flags in the
            // header.
            iovec vector { buffer.data(), buffer.size() };
            msghdr header {};
            header.msg_iov = &vector;
            header.msg_iovlen = 1;
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            // Close-on-exec is set as the descriptors arrive, so a fork and exec in another thread
            // can't inherit them in between.
            ssize_t n = ::recvmsg(state->fd, &header, MSG_CMSG_CLOEXEC);
            if (n < 0 && errno == EINTR)
                continue;
            // Whatever descriptors came are ours now, kept or closed with this vector.
            std::vector<FileDescriptor> descriptors;
            if (n >= 0) {
                for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
                    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                        continue;
                    // The length includes the header: for two descriptors it is CMSG_LEN(8), and
                    // taking off CMSG_LEN(0) leaves 8 bytes, or 2 ints.
                    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                    for (size_t i = 0; i < count; ++i) {
                        int fd;
                        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                        descriptors.emplace_back(fd);
                    }
                }
            }
            if (n < 0) {
                // A reset, which Linux reports when the peer closed with unread data, counts as
                // Interrupted; other failures count as Invalid. Both end the reader.
                ServiceIpcEventSink::deliverError(state->sink,
                    errno == ECONNRESET ? ServiceIpcEvent::ErrorKind::Interrupted : ServiceIpcEvent::ErrorKind::Invalid,
                    true);
                return;
            }
            // A zero-length record is no message either; the end of the stream reads as one with no flags.
            if (n == 0 && !(header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && descriptors.empty()) {
                ServiceIpcEventSink::deliverError(state->sink, ServiceIpcEvent::ErrorKind::Invalid, true);
                return;
            }
            if (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) {
                SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem,
                    "refused a truncated message from pid %d (more than %zu bytes or %zu descriptors)", state->peerPid,
                    ServiceIpc::kMaxMessageSize, ServiceIpc::kMaxDescriptors);
                // The socket drops the rest of an oversized record, so the next read starts at a
                // fresh message and the connection stays usable. Descriptors that did arrive are
                // closed with the vector.
                continue;
            }
            // Copies just the n bytes received, leaving the buffer free for the next record.
            auto message = ServiceIpcMessage::decode(Data(buffer.begin(), buffer.begin() + n), std::move(descriptors));
            if (!message.ok()) {
                SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "refused a message from pid %d: %s",
                    state->peerPid, message.error().description().c_str());
                continue;
            }
            ServiceIpcEvent event;
            event.type = ServiceIpcEvent::Type::Message;
            event.message = std::move(*message);
            ServiceIpcEventSink::deliver(state->sink, std::move(event), false);
        }
    }
};

ServiceIpcConnection::ServiceIpcConnection(int fd)
    : m_state(std::make_shared<State>(fd))
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, not the peer's messages. If the call fails, both
    // fields keep their initial values.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && length == sizeof credentials) {
        m_peerPid = credentials.pid;
        m_peerUid = credentials.uid;
    }
    m_state->peerPid = m_peerPid;
}

ServiceIpcConnection::~ServiceIpcConnection()
{
    // The reader thread ends with the stream.
    ::shutdown(m_state->fd, SHUT_RDWR);
}

// Takes ownership of the descriptor, which State closes in the end.
std::shared_ptr<ServiceIpcConnection> ServiceIpcConnection::adoptSocket(int fd)
{
    return std::shared_ptr<ServiceIpcConnection>(new ServiceIpcConnection(fd));
}

// Returns a connection that is not yet reading; the caller sets queue and handler, then calls
// start().
Result<std::shared_ptr<ServiceIpcConnection>> ServiceIpcConnection::connectToService(std::string_view name)
{
    auto valid = ServiceIpc::validateServiceName(name);
    if (!valid.ok())
        return valid.error();
    auto path = ServiceIpc::socketPath(name);
    // Opened only to name the folder, which O_PATH allows without read permission on it. It stays
    // open past connect() because a long socket path is reached through it.
    FileDescriptor directory(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0)
        return Error::withDescription(
            ServiceIpc::kErrorDomain, ServiceIpc::kErrorNoService, "no service \"" + std::string(name) + "\"");
    FileDescriptor fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return ServiceIpc::socketError("socket", errno);
    sockaddr_un address;
    if (!ServiceIpc::socketAddress(path.parent_path(), directory.get(), path.filename().string(), address))
        return ServiceIpc::socketError("connect", ENAMETOOLONG);
    int result;
    do {
        result = ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // ENOENT means there is no socket file, ECONNREFUSED that a file exists but nobody listens
        // on it; to the caller both mean no service.
        if (errno == ENOENT || errno == ECONNREFUSED)
            return Error::withDescription(
                ServiceIpc::kErrorDomain, ServiceIpc::kErrorNoService, "no service \"" + std::string(name) + "\"");
        return ServiceIpc::socketError("connect", errno);
    }
    // release() gives up the local ownership, otherwise the socket would be closed on return.
    return adoptSocket(fd.release());
}

void ServiceIpcConnection::setTargetQueue(TaskQueuePtr queue)
{
    m_state->sink->setTargetQueue(std::move(queue));
}

void ServiceIpcConnection::setEventHandler(Handler handler)
{
    m_state->sink->setHandler(std::move(handler));
}

void ServiceIpcConnection::start()
{
    // The thread is detached and never joined, so its copy of m_state is what keeps socket and
    // sink valid for it.
    if (m_state->sink->begin())
        std::thread(State::read, m_state).detach();
}

void ServiceIpcConnection::cancel()
{
    // The descriptor stays open after the shutdown, so a send() running in another thread fails
    // with an error instead of writing to a reused number.
    m_state->sink->cancel();
    // The reader sees the end of the stream and delivers Invalid.
    ::shutdown(m_state->fd, SHUT_RDWR);
}

Status ServiceIpcConnection::send(const ServiceIpcMessage& message)
{
    std::vector<int> descriptors;
    auto bytes = message.encode(descriptors);
    if (!bytes.ok())
        return bytes.error();
    iovec vector { bytes->data(), bytes->size() };
    msghdr header {};
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * ServiceIpc::kMaxDescriptors)];
    if (!descriptors.empty()) {
        header.msg_control = control;
        // The buffer length includes trailing padding, cmsg_len does not: for one descriptor on
        // 64-bit Linux they are 24 and 20.
        header.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ssize_t n;
    do {
        // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE, which ends the process
        // by default. A record is sent whole or not at all, so no loop for partial writes is
        // needed.
        n = ::sendmsg(m_state->fd, &header, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        if (errno == EPIPE || errno == ENOTCONN || errno == ECONNRESET)
            return Error::withDescription(
                ServiceIpc::kErrorDomain, ServiceIpc::kErrorConnectionInvalid, "connection closed");
        return ServiceIpc::socketError("sendmsg", errno);
    }
    return Status::success();
}

void ServiceIpcConnection::deliverTerminationImminent()
{
    {
        std::lock_guard lock(m_state->sink->mutex);
        // Skips connections that never started or have already ended. The lock covers this test
        // only and is released before delivery.
        if (!m_state->sink->started || m_state->sink->finished)
            return;
    }
    ServiceIpcEventSink::deliverError(m_state->sink, ServiceIpcEvent::ErrorKind::TerminationImminent, false);
}

}
