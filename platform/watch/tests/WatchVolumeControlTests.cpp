/*
 * Checks the volume controller against a paired simulated watch, in both directions. Changes made
 * on the watch must reach the delegate between the begin and end of observing, and setters must
 * change the watch when control is granted and the watch is in reach. The fixture pairs first and
 * then creates the controller; the delegate logs its callbacks as words, so one comparison covers
 * both their kind and their order.
 */
#include "WatchTestFixture.h"

#include "platform/watch/WatchVolumeControl.h"

#include <thread>

using namespace vyra;

namespace {

class Recorder : public WatchVolumeControllerDelegate {
public:
    void volumeControllerDidUpdateVolumeValue(WatchProxyVolumeController&) override { record("volume"); }
    void volumeControllerDidUpdateVolumeControlAvailibility(WatchProxyVolumeController&) override
    {
        record("availability");
    }
    void volumeControllerDidUpdateHapticIntensity(WatchProxyVolumeController&) override { record("haptic"); }
    void volumeControllerDidUpdateSystemMutedState(WatchProxyVolumeController&) override { record("muted"); }
    // The shared end of the callbacks: it checks the thread, then appends to a plain vector that
    // needs no lock as long as the calls stay on the main thread.
    void record(const char* what)
    {
        EXPECT_TRUE(TaskQueues::isMainThread());
        calls.push_back(what);
    }
    std::vector<std::string> calls;
};

class WatchVolumeControlTest : public vyra::testing::WatchTest {
protected:
    void SetUp() override
    {
        WatchTest::SetUp();
        // The controller is created after pairing, so that it finds a paired watch.
        watch = addWatch();
        pairByMagicCode(watch);
        controller = WatchProxyVolumeController::create("RingtonePreview");
        controller->setDelegate(recorder);
    }

    SimulatedWatchPtr watch;
    std::shared_ptr<WatchProxyVolumeController> controller;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(WatchVolumeControlTest, ChangesOnTheWatchReachTheDelegateOnTheMainQueueOnlyWhileObserving)
{
    watch->volume().setVolume(0.2f);
    env.runUntilIdle();
    EXPECT_TRUE(recorder->calls.empty()) << "not observing yet";
    controller->beginObservingVolume();
    // The changes come from a second thread to show that delivery moves to the main queue. Joining
    // before the drain makes sure all three have been made.
    std::thread watchSide([this] {
        watch->volume().setVolume(0.7f);
        watch->volume().setHapticIntensity(0.1f);
        watch->volume().setSystemMuted(true);
    });
    watchSide.join();
    env.runUntilIdle();
    // The availability call comes ahead of the three changes, although the test never changed
    // availability.
    EXPECT_EQ(recorder->calls, (std::vector<std::string> { "availability", "volume", "haptic", "muted" }));
    EXPECT_FLOAT_EQ(controller->volumeValue(), 0.7f);
    EXPECT_TRUE(controller->isSystemMuted());
    controller->endObservingVolume();
    watch->volume().setVolume(0.3f);
    env.runUntilIdle();
    // Still the four calls from before, so the change to 0.3 was not reported.
    EXPECT_EQ(recorder->calls.size(), 4u);
}

TEST_F(WatchVolumeControlTest, SettersChangeTheWatchOnlyWhileControlIsAvailable)
{
    struct Case {
        const char* name;
        bool available;
        bool reachable;
        float expected;
    };
    // The setters write 0.9 over a baseline of 0.5, so 0.5 afterwards means that the write was
    // held back.
    const Case cases[] = {
        { "available", true, true, 0.9f },
        { "control refused", false, true, 0.5f },
        { "out of reach", true, false, 0.5f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watch->volume().setVolume(0.5f);
        watch->volume().setHapticIntensity(0.5f);
        watch->volume().setControlAvailable(c.available);
        watch->setReachable(c.reachable);
        EXPECT_EQ(controller->isVolumeControlAvailable(), c.available && c.reachable);
        controller->setVolumeValue(0.9f);
        controller->setHapticIntensity(0.9f);
        EXPECT_FLOAT_EQ(watch->volume().volume(), c.expected);
        EXPECT_FLOAT_EQ(watch->volume().hapticIntensity(), c.expected);
        // Back in reach before the next row writes its baseline.
        watch->setReachable(true);
    }
}

TEST_F(WatchVolumeControlTest, WithoutAPairedWatchNothingIsControlled)
{
    // Undoes the pairing made in SetUp; the new controller is then created with no watch to find.
    PairedWatchRegistry::sharedInstance()->resetForTesting();
    auto alone = WatchProxyVolumeController::create("RingtonePreview");
    EXPECT_FALSE(alone->isVolumeControlAvailable());
    EXPECT_FLOAT_EQ(alone->volumeValue(), 0.0f);
    // Must be harmless without a watch; beginning to observe must also leave the controller not
    // observing.
    alone->setSystemMuted(true);
    alone->beginObservingVolume();
    EXPECT_FALSE(alone->isObserving());
}

}
