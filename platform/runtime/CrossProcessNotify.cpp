/*
 * Carries named notifications between processes through files and datagram sockets under one root
 * directory. registerDispatch makes sure the process has a bound socket and a reading thread for
 * the root, leaves a marker file under the name's hash and records the handler. post delivers to
 * its own process directly, then sends the name to the socket of each other process with a marker;
 * there listen passes it to deliver, which queues the handlers. cancel undoes these steps as the
 * last registration of a name, and then of a root, goes away. One mutex guards registrations and
 * listeners.
 */
#include "platform/runtime/CrossProcessNotify.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/ServiceIpc.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vyra {

namespace fs = std::filesystem;

// Layout under the root:
//   var/run/notify/sockets/<pid>.sock   one datagram socket per observing process
//   var/run/notify/names/<hash>/<pid>   the processes that observe a name
//   var/run/notify/state/<hash>         the name's 64-bit state, decimal
// Names are hashed so that any name makes a short, safe file name.

namespace {

// listen's buffer is sized from this, so a name that passes validName fits one datagram whole.
constexpr size_t kMaxNameLength = 1024;
// Travels over the same socket as posted names; validName refuses it as a name, so a post cannot
// end a listener thread.
constexpr const char* kQuitMessage = "\x01quit";

// Mixes the name byte by byte with xor and multiply, wrapping at 64 bits. Processes meet at the
// directory this names, so all of them must compute the same value.
std::string nameHash(std::string_view name)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

fs::path notifyDirectory(const fs::path& root)
{
    return root / "var/run/notify";
}

Error socketError(const char* what, int err)
{
    return Error(kPlatformErrorDomain, kErrorIO,
        Dictionary { { Error::kDescriptionKey, std::string(what) + ": " + std::strerror(err) }, { "errno", err } });
}

struct Registration {
    int token = 0;
    std::string name;
    fs::path root;
    TaskQueuePtr queue;
    CrossProcessNotify::Handler handler;
};

// This process's socket in one root, and the thread that reads it.
struct Listener {
    fs::path root;
    fs::path socketDirectory;
    int directoryFd = -1;
    int fd = -1;
    std::string socketFile;
    std::thread thread;
};

// Both maps are read and changed with the mutex held. Tokens ascend, so matching returns
// registrations in the order they were made.
struct NotifyCenter {
    std::mutex mutex;
    int nextToken = 1;
    std::map<int, std::shared_ptr<Registration>> registrations;
    std::map<fs::path, std::unique_ptr<Listener>> listeners;

    std::vector<std::shared_ptr<Registration>> matching(const fs::path& root, std::string_view name)
    {
        std::vector<std::shared_ptr<Registration>> found;
        std::lock_guard lock(mutex);
        for (auto& [token, registration] : registrations) {
            if (registration->root == root && registration->name == name)
                found.push_back(registration);
        }
        return found;
    }

    // Runs on the posting thread or on a listener thread, and must be called without the mutex,
    // which matching takes.
    void deliver(const fs::path& root, std::string_view name)
    {
        for (auto& registration : matching(root, name)) {
            std::weak_ptr<Registration> weak = registration;
            registration->queue->async([weak] {
                // Cancelled meanwhile: nothing.
                auto live = weak.lock();
                if (!live)
                    return;
                // The strong reference keeps the handler in existence until the call returns, even
                // when the handler cancels its own token.
                live->handler(live->token);
            });
        }
    }
};

// Not destroyed at exit: listener threads may still be using it, and destroying a Listener with a
// joinable thread would terminate the process.
NotifyCenter& center()
{
    static NotifyCenter* c = new NotifyCenter;
    return *c;
}

void listen(Listener* listener)
{
    char buffer[kMaxNameLength + 1];
    for (;;) {
        ssize_t n = ::recv(listener->fd, buffer, sizeof buffer - 1, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        std::string_view message(buffer, static_cast<size_t>(n));
        if (message == kQuitMessage)
            return;
        center().deliver(listener->root, message);
    }
}

// The caller holds the centre's mutex. The returned pointer stays owned by the listeners map and
// is valid until takeListenerLocked removes it.
Result<Listener*> listenerForLocked(NotifyCenter& c, const fs::path& root)
{
    auto found = c.listeners.find(root);
    if (found != c.listeners.end())
        return found->second.get();

    auto listener = std::make_unique<Listener>();
    listener->root = root;
    listener->socketDirectory = notifyDirectory(root) / "sockets";
    std::error_code ec;
    fs::create_directories(listener->socketDirectory, ec);
    if (ec)
        return Error(kPlatformErrorDomain, kErrorIO, Dictionary { { Error::kDescriptionKey, ec.message() } });
    listener->directoryFd = ::open(listener->socketDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (listener->directoryFd < 0)
        return socketError("open", errno);
    listener->fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (listener->fd < 0) {
        int err = errno;
        ::close(listener->directoryFd);
        return socketError("socket", err);
    }
    // post rebuilds this name from the marker's file name: process 412 leaves marker 412 and reads
    // 412.sock.
    listener->socketFile = std::to_string(::getpid()) + ".sock";
    // A socket left by an earlier process with this pid.
    ::unlinkat(listener->directoryFd, listener->socketFile.c_str(), 0);
    sockaddr_un address;
    if (!ServiceIpc::socketAddress(listener->socketDirectory, listener->directoryFd, listener->socketFile, address)
        || ::bind(listener->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
        int err = errno;
        ::close(listener->fd);
        ::close(listener->directoryFd);
        return socketError("bind", err);
    }
    auto* raw = listener.get();
    // Started only after bind. The thread keeps the raw pointer, which stays valid as the
    // unique_ptr moves into the map.
    raw->thread = std::thread(listen, raw);
    c.listeners.emplace(root, std::move(listener));
    return raw;
}

// Sends `message` to the socket `file` in the directory open as `directoryFd`; false when nobody reads it.
bool sendTo(const fs::path& directory, int directoryFd, const std::string& file, std::string_view message)
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Failing to get a socket here says nothing about the reader; true keeps post from clearing a
    // marker that may be in use.
    if (fd < 0)
        return true;
    sockaddr_un address;
    bool delivered = true;
    if (ServiceIpc::socketAddress(directory, directoryFd, file, address)) {
        ssize_t n;
        do {
            n = ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } while (n < 0 && errno == EINTR);
        // Only a refused connection or a missing socket file means the reader is gone; other
        // errors leave the marker in place.
        delivered = n >= 0 || (errno != ECONNREFUSED && errno != ENOENT);
    }
    ::close(fd);
    return delivered;
}

// The caller holds the mutex and passes the result to stopListener after releasing it; nullptr
// when the root has no listener.
std::unique_ptr<Listener> takeListenerLocked(NotifyCenter& c, const fs::path& root)
{
    auto found = c.listeners.find(root);
    if (found == c.listeners.end())
        return nullptr;
    auto listener = std::move(found->second);
    c.listeners.erase(found);
    return listener;
}

// Outside the centre's lock: the listener thread takes it while it delivers.
void stopListener(std::unique_ptr<Listener> listener)
{
    if (!listener)
        return;
    // The thread sits in recv, so this datagram is what makes listen return; the descriptors are
    // closed after the join because the thread reads from fd until then.
    sendTo(listener->socketDirectory, listener->directoryFd, listener->socketFile, kQuitMessage);
    if (listener->thread.joinable())
        listener->thread.join();
    ::unlinkat(listener->directoryFd, listener->socketFile.c_str(), 0);
    ::close(listener->fd);
    ::close(listener->directoryFd);
}

bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= kMaxNameLength && name != kQuitMessage;
}

Error invalidName()
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "invalid notification name");
}

}

Status CrossProcessNotify::post(std::string_view name)
{
    if (!validName(name))
        return invalidName();
    fs::path root = ContainerPaths::root();
    // This process's own observers get it directly.
    center().deliver(root, name);

    fs::path observers = notifyDirectory(root) / "names" / nameHash(name);
    fs::path sockets = notifyDirectory(root) / "sockets";
    std::error_code ec;
    if (!fs::is_directory(observers, ec))
        return Status::success();
    int directoryFd = ::open(sockets.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0)
        return Status::success();
    std::string self = std::to_string(::getpid());
    for (auto& entry : fs::directory_iterator(observers, ec)) {
        std::string pid = entry.path().filename().string();
        // Already served by deliver above; sending to its own socket would call each handler
        // twice.
        if (pid == self)
            continue;
        // A process that is gone leaves its entry behind: clear it.
        if (!sendTo(sockets, directoryFd, pid + ".sock", name))
            fs::remove(entry.path(), ec);
    }
    ::close(directoryFd);
    return Status::success();
}

Status CrossProcessNotify::setState(std::string_view name, uint64_t state)
{
    if (!validName(name))
        return invalidName();
    fs::path path = notifyDirectory(ContainerPaths::root()) / "state" / nameHash(name);
    // Stored as decimal text, which state parses back. Observers are not told of the change; that
    // takes a separate post.
    return FileUtilities::writeFileAtomically(path, std::to_string(state));
}

// Returns 0 for an invalid name, a missing file or text without leading digits, so an unset state
// looks the same as a stored 0.
uint64_t CrossProcessNotify::state(std::string_view name)
{
    if (!validName(name))
        return 0;
    auto text = FileUtilities::readTextFile(notifyDirectory(ContainerPaths::root()) / "state" / nameHash(name));
    if (!text.ok())
        return 0;
    uint64_t value = 0;
    std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

Result<int> CrossProcessNotify::registerDispatch(std::string name, TaskQueuePtr queue, Handler handler)
{
    if (!validName(name))
        return invalidName();
    if (!queue || !handler)
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "missing queue or handler");
    fs::path root = ContainerPaths::root();
    auto& c = center();
    // Held to the end, so a concurrent cancel cannot take down the listener between finding it and
    // adding the registration.
    std::lock_guard lock(c.mutex);
    auto listener = listenerForLocked(c, root);
    if (!listener.ok())
        return listener.error();

    // The socket is bound before the marker appears: a poster that saw the marker first would find
    // no reader and delete it, and later posts would miss this process.
    fs::path observers = notifyDirectory(root) / "names" / nameHash(name);
    std::error_code ec;
    fs::create_directories(observers, ec);
    // One marker per process and name, however often the name is observed again (a screen that observes on
    // every appearance): written, and synced, only when missing.
    fs::path marker = observers / std::to_string(::getpid());
    if (!fs::exists(marker, ec)) {
        if (auto written = FileUtilities::writeFileAtomically(marker, std::string_view {}); !written.ok())
            return written.error();
    }

    auto registration = std::make_shared<Registration>();
    registration->token = c.nextToken++;
    registration->name = std::move(name);
    registration->root = root;
    registration->queue = std::move(queue);
    registration->handler = std::move(handler);
    c.registrations.emplace(registration->token, registration);
    return registration->token;
}

void CrossProcessNotify::cancel(int token)
{
    auto& c = center();
    std::shared_ptr<Registration> registration;
    std::unique_ptr<Listener> stopping;
    {
        std::lock_guard lock(c.mutex);
        auto found = c.registrations.find(token);
        if (found == c.registrations.end())
            return;
        registration = found->second;
        c.registrations.erase(found);
        bool nameStillObserved = false;
        bool rootStillObserved = false;
        for (auto& [other, r] : c.registrations) {
            if (r->root != registration->root)
                continue;
            rootStillObserved = true;
            if (r->name == registration->name)
                nameStillObserved = true;
        }
        // With two registrations of one name, the first cancel leaves the marker and the second
        // removes it; if the root then has none left, its listener is stopped too.
        if (!nameStillObserved) {
            std::error_code ec;
            fs::remove(notifyDirectory(registration->root) / "names" / nameHash(registration->name)
                    / std::to_string(::getpid()),
                ec);
        }
        if (!rootStillObserved)
            stopping = takeListenerLocked(c, registration->root);
    }
    stopListener(std::move(stopping));
}

}
