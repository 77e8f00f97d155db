/*
 * Gives watch tests a simulated watch centre, a registry and a task environment whose clock the
 * test moves itself. The fixture clears the shared centre and reporter before a test, adds watches
 * and pairs them on request, and drains queued work around the final reset. A recorder keeps the
 * notifications of one name under a lock, so a test can check their number, content and thread.
 */
#pragma once

#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/watch/AggregateReporter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace vyra::testing {

// Records the notifications of one name and whether each arrived off the main thread.
class EventRecorder {
public:
    explicit EventRecorder(const char* name)
        : m_token(EventCenter::defaultCenter().observe(name, [this](const Notification& n) {
            std::lock_guard lock(m_mutex);
            m_events.push_back(n);
            m_offMain.push_back(!TaskQueues::isMainThread());
        }))
    {
    }
    // Ends the observation before the members its callback uses are destroyed.
    ~EventRecorder() { m_token->remove(); }
    size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }
    // Needs at least one recorded event, as back() on an empty list is undefined.
    Notification last() const
    {
        std::lock_guard lock(m_mutex);
        return m_events.back();
    }
    // Also true when nothing has arrived, so pair it with a check of count().
    bool allOffMain() const
    {
        std::lock_guard lock(m_mutex);
        for (bool off : m_offMain) {
            if (!off)
                return false;
        }
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Notification> m_events;
    std::vector<bool> m_offMain;
    // Declared last, so the lock and the lists exist before the observer can fire.
    EventCenter::TokenPtr m_token;
};

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        AggregateReporter::shared().reset();
    }
    void TearDown() override
    {
        // Queued work runs while the watches still exist; the second drain runs whatever the reset
        // itself queued.
        env.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    SimulatedWatchPtr addWatch(
        std::string advertisedName = "Watch 0001", uint32_t version = PairingSupportConstants::kPairingVersionNumber)
    {
        SimulatedWatchIdentity identity;
        identity.advertisedName = std::move(advertisedName);
        identity.pairingCompatibilityVersion = version;
        auto watch = SimulatedWatchCenter::shared().addWatch(identity);
        EXPECT_TRUE(watch.ok());
        return watch.ok() ? *watch : nullptr;
    }

    // Pairs by the watch's magic code through the registry alone; answers the paired device.
    PairedWatchDevicePtr pairByMagicCode(const SimulatedWatchPtr& watch);

    // Members are destroyed in reverse order, so the environment outlives the root and the
    // registry reference.
    TaskEnvironment env;
    ScopedRoot root;
    std::shared_ptr<PairedWatchRegistry> registry = PairedWatchRegistry::sharedInstance();
};

}
