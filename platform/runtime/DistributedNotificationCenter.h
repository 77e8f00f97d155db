#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

// Notifications between the programs of the phone with an object (by custom, the sender's name) and user
// info. Observers of this process are called on the queue they named (the main queue when none). While the
// center is suspended, a post that is not immediate waits, coalesced with an earlier waiting post of the same
// name and object; resuming delivers what waited in order. Other programs learn of each post through
// CrossProcessNotify (by name only). Every post is recorded for tests.
//
//   auto token = DistributedNotificationCenter::defaultCenter().addObserver("com.quelm.stocks.bridgeprefs",
//       [](const DistributedNotification& n) { ... n.userInfo ... });
//   DistributedNotificationCenter::defaultCenter().post("com.quelm.stocks.bridgeprefs",
//       DistributedNotificationCenter::processName(), { { "type", Value("stock") } }, true);
struct DistributedNotification {
    std::string name;
    std::string object;
    Dictionary userInfo;
};

class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    class Observation {
    public:
        virtual ~Observation() = default;
        virtual void remove() = 0;
    };
    using ObservationPtr = std::shared_ptr<Observation>;

    static DistributedNotificationCenter& defaultCenter();
    // This program's name, as posts give it for their object.
    static std::string processName();

    // `object` empty: posts with any object.
    [[nodiscard]] ObservationPtr addObserver(
        std::string name, Handler handler, std::string object = {}, TaskQueuePtr queue = nullptr);
    void post(std::string name, std::string object, Dictionary userInfo, bool deliverImmediately);

    bool suspended() const;
    void setSuspended(bool suspended);

    static std::vector<DistributedNotification> postLog();
    static void clearPostLog();

    struct State;

private:
    DistributedNotificationCenter();
    void deliver(const DistributedNotification& notification);
    std::shared_ptr<State> m_state;
};

}
