/*
 * Exercises several shared platform services through the state they keep and the callbacks they
 * send. The instances outlive a test, so each test first resets, clears or overwrites what it
 * depends on. Policy and app state observers are expected to hear of a change before the setter
 * returns, while power messages are checked after the task environment has run.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/AppStateService.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/KernelTrace.h"
#include "platform/system/PasscodeKeyBag.h"
#include "platform/system/PowerEvents.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class CountingPolicyObserver : public DevicePolicyObserver {
public:
    void devicePolicyEffectiveSettingsDidChange() override { ++settingsChanges; }
    int settingsChanges = 0;
};

TEST(DevicePolicyService, ObserversAreToldAndHeldWeakly)
{
    auto& service = DevicePolicyService::sharedConnection();
    service.resetForTesting();
    auto observer = std::make_shared<CountingPolicyObserver>();
    service.addObserver(observer);
    // Adding the same observer again must not make it count, or be told, twice: the one change
    // below gives one call.
    service.addObserver(observer);
    EXPECT_EQ(service.observerCount(), 1u);

    service.setEffectiveValueForSetting("allowCamera", Value(false));
    EXPECT_EQ(observer->settingsChanges, 1);
    EXPECT_EQ(service.effectiveValueForSetting("allowCamera"), Value(false));

    // This was the sole strong reference, so the count falls to 0 without a removal call.
    observer.reset();
    EXPECT_EQ(service.observerCount(), 0u);
    // Announces a change after the observer has expired, and leaves the setting null again.
    service.setEffectiveValueForSetting("allowCamera", Value());
    EXPECT_TRUE(service.effectiveValueForSetting("allowCamera").isNull());
}

TEST(PowerEvents, SleepWaitsForEveryClientsAnswer)
{
    vyra::testing::TaskEnvironment env;
    auto& power = PowerEvents::shared();
    power.resetForTesting();
    std::vector<PowerEvents::Message> seen;
    uint32_t answering = 0;
    // The id is captured by reference because it is known only once registration has returned; the
    // callback then reads the assigned value.
    answering = power.registerForSystemPower([&](PowerEvents::Message message, intptr_t notification) {
        seen.push_back(message);
        power.allowPowerChange(answering, notification);
    });
    // This client never answers, so it alone keeps the sleep request open.
    uint32_t silent = power.registerForSystemPower([](PowerEvents::Message, intptr_t) {});

    auto notification = power.send(PowerEvents::Message::CanSystemSleep);
    env.runUntilIdle();
    EXPECT_EQ(seen, std::vector<PowerEvents::Message> { PowerEvents::Message::CanSystemSleep });
    EXPECT_FALSE(power.isAcknowledged(notification));
    // A client that leaves is no longer waited for, so its removal completes the pending request.
    power.deregister(silent);
    EXPECT_TRUE(power.isAcknowledged(notification));

    // Messages that need no answer are acknowledged at once.
    EXPECT_TRUE(power.isAcknowledged(power.send(PowerEvents::Message::SystemHasPoweredOn)));
    env.runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);
    power.resetForTesting();
}

TEST(KernelTrace, RecordsPointsInOrderAndKeepsTheLatest)
{
    KernelTrace::clear();
    KernelTrace::point(0x2BBA0004);
    KernelTrace::point(0x2BBA0008, 1, 2, 3, 4);
    auto points = KernelTrace::recordedPoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].code, 0x2BBA0004u);
    EXPECT_EQ(points[1].arguments[3], 4u);

    // Capacity + 10 new codes, numbered from 0, push out the two earlier points and codes 0 to 9,
    // which leaves 10 at the front.
    for (size_t i = 0; i < KernelTrace::kCapacity + 10; ++i)
        KernelTrace::point(static_cast<uint32_t>(i));
    auto codes = KernelTrace::recordedCodes();
    ASSERT_EQ(codes.size(), KernelTrace::kCapacity);
    EXPECT_EQ(codes.front(), 10u);
    KernelTrace::clear();
}

TEST(AppStateService, ReportsChangesOnly)
{
    auto& service = AppStateService::shared();
    service.resetForTesting();
    EXPECT_EQ(service.applicationStateForBundleIdentifier("com.quelm.Bridge"), AppStateService::State::Unknown);
    int changes = 0;
    int token = service.addObserver([&](const std::string& identifier, AppStateService::State state) {
        EXPECT_EQ(identifier, "com.quelm.Bridge");
        EXPECT_EQ(state, AppStateService::State::ForegroundRunning);
        ++changes;
    });
    service.setApplicationState("com.quelm.Bridge", AppStateService::State::ForegroundRunning);
    service.setApplicationState("com.quelm.Bridge", AppStateService::State::ForegroundRunning);
    EXPECT_EQ(changes, 1);
    service.removeObserver(token);
    // With the observer gone the state is still stored, but the callback, which would fail on
    // Suspended, does not run.
    service.setApplicationState("com.quelm.Bridge", AppStateService::State::Suspended);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(service.applicationStateForBundleIdentifier("com.quelm.Bridge"), AppStateService::State::Suspended);
}

}

TEST(PasscodeKeyBag, ChecksThePasscodeWithoutGivingItBack)
{
    auto& bag = PasscodeKeyBag::shared();
    bag.setPasscode({});
    EXPECT_FALSE(bag.isPasscodeSet());
    EXPECT_FALSE(bag.verifyPasscode("")) << "no passcode is never a match";
    bag.setPasscode("2468");
    EXPECT_TRUE(bag.isPasscodeSet());
    EXPECT_TRUE(bag.verifyPasscode("2468"));
    // The near misses cover a wrong last digit, a prefix and an extension; comparing over the
    // shorter length alone would accept 246 and 24680.
    for (const char* wrong : { "", "2467", "246", "24680", "1234" }) {
        SCOPED_TRACE(wrong);
        EXPECT_FALSE(bag.verifyPasscode(wrong));
    }
    bag.setPasscode({});
    EXPECT_FALSE(bag.isPasscodeSet());
}
