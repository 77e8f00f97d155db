#pragma once

#include "platform/foundation/Result.h"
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
};

}
