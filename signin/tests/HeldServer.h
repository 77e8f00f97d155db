#pragma once

#include "platform/net/testing/HttpsTestServer.h"

#include <condition_variable>
#include <memory>
#include <mutex>

// A server handler that holds each request until the test releases it. What the handler waits on is shared
// with it, so a handler still running after the test's frame reads nothing freed.
class HeldReplies {
public:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool released = false;
    };

    vyra::testing::HttpsTestServer::Handler handler(vyra::testing::HttpsTestServer::Reply reply) const
    {
        auto state = m_state;
        return [state, reply](const vyra::testing::HttpsTestServer::Request&) {
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
            return reply;
        };
    }
    // Waits until `count` requests have arrived.
    void waitForArrivals(int count) const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->arrived >= count; });
    }
    void release() const
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
