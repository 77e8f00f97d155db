/*
 * Hands out one shared accessor for the maps domain, with a serial queue guarding both its
 * creation and its removal when a watch is unpaired.
 */
#include "plugins/VeskMapsBridgeSettings/VeskMapsDomainAccessor.h"

#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <mutex>

using namespace vyra;

namespace {

struct AccessorState {
    TaskQueuePtr queue;
    EventCenter::TokenPtr unpairToken;
    WatchPrefsDomainAccessorPtr accessor;
};

// Process-wide on purpose: the plug-in's code stays loaded until the process ends.
AccessorState& state()
{
    static auto* accessorState = new AccessorState;
    return *accessorState;
}

}

WatchPrefsDomainAccessorPtr VeskMapsDomainAccessor::veskMapsDomainAccessor()
{
    static std::once_flag once;
    std::call_once(once, [] {
        state().queue = TaskQueues::createSerial("com.quelm.VeskMaps.domainAccessor");
        // Registered before the first accessor is opened, so an unpair after that point finds its
        // handler in place. The token is kept in the state for the life of the process.
        state().unpairToken = EventCenter::defaultCenter().observe(
            PairedWatchRegistry::kDeviceDidUnpairNotification,
            [](const Notification&) { state().queue->sync([] { state().accessor.reset(); }); }, nullptr,
            TaskQueues::current());
    });
    WatchPrefsDomainAccessorPtr accessor;
    // Checking and opening happen in one block on the queue, so two callers arriving together get
    // the same accessor.
    state().queue->sync([&accessor] {
        if (!state().accessor)
            state().accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.VeskMaps");
        accessor = state().accessor;
    });
    return accessor;
}
