#pragma once

#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vyra {

// Turns a user signal (SIGUSR1, SIGUSR2) sent to the process into a task on a queue:
//
//   auto source = UserSignalSource::create(SIGUSR1, TaskQueues::main(), [] { rereadSwitches(); });
//
// The signal gets a handler of the platform's own, so whichever thread the kernel picks takes it: the handler
// only writes one byte to a pipe, and a listener thread queues every source's task. The signal is never set to
// be ignored (an ignored signal is dropped before anything can see it), and no thread's mask has to block it.
// Each arrival runs each source's task once, in arrival order; a cancelled source runs nothing more.
class UserSignalSource : public std::enable_shared_from_this<UserSignalSource> {
public:
    // None for a signal other than the two user signals, or when the pipe or handler cannot be set up.
    static std::shared_ptr<UserSignalSource> create(int signal, TaskQueuePtr queue, std::function<void()> handler);
    ~UserSignalSource();

    int signal() const { return m_signal; }
    void cancel();

    // How many arrivals have been queued for this source so far.
    uint64_t queuedCount() const;
    // Blocks until `count` arrivals have been queued (the listener runs on its own thread): how a test that
    // raises the signal knows its task is on the queue.
    void waitUntilQueued(uint64_t count) const;

private:
    friend struct UserSignalListener;
    UserSignalSource(int signal, TaskQueuePtr queue, std::function<void()> handler);
    void arrived();

    int m_signal;
    TaskQueuePtr m_queue;
    std::function<void()> m_handler;
    // Guarded by the listener's lock.
    uint64_t m_queued = 0;
};

}
