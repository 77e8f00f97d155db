#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vyra {

struct Notification {
    std::string name;
    ObjectPtr object;
    Dictionary userInfo;
    // Details that are objects rather than values (a set of records, say), by key.
    std::map<std::string, ObjectPtr> objectInfo {};
};

// A value carried as a notification's object (an event whose object is a number, say).
class BoxedValue : public Object {
public:
    explicit BoxedValue(Value v)
        : value(std::move(v))
    {
    }
    std::string className() const override { return "BoxedValue"; }
    Value value;
};
inline ObjectPtr box(Value v)
{
    return std::make_shared<BoxedValue>(std::move(v));
}
// The boxed value of a notification's object, or null.
Value unbox(const ObjectPtr& object);

// The in-process notification centre. Posting delivers synchronously on the posting thread, unless the
// observer named a queue. Observers may be added and removed from any thread, also from inside a handler:
// an observation removed during a post is not called after its removal.
class EventCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // Removing the observation (or dropping every copy of the token) stops delivery.
    class Token {
    public:
        virtual ~Token() = default;
        virtual void remove() = 0;
    };
    using TokenPtr = std::shared_ptr<Token>;

    // The process's centre. Further centres can be made for private use.
    static EventCenter& defaultCenter();
    EventCenter();
    ~EventCenter();
    EventCenter(const EventCenter&) = delete;
    EventCenter& operator=(const EventCenter&) = delete;

    // Observe `name` (empty: every name) from `sender` (null: any sender). The observer is held weakly:
    // once it is freed it drops out. Handlers for one observer and name run in the order added.
    void addObserver(
        const std::shared_ptr<Object>& observer, std::string name, Handler handler, const Object* sender = nullptr);
    // Removes the observer's observations: all of them, or those of one name, or of one name and sender.
    void removeObserver(const Object* observer, std::string_view name = {}, const Object* sender = nullptr);

    // Observation without an observer object; delivered on `queue` when given, else on the posting thread.
    [[nodiscard]] TokenPtr observe(
        std::string name, Handler handler, const Object* sender = nullptr, TaskQueuePtr queue = nullptr);

    void post(std::string name, ObjectPtr object = nullptr, Dictionary userInfo = {});
    void post(const Notification& notification);

    // Live observations (freed observers and removed tokens not counted).
    size_t observerCount() const;

private:
    struct Impl;
    class ObservationToken;
    std::shared_ptr<Impl> m_impl;
};

}
