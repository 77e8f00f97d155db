#pragma once

#include "platform/foundation/Object.h"

#include <memory>
#include <mutex>

// The spinner's owner: told on the main queue to show or hide it.
class PLXNetworkActivityDelegate {
public:
    virtual ~PLXNetworkActivityDelegate() = default;
    virtual void showNetworkActivityIndicator() = 0;
    virtual void hideNetworkActivityIndicator() = 0;
};

// The process's count of requests in flight. Every change tells the delegate, in order, on the main queue;
// a change that leaves none in flight hides the spinner and posts "PLXNetworkActivityBurstDidEnd".
class PLXNetworkActivityIndicator : public vyra::Object {
public:
    static constexpr const char* kBurstDidEndNotification = "PLXNetworkActivityBurstDidEnd";

    static std::shared_ptr<PLXNetworkActivityIndicator> sharedManager();
    static void setDelegate(std::shared_ptr<PLXNetworkActivityDelegate> delegate);
    static void startActivity();
    static void endActivity();
    static bool isActive();

    void setActivityCounter(int32_t counter);
    int32_t activityCounter();
    std::shared_ptr<PLXNetworkActivityDelegate> delegate();

    // Tests: back to a counter of 0, no delegate and the first start not yet seen.
    static void resetForTesting();

private:
    void changeCounterBy(int32_t delta);
    void setActivityCounterLocked(int32_t counter);

    std::recursive_mutex m_lock;
    int32_t m_activityCounter = 0;
    std::shared_ptr<PLXNetworkActivityDelegate> m_delegate;
    bool m_started = false;
};
