// BrindlowTestApp: an app for the hang monitor's tests. It checks in with the daemon of its root, keeps its
// run loop's beacon moving, says "checked in" on standard output, and on SIGUSR1 hangs its main thread in
// BrindlowTestAppSpinOnMainThread.
#include "brindlowd/client/BrindlowCheckInClient.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/UserSignalSource.h"

#include <csignal>
#include <cstdio>

namespace {

constexpr double kBeaconInterval = 0.05;
// The run loop's activities the beacon shows: timers, then about to wait.
constexpr uint64_t kActivityTimers = 0x4;

}

extern "C" __attribute__((noinline)) void BrindlowTestAppSpinOnMainThread()
{
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
}

int main()
{
    auto client = brindlowd::BrindlowCheckInClient::checkIn("BrindlowTestApp");
    if (!client.ok()) {
        std::fprintf(stderr, "BrindlowTestApp: check-in failed: %s\n", client.error().description().c_str());
        return 1;
    }
    auto* beaconOwner = client->get();
    auto timer = vyra::Timer::scheduled(kBeaconInterval, true, [beaconOwner](vyra::Timer&) {
        beaconOwner->noteActivity(kActivityTimers);
        beaconOwner->noteActivity(brindlowd::kBeaconActivityWaiting);
    });
    auto hang
        = vyra::UserSignalSource::create(SIGUSR1, vyra::TaskQueues::main(), [] { BrindlowTestAppSpinOnMainThread(); });
    std::printf("BrindlowTestApp: checked in\n");
    std::fflush(stdout);
    vyra::RunLoop::main().run();
    return 0;
}
