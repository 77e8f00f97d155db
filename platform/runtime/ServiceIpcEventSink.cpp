/*
 * Hands events from a reading thread to a handler on a task queue and tracks whether the source
 * has started, been cancelled or finished. That state is checked when the queued task runs, not
 * when the event is posted, so a cancel also stops messages already waiting in the queue. The
 * final event takes the handler out, and tasks that run later do nothing.
 */
#include "platform/runtime/ServiceIpcEventSink.h"

namespace vyra {

void ServiceIpcEventSink::setTargetQueue(TaskQueuePtr target)
{
    std::lock_guard lock(mutex);
    queue = target ? std::move(target) : TaskQueues::main();
}

void ServiceIpcEventSink::setHandler(Handler newHandler)
{
    std::lock_guard lock(mutex);
    if (!finished)
        handler = std::move(newHandler);
}

bool ServiceIpcEventSink::begin()
{
    std::lock_guard lock(mutex);
    if (started || cancelled || !handler)
        return false;
    started = true;
    return true;
}

bool ServiceIpcEventSink::cancel()
{
    std::lock_guard lock(mutex);
    if (cancelled)
        return started;
    cancelled = true;
    // begin() refuses a cancelled sink, so no final event would come to drop the handler later.
    if (!started)
        handler = nullptr;
    return started;
}

void ServiceIpcEventSink::deliver(const std::shared_ptr<ServiceIpcEventSink>& sink, ServiceIpcEvent event, bool final)
{
    TaskQueuePtr target;
    {
        std::lock_guard lock(sink->mutex);
        target = sink->queue;
    }
    target->async([sink, event = std::move(event), final] {
        Handler handler;
        {
            std::lock_guard lock(sink->mutex);
            if (sink->finished)
                return;
            if (sink->cancelled && event.type != ServiceIpcEvent::Type::Error)
                return;
            handler = sink->handler;
            if (final) {
                sink->finished = true;
                sink->handler = nullptr;
            }
        }
        // Called with the mutex released, so the handler may itself call cancel() or setHandler(),
        // which lock it.
        if (handler)
            handler(event);
    });
}

void ServiceIpcEventSink::deliverError(
    const std::shared_ptr<ServiceIpcEventSink>& sink, ServiceIpcEvent::ErrorKind kind, bool final)
{
    ServiceIpcEvent event;
    event.type = ServiceIpcEvent::Type::Error;
    event.error = kind;
    deliver(sink, std::move(event), final);
}

}
