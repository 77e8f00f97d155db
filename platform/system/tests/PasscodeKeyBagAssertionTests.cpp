/*
 * Checks how long a device lock assertion counts as held: until its owner drops it, or until its
 * time-out passes on a clock the test moves by hand. Both tests share one process-wide key bag, so
 * each sets the refusal switch before asking for an assertion.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/PasscodeKeyBag.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(PasscodeKeyBagAssertion, HeldUntilReleasedOrItsTimeOutLapsesOnThePlatformClock)
{
    vyra::testing::TaskEnvironment environment;
    auto& bag = PasscodeKeyBag::shared();
    bag.setRefusesAssertions(false);
    auto lapsing = bag.createDeviceLockAssertion(PasscodeKeyBag::AssertionKind::RemoteProfile, 15);
    auto released = bag.createDeviceLockAssertion(PasscodeKeyBag::AssertionKind::RemoteProfile, 15);
    ASSERT_TRUE(lapsing && released);
    EXPECT_EQ(bag.heldAssertionCount(), 2);
    released.reset();
    EXPECT_EQ(bag.heldAssertionCount(), 1);
    environment.advance(14.9);
    EXPECT_TRUE(lapsing->isHeld());
    // 14.9 + 0.2 = 15.1 seconds, just past the time-out of 15; the lapse needs no call on the
    // assertion.
    environment.advance(0.2);
    EXPECT_FALSE(lapsing->isHeld());
    EXPECT_EQ(bag.heldAssertionCount(), 0);
    lapsing.reset();
    EXPECT_EQ(bag.heldAssertionCount(), 0) << "a lapsed assertion is not released twice";
}

TEST(PasscodeKeyBagAssertion, ARefusingKeyBagGrantsNone)
{
    vyra::testing::TaskEnvironment environment;
    auto& bag = PasscodeKeyBag::shared();
    bag.setRefusesAssertions(true);
    EXPECT_FALSE(bag.createDeviceLockAssertion(PasscodeKeyBag::AssertionKind::RemoteProfile, 15));
    EXPECT_EQ(bag.heldAssertionCount(), 0);
    // The bag outlives this test, so a refusal left on would reach later users.
    bag.setRefusesAssertions(false);
}

}
