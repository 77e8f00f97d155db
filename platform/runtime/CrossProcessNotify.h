#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vyra {

// System-wide named notifications between the processes of one root, each with an optional 64-bit state.
// Delivery is asynchronous, on the queue the observer named; a cancelled observation is not called again.
class CrossProcessNotify {
public:
    using Handler = std::function<void(int token)>;

    static Status post(std::string_view name);
    // The state is kept per name until changed; it survives the process that set it.
    static Status setState(std::string_view name, uint64_t state);
    static uint64_t state(std::string_view name);

    // Calls `handler` on `queue` for every post of `name` from any process (this one included).
    // Returns a token (> 0) for cancel, or an error.
    static Result<int> registerDispatch(std::string name, TaskQueuePtr queue, Handler handler);
    static void cancel(int token);

    // Registrations keyed by an observer, as the system's centre keeps them: each post of `name` calls the
    // callback on `queue` (the main queue when none) with the centre, the observer, the name, no object and no
    // details (a post carries none between processes). removeObserver ends one name or every registration of
    // the observer; a removed registration is not called again.
    struct ObserverCenter { };
    static ObserverCenter& observerCenter();
    using ObserverCallback = std::function<void(ObserverCenter& center, const void* observer, const std::string& name,
        const void* object, const Dictionary& details)>;
    static Status addObserver(
        const void* observer, std::string name, ObserverCallback callback, TaskQueuePtr queue = nullptr);
    static void removeObserver(const void* observer, std::string_view name = {});
    static size_t observationCount(const void* observer);
};

}
