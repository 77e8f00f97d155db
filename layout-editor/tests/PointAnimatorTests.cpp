/*
 * Tests the spring curve and the animator that moves a point along it. The animator hands
 * positions to an applier callback as simulated time advances, then runs a completion callback
 * once, whether it reached the end or was cancelled. Both callbacks may be null.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIPointAnimator.h"
#include "layout-editor/UI/Vorpa/Views/MRWUISpringCurve.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(PointAnimatorTests, SpringSettlesWithinItsEpsilon)
{
    auto spring = MRWUICreateSpringCurve();
    double duration = spring->duration();
    EXPECT_GT(duration, 0.5);
    EXPECT_LT(duration, spring->settlingDuration());
    EXPECT_GE(spring->springProgress(duration), 1 - 0.015);
    // Pins the duration to about the moment progress reaches 0.985: 0.05 seconds earlier the
    // spring must still be below it.
    EXPECT_LT(spring->springProgress(duration - 0.05), 1 - 0.015);
}

TEST(PointAnimatorTests, RunsAlongTheSpringToTheEndPoint)
{
    vyra::testing::TaskEnvironment env;
    std::vector<vyra::Point> applied;
    int completions = 0;
    auto animator = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
        { 10, 20 }, { 110, -80 }, [&](vyra::Point p) { applied.push_back(p); }, [&] { ++completions; });
    EXPECT_TRUE(animator->animating());
    env.advance(animator->springDuration() / 2);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(completions, 0);
    // One axis rises and the other falls, so each must move steadily in its own direction.
    for (size_t i = 1; i < applied.size(); ++i) {
        EXPECT_GE(applied[i].x, applied[i - 1].x);
        EXPECT_LE(applied[i].y, applied[i - 1].y);
    }
    EXPECT_GT(applied.back().x, 10);
    EXPECT_LT(applied.back().x, 110);
    env.advance(animator->springDuration());
    EXPECT_FALSE(animator->animating());
    // An exact match, although a progress of 0.985 would only put x at 108.5. The last step
    // therefore has to apply the end point itself.
    EXPECT_EQ(applied.back(), (vyra::Point { 110, -80 }));
    EXPECT_EQ(completions, 1);
    size_t count = applied.size();
    env.advance(1);
    EXPECT_EQ(applied.size(), count);
}

TEST(PointAnimatorTests, CancelRunsTheCompletionOnce)
{
    vyra::testing::TaskEnvironment env;
    int applied = 0, completions = 0;
    // Watches the animator's lifetime without extending it.
    std::weak_ptr<MRWUIPointAnimator> weak;
    {
        auto animator = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
            {}, { 50, 0 }, [&](vyra::Point) { ++applied; }, [&] { ++completions; });
        weak = animator;
        env.advance(0.1);
        animator->cancel();
        EXPECT_FALSE(animator->animating());
        // A second cancel must not run the completion again.
        animator->cancel();
    }
    EXPECT_EQ(completions, 1);
    int frames = applied;
    env.advance(5);
    EXPECT_EQ(applied, frames);
    EXPECT_TRUE(weak.expired()) << "nothing holds a finished animator";
}

TEST(PointAnimatorTests, NullCallbacksAreAllowed)
{
    vyra::testing::TaskEnvironment env;
    int completions = 0;
    // No applier: no frame does anything, but the animator still ends after its duration.
    auto silent = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
        {}, { 50, 0 }, nullptr, [&] { ++completions; });
    auto unobserved = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion({}, { 50, 0 }, nullptr, nullptr);
    // The extra tenth of a second leaves room for the frame that ends the animation.
    env.advance(silent->springDuration() + 0.1);
    EXPECT_FALSE(silent->animating());
    EXPECT_FALSE(unobserved->animating());
    EXPECT_EQ(completions, 1);
}

}
