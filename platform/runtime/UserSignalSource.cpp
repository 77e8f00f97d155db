/*
 * Carries a signal out of its handler and into tasks on queues: onSignal writes the signal's
 * number to a pipe, a detached thread reads it in listen(), and arrived() queues a task for each
 * matching source. create() sets up the pipe, the thread and the signal's handler when first
 * needed, then registers the source. One mutex in the shared listener guards the source list and
 * the per-source counts, and it is released before a user's handler runs. The list holds sources
 * weakly, so the caller's pointer is what keeps one alive.
 */
#include "platform/runtime/UserSignalSource.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vyra {

namespace {

// The write end of the listener's pipe, for the handler (which may touch nothing but this).
volatile sig_atomic_t s_writeFd = -1;

void onSignal(int signal)
{
    // write() may change errno, and the interrupted code could be just about to read its own
    // value.
    int saved = errno;
    unsigned char byte = static_cast<unsigned char>(signal);
    if (s_writeFd >= 0)
        (void)!write(s_writeFd, &byte, 1);
    errno = saved;
}

}

// The one listener of the process: its pipe, its thread and the sources it queues for.
struct UserSignalListener {
    std::mutex mutex;
    std::condition_variable queued;
    std::vector<std::weak_ptr<UserSignalSource>> sources;
    std::vector<int> handledSignals;
    int readFd = -1;

    static UserSignalListener& shared()
    {
        // Allocated and not deleted, so the detached thread and the signal handler can still use
        // it while the process's statics are being destroyed.
        static UserSignalListener* listener = new UserSignalListener;
        return *listener;
    }

    // Under the mutex: the pipe and the thread, made once.
    bool startLocked()
    {
        if (readFd >= 0)
            return true;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        // A full pipe drops arrivals instead of blocking the handler.
        (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
        readFd = fds[0];
        // Set before handleLocked installs the handler, so the first arrival already finds a pipe
        // to write to.
        s_writeFd = fds[1];
        std::thread([this] { listen(); }).detach();
        return true;
    }

    bool handleLocked(int signal)
    {
        // The handler goes in once per signal and stays after the last source is cancelled; a
        // later arrival then just finds no targets.
        if (std::find(handledSignals.begin(), handledSignals.end(), signal) != handledSignals.end())
            return true;
        struct sigaction action { };
        action.sa_handler = onSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(signal, &action, nullptr) != 0)
            return false;
        handledSignals.push_back(signal);
        return true;
    }

    void listen()
    {
        for (;;) {
            unsigned char byte = 0;
            ssize_t got = read(readFd, &byte, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return;
            // Strong references are collected under the lock and used after it: arrived() takes
            // the same non-recursive mutex, so calling it inside the loop would deadlock.
            std::vector<std::shared_ptr<UserSignalSource>> targets;
            {
                std::lock_guard lock(mutex);
                std::erase_if(sources, [](const auto& weak) { return weak.expired(); });
                for (const auto& weak : sources) {
                    if (auto source = weak.lock(); source && source->signal() == int(byte))
                        targets.push_back(std::move(source));
                }
            }
            for (auto& source : targets)
                source->arrived();
        }
    }
};

std::shared_ptr<UserSignalSource> UserSignalSource::create(
    int signal, TaskQueuePtr queue, std::function<void()> handler)
{
    if ((signal != SIGUSR1 && signal != SIGUSR2) || !queue || !handler)
        return nullptr;
    auto& listener = UserSignalListener::shared();
    // Held until the source is listed. A signal that lands just after the handler is installed
    // waits in the pipe, and the listener cannot look for targets before this source is among
    // them.
    std::lock_guard lock(listener.mutex);
    if (!listener.startLocked() || !listener.handleLocked(signal))
        return nullptr;
    auto source = std::shared_ptr<UserSignalSource>(new UserSignalSource(signal, std::move(queue), std::move(handler)));
    listener.sources.push_back(source);
    return source;
}

UserSignalSource::UserSignalSource(int signal, TaskQueuePtr queue, std::function<void()> handler)
    : m_signal(signal)
    , m_queue(std::move(queue))
    , m_handler(std::move(handler))
{
}

UserSignalSource::~UserSignalSource() = default;

void UserSignalSource::cancel()
{
    auto& listener = UserSignalListener::shared();
    std::lock_guard lock(listener.mutex);
    // Also sweeps out expired entries. A second cancel finds nothing to erase and does no harm.
    std::erase_if(listener.sources, [this](const auto& weak) {
        auto source = weak.lock();
        return !source || source.get() == this;
    });
}

void UserSignalSource::arrived()
{
    std::weak_ptr<UserSignalSource> weakSelf = weak_from_this();
    // The task holds the source weakly, so dropping the last pointer to it stops queued tasks just
    // as cancel() does.
    m_queue->async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        // A source cancelled after the arrival was queued runs nothing.
        {
            auto& listener = UserSignalListener::shared();
            std::lock_guard lock(listener.mutex);
            bool live = std::any_of(listener.sources.begin(), listener.sources.end(),
                [&](const auto& weak) { return weak.lock() == self; });
            if (!live)
                return;
        }
        // Runs without the lock, so the handler may itself call cancel() or create(). A cancel()
        // from another thread does not wait for a handler that has passed the check above.
        self->m_handler();
    });
    auto& listener = UserSignalListener::shared();
    {
        std::lock_guard lock(listener.mutex);
        // Counted after async(), so a waiter that sees the new count knows the task is already on
        // the queue.
        ++m_queued;
    }
    listener.queued.notify_all();
}

uint64_t UserSignalSource::queuedCount() const
{
    auto& listener = UserSignalListener::shared();
    std::lock_guard lock(listener.mutex);
    return m_queued;
}

void UserSignalSource::waitUntilQueued(uint64_t count) const
{
    auto& listener = UserSignalListener::shared();
    std::unique_lock lock(listener.mutex);
    // All sources share one condition variable, so a wake-up may be for another source; the
    // predicate checks this one's count again.
    listener.queued.wait(lock, [&] { return m_queued >= count; });
}

}
