#include "companion/setup/BRVMagicCodeScanner.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Screen.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

using namespace vyra;

namespace {

class RecordingScannerDelegate : public BRVMagicCodeScannerDelegate {
public:
    void receivedData(const std::optional<std::string>& text) override
    {
        std::lock_guard lock(mutex);
        texts.push_back(text);
        onCaptureQueue.push_back(
            TaskQueues::current() && TaskQueues::current()->label() == BRVMagicCodeScanner::kCaptureQueueLabel);
    }
    size_t count()
    {
        std::lock_guard lock(mutex);
        return texts.size();
    }
    std::mutex mutex;
    std::vector<std::optional<std::string>> texts;
    std::vector<bool> onCaptureQueue;
};

class MagicCodeScannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }
    void TearDown() override
    {
        if (scanner)
            scanner->stopRunning();
        scanner.reset();
        env.runUntilIdle();
        CaptureDevice::resetDefaultVideoDevice();
        SimulatedWatchCenter::shared().reset();
        env.runUntilIdle();
    }

    SimulatedWatchPtr addWatch()
    {
        SimulatedWatchIdentity identity;
        identity.advertisedName = "Vesk 42";
        auto watch = SimulatedWatchCenter::shared().addWatch(identity);
        EXPECT_TRUE(watch.ok());
        return *watch;
    }

    void startScanner()
    {
        scanner = BRVMagicCodeScanner::create(Screen::mainScreen().bounds());
        scanner->setDelegate(delegate);
        scanner->setupCameraSession();
        scanner->startRunning();
        env.runUntilIdle();
    }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<RecordingScannerDelegate> delegate = std::make_shared<RecordingScannerDelegate>();
    std::shared_ptr<BRVMagicCodeScanner> scanner;
};

TEST_F(MagicCodeScannerTest, TheCameraFramesOfTheWatchReachThePayload)
{
    auto watch = addWatch();
    startScanner();
    int frames = 0;
    auto start = std::chrono::steady_clock::now();
    while (delegate->count() == 0 && frames < 300) {
        env.advance(1.0 / 30);
        ++frames;
    }
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(delegate->count(), 1u);
    EXPECT_EQ(delegate->texts[0], watch->magicCode());
    EXPECT_TRUE(delegate->onCaptureQueue[0]);
    auto state = scanner->captureQueueState();
    printf("frames %d, %.2f s, decode calls %d\n", frames, elapsed, state.decodeCalls);
}

}
