#pragma once

#include "platform/runtime/ServiceIpcEvent.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <memory>
#include <mutex>

namespace vyra {

// Where a listener's or a connection's events go: its handler on its target queue, in order, until the final
// event, after which the handler is dropped (so what it holds is let go). Shared by the reading thread and
// the owner; every field is guarded by `mutex`.
struct ServiceIpcEventSink {
    using Handler = std::function<void(const ServiceIpcEvent&)>;

    std::mutex mutex;
    TaskQueuePtr queue = TaskQueues::main();
    Handler handler;
    bool started = false;
    bool cancelled = false;
    bool finished = false;

    void setTargetQueue(TaskQueuePtr target);
    void setHandler(Handler newHandler);
    // True when the reading thread is to be started now (a handler is set, not started nor cancelled before).
    bool begin();
    // Marks it cancelled; answers whether it had started (a sink never started drops its handler at once).
    bool cancel();

    // After cancel() only errors are delivered.
    static void deliver(const std::shared_ptr<ServiceIpcEventSink>& sink, ServiceIpcEvent event, bool final);
    static void deliverError(
        const std::shared_ptr<ServiceIpcEventSink>& sink, ServiceIpcEvent::ErrorKind kind, bool final);
};

}
