/*
 * Checks the animated ring groups, the view that draws them and the achievement badges. The
 * animation tests move a clock by hand through TaskEnvironment and compare the model values, which
 * jump to their targets at once, with the presented values, which follow the clock. The drawing
 * test reads pixels from an image context, and the badge test goes through images, texts and the
 * movie file made for an earned achievement.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/MovieFile.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"
#include "platform/ui/ActivityRingsKit/ActivityPlacedRingGroup.h"
#include "platform/ui/ActivityRingsKit/ActivityRingGroupsViewController.h"
#include "platform/ui/GraphicsContext.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Names only the scale and ring 0's opacity, so the tests can see that what is not named stays as
// it was.
ActivityPlacedRingGroup::Changes pressed()
{
    ActivityPlacedRingGroup::Changes changes;
    changes.ringScale = 0.5;
    changes.opacities = { { 0, 0.2 } };
    return changes;
}

}

TEST(ActivityPlacedRingGroupTest, AnimatedValuesShowOnTheClockWhileTheModelHoldsTheTarget)
{
    vyra::testing::TaskEnvironment env;
    auto group = ActivityPlacedRingGroup::create(3, 40, 1.5, 4);
    std::vector<bool> finished;
    // Linear timing makes the value at half the duration the plain midpoint, which the
    // expectations below rely on.
    group->animate(1, TimingFunction::named(TimingFunction::Name::Linear), pressed(),
        [&](bool done) { finished.push_back(done); });
    EXPECT_EQ(group->ringScale(), 0.5);
    EXPECT_EQ(group->opacityOfRing(0), 0.2);
    env.advance(0.5);
    // Halfway from 1 to 0.5 is 0.75, and halfway from 1 to 0.2 is 0.6.
    EXPECT_DOUBLE_EQ(group->presentedRingScale(), 0.75);
    EXPECT_DOUBLE_EQ(group->presentedOpacityOfRing(0), 0.6);
    EXPECT_DOUBLE_EQ(group->presentedOpacityOfRing(1), 1);
    EXPECT_TRUE(group->isAnimating());
    env.advance(0.5);
    EXPECT_FALSE(group->isAnimating());
    // Comparing the whole list shows that the completion ran exactly once, and with true.
    EXPECT_EQ(finished, (std::vector<bool> { true }));
}

TEST(ActivityPlacedRingGroupTest, ANewValueTakesOverAndTheOldAnimationEndsUnfinished)
{
    vyra::testing::TaskEnvironment env;
    auto group = ActivityPlacedRingGroup::create(3, 40, 1.5, 4);
    std::vector<bool> first, second;
    ActivityPlacedRingGroup::Changes move;
    move.center = Point { 100, 0 };
    group->animate(1, TimingFunction::named(TimingFunction::Name::Linear), move, [&](bool d) { first.push_back(d); });
    env.advance(0.5);
    // From where it shows now.
    ActivityPlacedRingGroup::Changes back;
    back.center = Point { 0, 0 };
    group->animate(1, TimingFunction::named(TimingFunction::Name::Linear), back, [&](bool d) { second.push_back(d); });
    // Lets the first animation's completion arrive while the clock stands still; the centre is
    // still at 50 afterwards.
    env.runUntilIdle();
    EXPECT_EQ(first, (std::vector<bool> { false }));
    EXPECT_DOUBLE_EQ(group->presentedCenter().x, 50);
    env.advance(0.5);
    // Halfway from the presented 50 back to 0. Starting from the first animation's target of 100
    // would give 50 here.
    EXPECT_DOUBLE_EQ(group->presentedCenter().x, 25);
    // Setting the value outright ends the animation too.
    group->setCenter({ 7, 8 });
    env.runUntilIdle();
    EXPECT_EQ(second, (std::vector<bool> { false }));
    EXPECT_EQ(group->presentedCenter(), (Point { 7, 8 }));
}

TEST(ActivityRingGroupsViewTest, DrawsEachGroupAtItsCentreFromTheMiddle)
{
    auto group = ActivityPlacedRingGroup::create(3, 40, 1.5, 4);
    group->setPercentageOfRing(2, 0.5);
    // Both ends of the gradient are the same red, so the sampled pixel does not depend on where
    // along the ring it lies.
    group->setTopColorBottomColorOfRing(2, Color::rgb(1, 0, 0), Color::rgb(1, 0, 0));
    // The offset counts from the view's middle at (100, 50), which puts the group's centre at (50,
    // 70).
    group->setCenter({ -50, 20 });
    auto rings = std::make_shared<ActivityRingGroupsViewController>(
        std::vector<ActivityPlacedRingGroupPtr> { group }, 3, 7, 44);
    auto view = rings->view();
    view->setFrame({ 0, 0, 200, 100 });
    auto context = GraphicsContext::createImageContext({ 200, 100 }, false, 1);
    view->drawRect(*context, view->bounds());
    auto image = context->makeImage();
    // The move ring's top at (50, 70 - 15): red; the view's middle: nothing.
    EXPECT_GT(image->pixelAt(50, 70 - 15).red, 0.5);
    // Full transparency can be read back because the context was created non-opaque, and the
    // view's middle lies well outside the group.
    EXPECT_EQ(image->pixelAt(100, 50).alpha, 0);
}

TEST(ActivityAchievementBadgeTest, BadgesByClassMoviesForEarnedKindsAndTexts)
{
    vyra::testing::ScopedRoot root;
    AchievementRecord placeholder;
    placeholder.achievementType = 17;
    placeholder.value = 365;
    EXPECT_EQ(ActivityAchievementBadge::badgeImageForAchievement(placeholder, 0)->size().width,
        ActivityAchievementBadge::kSmallBadgeSide);
    EXPECT_EQ(ActivityAchievementBadge::badgeImageForAchievement(placeholder, 1)->size().width,
        ActivityAchievementBadge::kLargeBadgeSide);
    EXPECT_EQ(ActivityAchievementBadge::localizedTitle(placeholder), "365 Move Goal Count");
    EXPECT_EQ(ActivityAchievementBadge::localizedDescriptionForCount(placeholder, 0), "Not earned yet.");
    EXPECT_EQ(ActivityAchievementBadge::localizedDescriptionForCount(placeholder, 3), "Earned 3 times.");
    // The placeholder has no completion date, so there is no movie for it.
    EXPECT_FALSE(ActivityAchievementBadge::badgeMovieURLForAchievement(placeholder));

    AchievementRecord earned = placeholder;
    // The date is the only difference from the placeholder, so it alone brings the movie.
    earned.completionDate = Date { 800000000 };
    auto url = ActivityAchievementBadge::badgeMovieURLForAchievement(earned);
    ASSERT_TRUE(url);
    auto movie = MovieFile::read(*url);
    ASSERT_TRUE(movie);
    EXPECT_DOUBLE_EQ(movie->duration(), ActivityAchievementBadge::kMovieDuration);
    // Made once: asked again, the same file.
    EXPECT_EQ(ActivityAchievementBadge::badgeMovieURLForAchievement(earned), url);
    // Also has a completion date, but its type is 14: a date is not enough, the kind must have a
    // movie too.
    AchievementRecord dated;
    dated.achievementType = 14;
    dated.completionDate = Date { 800000000 };
    EXPECT_FALSE(ActivityAchievementBadge::badgeMovieURLForAchievement(dated));
}
