// The process side of AppStateService: the kernel's process events (the netlink process connector) and the
// injection sockets, read on one thread, posted on the main thread.
#include "platform/system/AppStateService.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/ServiceIpc.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vyra {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSubsystem = "AppStateService";
// The sender refuses a larger change and the receiver sizes its buffer by it, so both sides must
// keep the same limit.
constexpr size_t kMaxInjectedChange = 4096;
// An environment larger than this is not an app's.
constexpr size_t kMaxEnvironment = 1 << 20;

// Makes the path absolute and resolves links, so that two spellings of one root compare equal.
// Parts that do not exist are allowed, and on an error the path is used as given.
fs::path canonicalRoot(const fs::path& root)
{
    std::error_code ec;
    auto canonical = fs::weakly_canonical(fs::absolute(root, ec), ec);
    return ec ? root : canonical;
}

// The bundle identifier of a process started as an app of `root`; empty for any other process.
std::string appBundleIdentifier(pid_t pid, const fs::path& root)
{
    // This file holds the environment the process was started with. Opening it fails when the
    // process has already ended or may not be inspected, and then it does not count as an app.
    FileDescriptor fd(::open(("/proc/" + std::to_string(pid) + "/environ").c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    std::string environment;
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        environment.append(buffer, static_cast<size_t>(n));
        if (environment.size() > kMaxEnvironment)
            return {};
    }
    std::string identifier;
    std::string processRoot;
    std::string marker = std::string(AppStateService::kAppBundleIdentifierVariable) + "=";
    std::string rootMarker = "VYRA_ROOT=";
    size_t start = 0;
    // Entries are separated by NUL bytes: in "A=1\0B=2\0" the first spans 0 to 3 and the next
    // starts at 4. A last entry without a NUL runs to the end, and a variable given twice keeps
    // its last value.
    while (start < environment.size()) {
        size_t end = environment.find('\0', start);
        if (end == std::string::npos)
            end = environment.size();
        std::string_view entry(environment.data() + start, end - start);
        if (entry.starts_with(marker))
            identifier = entry.substr(marker.size());
        else if (entry.starts_with(rootMarker))
            processRoot = entry.substr(rootMarker.size());
        start = end + 1;
    }
    // Apps of other roots (other devices on this machine) are not ours.
    if (identifier.empty() || processRoot.empty() || canonicalRoot(processRoot) != root)
        return {};
    return identifier;
}

// Called on the reading thread, so the change is moved into the task, which may run after the
// caller has returned.
void postOnMain(Dictionary change)
{
    TaskQueues::main()->async([change = std::move(change)] {
        EventCenter::defaultCenter().post(AppStateService::kProcessStateChangedNotification, nullptr, change);
    });
}

Error connectorError(const char* what, int err)
{
    return Error::withDescription(
        kPlatformErrorDomain, kErrorNotAllowed, std::string("process events: ") + what + ": " + std::strerror(err));
}

// Joins the process connector's group and asks it to send; the kernel wants CAP_NET_ADMIN for that.
Result<int> openProcessConnector()
{
    FileDescriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_CONNECTOR));
    if (fd.get() < 0)
        return connectorError("socket", errno);
    sockaddr_nl address {};
    address.nl_family = AF_NETLINK;
    // This field is a bit mask in which group g is bit g - 1. CN_IDX_PROC is 1, so the group
    // number and its mask are the same value.
    address.nl_groups = CN_IDX_PROC;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return connectorError("bind", errno);
    // One netlink message holding a connector message holding the operation: 16 + 20 + 4 = 40
    // bytes. The array is aligned because its start is used as an nlmsghdr.
    alignas(nlmsghdr) char request[NLMSG_SPACE(sizeof(cn_msg) + sizeof(uint32_t))] = {};
    auto* header = reinterpret_cast<nlmsghdr*>(request);
    header->nlmsg_len = NLMSG_LENGTH(sizeof(cn_msg) + sizeof(uint32_t));
    header->nlmsg_type = NLMSG_DONE;
    header->nlmsg_pid = static_cast<uint32_t>(::getpid());
    auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
    message->id.idx = CN_IDX_PROC;
    message->id.val = CN_VAL_PROC;
    // Counts only the operation that follows the connector header, not the header itself.
    message->len = sizeof(uint32_t);
    uint32_t operation = PROC_CN_MCAST_LISTEN;
    std::memcpy(message->data, &operation, sizeof operation);
    // No address is given, so the message goes to the kernel, the default peer of a netlink
    // socket.
    if (::send(fd.get(), request, header->nlmsg_len, 0) < 0)
        return connectorError("send", errno);
    // The early returns above close the socket through its owner; here ownership passes to the
    // caller, which must wrap the descriptor again.
    return fd.release();
}

}

// Everything the reading thread uses. It is filled in before the thread starts and, apart from the
// apps map, not changed afterwards, so the thread reads it without a lock. The destructor joins
// the thread before the descriptors close.
struct AppStateService::ProcessWatch {
    fs::path root;
    FileDescriptor stop;
    FileDescriptor connector;
    Status connectorStatus;
    fs::path injectionDirectory;
    FileDescriptor injectionDirectoryFd;
    std::string injectionFile;
    FileDescriptor injection;
    // Apps seen starting, by pid; only the reading thread uses it.
    std::map<pid_t, std::string> apps;
    std::thread thread;

    void readConnector()
    {
        alignas(nlmsghdr) char buffer[8192];
        ssize_t n = ::recv(connector.get(), buffer, sizeof buffer, 0);
        // A failed read ends only this round, and run() goes back to polling.
        if (n <= 0)
            return;
        size_t remaining = static_cast<size_t>(n);
        // One datagram can carry several messages. NLMSG_NEXT steps over each with its padding and
        // lowers the remaining count, which NLMSG_OK checks before the next header is read.
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            // A shorter message cannot hold a whole event, and the copy below would read past its
            // end.
            if (header->nlmsg_len < NLMSG_LENGTH(sizeof(cn_msg) + sizeof(proc_event)))
                continue;
            auto* message = static_cast<cn_msg*>(NLMSG_DATA(header));
            if (message->id.idx != CN_IDX_PROC || message->id.val != CN_VAL_PROC)
                continue;
            proc_event event;
            // Copied because the event lies 36 bytes into the message (16 + 20), which is not the
            // 8-byte alignment its time stamp may need.
            std::memcpy(&event, message->data, sizeof event);
            processEvent(event);
        }
    }

    void processEvent(const proc_event& event)
    {
        // The start is taken from exec and not from fork, since a forked child still has its
        // parent's environment until it runs a program with its own.
        if (event.what == proc_event::PROC_EVENT_EXEC) {
            pid_t pid = event.event_data.exec.process_tgid;
            std::string identifier = appBundleIdentifier(pid, root);
            if (identifier.empty()) {
                // The pid may have been an app before it ran this other program. Forgetting it
                // means its later exit posts nothing.
                apps.erase(pid);
                return;
            }
            // An app that runs itself again under the same pid replaces its entry and is posted as
            // launching once more.
            apps[pid] = identifier;
            postOnMain(processChange(kProcessStateLaunching, pid, identifier));
            return;
        }
        if (event.what == proc_event::PROC_EVENT_EXIT) {
            // A thread's end is not its process's.
            if (event.event_data.exit.process_pid != event.event_data.exit.process_tgid)
                return;
            // The environment can no longer be relied on at exit, so the identifier comes from the
            // entry made at exec. An app started before the watch has no entry, and its end is not
            // posted.
            auto found = apps.find(event.event_data.exit.process_tgid);
            if (found == apps.end())
                return;
            // The entry is used before it is erased, as erasing it first would leave the iterator
            // dangling.
            postOnMain(processChange(kProcessStateTerminated, found->first, found->second));
            apps.erase(found);
        }
    }

    // Only this process's user (or root) may tell it of processes: a change names a pid to watch.
    void readInjection()
    {
        Data buffer(kMaxInjectedChange);
        iovec vector { buffer.data(), buffer.size() };
        // Room for one set of sender credentials, which the kernel attaches because the socket has
        // SO_PASSCRED set.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr header {};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(injection.get(), &header, 0);
        // A change cut short, or one whose credentials did not fit, is dropped whole. An empty
        // datagram is dropped too.
        if (n <= 0 || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
            return;
        const ucred* sender = nullptr;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS
                && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
                sender = reinterpret_cast<const ucred*>(CMSG_DATA(c));
        }
        if (!sender || (sender->uid != ::geteuid() && sender->uid != 0)) {
            SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "ignored a process change from uid %d",
                sender ? static_cast<int>(sender->uid) : -1);
            return;
        }
        // Cut to the bytes received, so that the parser does not take the rest of the 4096-byte
        // buffer for part of the list.
        buffer.resize(static_cast<size_t>(n));
        auto change = PropertyListBinary::parse(buffer);
        if (!change.ok() || !change->isDictionary())
            return;
        // Posted with the keys it came with. It makes no entry in the apps map, so an injected
        // launch does not by itself lead to a terminated change when that pid exits.
        postOnMain(change->dictionary());
    }

    void run()
    {
        for (;;) {
            // The poll has no timeout, so the thread sleeps until a descriptor is ready. Each pass
            // reads at most one datagram per socket; what is left makes the next poll return at
            // once.
            pollfd fds[3]
                = { { stop.get(), POLLIN, 0 }, { injection.get(), POLLIN, 0 }, { connector.get(), POLLIN, 0 } };
            // Without a connector only the first two entries are polled, which is why it stands
            // last.
            nfds_t count = connector.get() >= 0 ? 3 : 2;
            if (::poll(fds, count, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Checked before the sockets, so changes still waiting when the watch stops are left
            // unread.
            if (fds[0].revents)
                return;
            if (fds[1].revents & POLLIN)
                readInjection();
            if (count == 3 && (fds[2].revents & POLLIN))
                readConnector();
        }
    }

    // Must not run on the reading thread, which cannot join itself.
    ~ProcessWatch()
    {
        // An eventfd takes writes of eight bytes. run() never reads the count back, so the wake-up
        // holds even if it is written before the thread reaches poll.
        uint64_t one = 1;
        if (stop.get() >= 0)
            (void)!::write(stop.get(), &one, sizeof one);
        if (thread.joinable())
            thread.join();
        // Removed once the thread is done, so that senders no longer find this process's socket.
        if (injectionDirectoryFd.get() >= 0 && !injectionFile.empty())
            ::unlinkat(injectionDirectoryFd.get(), injectionFile.c_str(), 0);
    }
};

Dictionary AppStateService::processChange(
    int64_t state, pid_t pid, const std::string& displayIdentifier, bool isExtension)
{
    return Dictionary {
        { kProcessStateKey, Value(state) },
        { kProcessIsExtensionKey, Value(isExtension ? 1 : 0) },
        { kProcessIdentifierKey, Value(static_cast<int64_t>(pid)) },
        { kProcessDisplayIdentifierKey, Value(displayIdentifier) },
    };
}

void AppStateService::beginGeneratingProcessChangeNotifications()
{
    // Held through the whole setup, so two callers cannot both find no watch and start two
    // threads.
    std::lock_guard lock(m_mutex);
    if (m_processWatch)
        return;
    auto watch = std::make_shared<ProcessWatch>();
    watch->root = canonicalRoot(ContainerPaths::root());
    watch->stop = FileDescriptor(::eventfd(0, EFD_CLOEXEC));

    watch->injectionDirectory = ContainerPaths::resolve(kInjectionDirectory);
    std::error_code ec;
    fs::create_directories(watch->injectionDirectory, ec);
    watch->injectionDirectoryFd
        = FileDescriptor(::open(watch->injectionDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    watch->injection = FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // Set before the socket gets its name, so that a change cannot arrive without its sender's
    // credentials.
    int passCredentials = 1;
    ::setsockopt(watch->injection.get(), SOL_SOCKET, SO_PASSCRED, &passCredentials, sizeof passCredentials);
    // An earlier process with the same pid may have left this file behind, and bind fails on a
    // name that exists.
    watch->injectionFile = std::to_string(::getpid()) + ".sock";
    ::unlinkat(watch->injectionDirectoryFd.get(), watch->injectionFile.c_str(), 0);
    sockaddr_un address;
    // A failure is logged but does not stop the setup: the thread still starts and follows kernel
    // events if the connector opens.
    if (!ServiceIpc::socketAddress(
            watch->injectionDirectory, watch->injectionDirectoryFd.get(), watch->injectionFile, address)
        || ::bind(watch->injection.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "cannot open the injection socket in %s: %s",
            watch->injectionDirectory.c_str(), std::strerror(errno));

    auto connector = openProcessConnector();
    if (connector.ok()) {
        watch->connector = FileDescriptor(*connector);
    } else {
        watch->connectorStatus = connector.error();
        SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "%s; only injected process changes arrive",
            connector.error().description().c_str());
    }
    // The thread gets a plain pointer on purpose. A shared one would keep the watch alive, and its
    // destructor, which stops the thread, would not run when the service lets go.
    auto* raw = watch.get();
    watch->thread = std::thread([raw] { raw->run(); });
    m_processWatch = std::move(watch);
}

void AppStateService::endGeneratingProcessChangeNotifications()
{
    // Declared outside the locked block so that the watch is destroyed after the mutex is
    // released, and joining the thread does not hold up other callers. Changes already handed to
    // the main queue may still be posted afterwards.
    std::shared_ptr<ProcessWatch> watch;
    {
        std::lock_guard lock(m_mutex);
        watch = std::move(m_processWatch);
    }
}

Status AppStateService::processEventsStatus() const
{
    std::lock_guard lock(m_mutex);
    return m_processWatch ? m_processWatch->connectorStatus : Status::success();
}

Status AppStateService::injectProcessChange(const Dictionary& change)
{
    auto bytes = PropertyListBinary::serialize(Value(change));
    if (!bytes.ok())
        return bytes.error();
    // Refused here because receivers would drop it as truncated without the sender learning of it.
    if (bytes->size() > kMaxInjectedChange)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "process change too large");
    fs::path directory = ContainerPaths::resolve(kInjectionDirectory);
    FileDescriptor directoryFd(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // If the folder cannot be opened the change is told to nobody, and that counts as success.
    if (directoryFd.get() < 0)
        return Status::success();
    FileDescriptor fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return ServiceIpc::socketError("socket", errno);
    std::error_code ec;
    // Each socket in the folder belongs to one process, named by its pid. If the folder cannot be
    // listed, the loop has nothing to visit.
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        sockaddr_un address;
        std::string file = entry.path().filename().string();
        if (!ServiceIpc::socketAddress(directory, directoryFd.get(), file, address))
            continue;
        ssize_t n;
        do {
            n = ::sendto(
                fd.get(), bytes->data(), bytes->size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } while (n < 0 && errno == EINTR);
        // A process that is gone leaves its socket behind.
        if (n < 0 && errno == ECONNREFUSED)
            ::unlinkat(directoryFd.get(), file.c_str(), 0);
    }
    // Says that the change was offered, not that it was taken: other send errors are passed over,
    // so one process cannot keep the change from the rest.
    return Status::success();
}

}
