// BrindlowTestApp: an app for the hang monitor's tests. It checks in with the daemon of its root, keeps its
// run loop's beacon moving, says "checked in" on standard output, and on SIGUSR1 hangs its main thread in
// BrindlowTestAppSpinOnMainThread. With BRINDLOW_TEST_APP_NO_CHECK_IN set it never checks in: it says "not
// checking in" and spins there from the start, as an app whose launch hangs.
#include "brindlowd/client/BrindlowCheckInClient.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/UserSignalSource.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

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
    if (std::getenv("BRINDLOW_TEST_APP_NO_CHECK_IN")) {
        std::printf("BrindlowTestApp: not checking in\n");
        std::fflush(stdout);
        BrindlowTestAppSpinOnMainThread();
    }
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
