/*
 * Runs the achievements grid, its detail screen and the transitions between them in a window with
 * a navigation controller, fed by a record store created for each test. Records are saved, the
 * grid is shown, and a cell is selected through the collection view's delegate method. Pending
 * store and main-queue work is drained by settling, while fades, zooms and movie playback move on
 * by advancing the test clock. The checks then read cells, frames, the navigation state and the
 * movie animator at chosen moments. A last test covers the detail's text view alone.
 */
#include "activity/achievements/AchievementsDetailViewController.h"
#include "activity/achievements/AchievementsViewController.h"
#include "activity/data/FitnessDayViewCache.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/media/AudioSession.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"
#include "platform/ui/ActivityRingsKit/ActivityNavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vyra;

namespace {

// Holds the environment, store and screens that the tests share. A test calls show() before it
// uses m_grid, m_navigation or m_window.
class AchievementsViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Screen::setMainScreenModel(Screen::Model::Large);
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(FITNESS_RESOURCE_DIR));
        // The scoped root is set up before the store is created, and TearDown releases them in the
        // opposite order.
        m_root = std::make_unique<vyra::testing::ScopedRoot>();
        m_store = HealthRecordStore::create();
        // show() passes no store to the grid, so the store is registered here, ahead of any
        // screen.
        FitnessDayViewCache::setHealthStore(m_store);
    }
    // The screens go first, from the window inwards, so that work they left behind can finish
    // while the store still exists. The process-wide bundle and screen model are reset last, so
    // they do not leak into the next test.
    void TearDown() override
    {
        m_window.reset();
        m_navigation.reset();
        m_grid.reset();
        // Must come before m_store is cleared, because settle() dereferences it.
        settle();
        m_store = nullptr;
        HealthRecordStore::resetSharedEngine();
        m_root.reset();
        ResourceBundle::setMainBundle(nullptr);
        Screen::setMainScreenModel(Screen::Model::Medium);
    }
    void settle()
    {
        // Finished store work can queue main-queue tasks, and those can start more store work, so
        // one pass of each may not be enough. Four rounds cover several such hops.
        for (int i = 0; i < 4; ++i) {
            m_store->waitUntilIdle();
            m_env.runUntilIdle();
        }
    }
    // May be called more than once in a test: each call replaces the grid, the navigation
    // controller and the window.
    void show()
    {
        m_grid = AchievementsViewController::create();
        m_navigation = ActivityNavigationController::create(m_grid);
        m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        // Pending loads finish before the layout pass, so the cells are laid out from the loaded
        // entries.
        settle();
        m_window->layoutIfNeeded();
    }
    // Here the day counts forward from the base date, so a larger number is a later record:
    // save(9, 1) is dated 800086400. The save has completed when this returns.
    AchievementPtr save(uint32_t type, double day, bool viewed = false, std::string identifier = {})
    {
        auto record = std::make_shared<AchievementRecord>();
        record->achievementType = type;
        record->completionDate = Date { 800000000 + day * 86400 };
        record->viewed = viewed;
        record->identifier = identifier.empty() ? "a" + std::to_string(type) + "-" + std::to_string(day) : identifier;
        record->sourceName = "Watch";
        auto saved = m_store->saveObjectsAndWait({ record });
        // error() is read only when the save failed, since a successful result has none to
        // describe.
        EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error().description());
        return record;
    }
    std::shared_ptr<AchievementsViewCell> cellAt(long item)
    {
        return std::static_pointer_cast<AchievementsViewCell>(
            m_grid->collectionView()->cellForItemAtIndexPath({ 0, item }));
    }
    // Gives the first cell of a type, or -1 if there is none. Types 13 and 17 have several cells,
    // and type 14 has two once it is earned, so this does not single one out there. The entries
    // must be loaded already.
    long itemOfType(uint32_t type)
    {
        auto& entries = *m_grid->countedAchievements();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]->achievementType() == type)
                return static_cast<long>(i);
        }
        return -1;
    }
    // Selects through the delegate method, not a touch. The first advance ends the grid's fade,
    // after which the push starts; the extra second covers the transition, and settling lets
    // background loading finish.
    void tapItem(long item)
    {
        m_grid->collectionViewDidSelectItemAtIndexPath(*m_grid->collectionView(), { 0, item });
        m_env.advance(AchievementsViewController::kFadeDuration);
        m_env.advance(1);
        settle();
    }

    // Declared first, so it is destroyed last, after the members below it.
    vyra::testing::TaskEnvironment m_env;
    std::unique_ptr<vyra::testing::ScopedRoot> m_root;
    HealthRecordStorePtr m_store;
    std::shared_ptr<AchievementsViewController> m_grid;
    std::shared_ptr<NavigationController> m_navigation;
    std::shared_ptr<Window> m_window;
};

}

TEST_F(AchievementsViewControllerTest, AnEmptyStoreShowsTheNineteenPlaceholders)
{
    show();
    // Asserted because the next line dereferences it.
    ASSERT_TRUE(m_grid->countedAchievements());
    EXPECT_EQ(m_grid->countedAchievements()->size(), 19u);
    EXPECT_EQ(m_grid->collectionView()->numberOfItemsInSection(0), 19u);
    EXPECT_EQ(m_grid->title(), "Achievements");
    auto first = cellAt(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->achievement()->achievementType, 1u);
    // A placeholder has a badge image but no "NEW" mark.
    EXPECT_EQ(first->titleLabel()->text(), "");
    EXPECT_TRUE(first->badgeView()->image());
}

TEST_F(AchievementsViewControllerTest, GridGeometryByScreenHeight)
{
    struct Case {
        Screen::Model model;
        double interitem, line, vertical, horizontal;
    };
    const Case cases[] = {
        { Screen::Model::Small, 4, 8, 12, 12 },
        { Screen::Model::Medium, 17, 8, 18, 26.5 },
        { Screen::Model::Large, 18.6667, 9.3333, 19.3333, 24.3333 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.model));
        // The model has to be set before show(), which sizes the window from the main screen.
        Screen::setMainScreenModel(c.model);
        show();
        auto& layout = *m_grid->collectionViewLayout();
        EXPECT_DOUBLE_EQ(layout.minimumInteritemSpacing(), c.interitem);
        EXPECT_DOUBLE_EQ(layout.minimumLineSpacing(), c.line);
        EXPECT_EQ(layout.sectionInset(), (EdgeInsets { c.vertical, c.horizontal, c.vertical, c.horizontal }));
        double width = Screen::mainScreen().bounds().size.width;
        // Two gaps and two side insets come off the width before it is split in three. On Medium
        // that is 2 * 17 + 2 * 26.5 = 87 points, and the rest is divided by 3 and rounded down to
        // whole points.
        double side = std::floor((width - 2 * c.interitem - 2 * c.horizontal) / 3);
        EXPECT_EQ(layout.itemSize(), (Size { side, side }));
        // Three columns: the third badge ends inside the right inset.
        EXPECT_NEAR(m_grid->collectionView()->frameForItemAtIndexPath({ 0, 2 })->maxX(), width - c.horizontal, 1);
    }
}

TEST_F(AchievementsViewControllerTest, ANewRecordIsMarkedUntilItsDetailWasShownAlsoAfterAReload)
{
    // Saved with viewed left false, which is what earns the cell its "NEW" mark.
    auto record = save(9, 1);
    show();
    long item = itemOfType(9);
    ASSERT_GE(item, 0);
    ASSERT_TRUE(cellAt(item));
    EXPECT_EQ(cellAt(item)->titleLabel()->text(), "NEW");

    tapItem(item);
    // The grid and the detail: the push really happened.
    ASSERT_EQ(m_navigation->viewControllers().size(), 2u);
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->numberOfTimesEarned(), 1u);
    // An earned record shows no static badge.
    EXPECT_TRUE(detail->achievementView()->badgeView()->isHidden());
    settle();
    // The mark goes while the detail is still open, before any explicit reload.
    EXPECT_EQ(cellAt(item)->titleLabel()->text(), "");

    m_navigation->popViewControllerAnimated(true);
    m_env.advance(1);
    settle();
    // The pop must clear the remembered achievement and give touches back, or the grid could not
    // open another cell.
    EXPECT_EQ(m_grid->transitioningAchievement(), nullptr);
    EXPECT_TRUE(m_grid->collectionView()->isUserInteractionEnabled());
    m_grid->reloadAchievements();
    settle();
    // The item is looked up again because a reload builds the entries anew. An empty title here
    // shows that the viewed state outlived the cell that first displayed it.
    EXPECT_EQ(cellAt(itemOfType(9))->titleLabel()->text(), "");
    EXPECT_TRUE(cellAt(itemOfType(9))->achievement()->viewed);
}

TEST_F(AchievementsViewControllerTest, APlaceholderZoomsToItsDetailAndBack)
{
    show();
    long item = itemOfType(3);
    // Kept from before the push, so the end of the test can check that this same badge view is
    // visible again.
    auto badge = cellAt(item)->badgeView();
    m_grid->collectionViewDidSelectItemAtIndexPath(*m_grid->collectionView(), { 0, item });
    // Touches are off from the moment of selection, so a second tap cannot start another push
    // during the fade.
    EXPECT_FALSE(m_grid->collectionView()->isUserInteractionEnabled());
    m_env.advance(AchievementsViewController::kFadeDuration);
    // The others faded out, the tapped one stays.
    EXPECT_EQ(cellAt(item)->alpha(), 1);
    EXPECT_EQ(cellAt(item + 1)->alpha(), 0);
    // The detail is already on top of the stack here, although its zoom is still running.
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_TRUE(m_navigation->isInTransition());
    m_env.advance(ActivityCrossFadeZoomAnimator::kDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    EXPECT_FALSE(detail->achievementView()->badgeView()->isHidden());
    EXPECT_EQ(detail->achievementView()->badgeView()->image()->size().width, ActivityAchievementBadge::kLargeBadgeSide);
    // An unearned kind shows its title and the fixed "Not earned yet." line.
    EXPECT_EQ(detail->achievementView()->descriptionLabel()->text(), "Perfect Week\nNot earned yet.");
    // The badge over the text, both on the screen: label 58 points above the bottom, badge 24 in from the sides.
    Size screen = Screen::mainScreen().bounds().size;
    Rect label = detail->achievementView()->descriptionLabel()->frame();
    Rect badgeFrame = detail->achievementView()->badgeView()->frame();
    // An upper and a lower bound are enough to show that the label hugs its text and does not fill
    // the screen.
    EXPECT_GT(label.size.height, 0);
    EXPECT_LT(label.size.height, 100);
    EXPECT_DOUBLE_EQ(label.maxY(), screen.height - 58);
    EXPECT_EQ(label.origin.x, 16);
    EXPECT_EQ(badgeFrame.origin.x, 24);
    // 24 points on each side leave the screen width less 48.
    EXPECT_EQ(badgeFrame.size.width, screen.width - 48);
    EXPECT_LT(badgeFrame.maxY(), label.origin.y);
    // Shown where laid out: the bars do not push the content down.
    m_window->layoutIfNeeded();
    // The frame checked above is relative to the label's superview. Converting to a null view
    // gives window coordinates, so a content view shifted by the bars would fail here although its
    // own layout is right.
    EXPECT_DOUBLE_EQ(detail->achievementView()
                         ->descriptionLabel()
                         ->convertRectToView(detail->achievementView()->descriptionLabel()->bounds(), nullptr)
                         .maxY(),
        screen.height - 58);

    m_navigation->popViewControllerAnimated(true);
    // The way back runs in reverse: first the zoom, then the fade that brings the other cells back
    // to full opacity.
    m_env.advance(ActivityCrossFadeZoomAnimator::kDuration);
    m_env.advance(AchievementsViewController::kFadeDuration);
    EXPECT_EQ(cellAt(item + 1)->alpha(), 1);
    EXPECT_TRUE(m_grid->collectionView()->isUserInteractionEnabled());
    EXPECT_FALSE(badge->isHidden());
}

TEST_F(AchievementsViewControllerTest, AGridReloadedWhileTheDetailWasOpenEndsThePopOnAFade)
{
    show();
    long item = itemOfType(3);
    tapItem(item);
    // Remembered to show later that a failed lookup does not scroll the grid.
    double offset = m_grid->collectionView()->contentOffset().y;
    // The placeholder's entry is gone by the time the detail closes.
    save(3, 2);
    settle();
    // The saved record fills the type-3 placeholder, so the achievement remembered at the tap no
    // longer matches an entry.
    ASSERT_EQ(m_grid->indexOfAchievement(m_grid->transitioningAchievement()), AchievementsViewController::kNotFound);
    // With nothing to scroll to, the offset must stay as it was.
    m_grid->scrollToAchievement(m_grid->transitioningAchievement());
    EXPECT_EQ(m_grid->collectionView()->contentOffset().y, offset);
    m_navigation->popViewControllerAnimated(true);
    // The pop has no cell to zoom back to, yet it must still complete; otherwise the navigation
    // controller would stay in transition.
    m_env.advance(ActivityCrossFadeZoomAnimator::kDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    EXPECT_EQ(m_navigation->topViewController(), m_grid);
}

TEST_F(AchievementsViewControllerTest, AnEarnedBadgesMovieGrowsIntoTheDetailStopsOnItsStillFrameAndShrinksBack)
{
    save(9, 1, true);
    show();
    long item = itemOfType(9);
    auto cell = cellAt(item);
    // Taken before the push, in the coordinates of the grid view's superview, as the target that
    // the movie layer must return to.
    Rect cellBadge = cell->convertRectToView(cell->badgeFrame(), m_grid->view()->superview().get());
    m_grid->collectionViewDidSelectItemAtIndexPath(*m_grid->collectionView(), { 0, item });
    m_env.advance(AchievementsViewController::kFadeDuration);
    auto animator = m_grid->detailTransitionAnimator();
    ASSERT_TRUE(animator);
    auto layer = animator->moviePlayerLayer();
    // Mixing keeps a badge movie from silencing audio that is playing elsewhere.
    EXPECT_EQ(AudioSession::sharedInstance().categoryOptions(), AudioSession::kCategoryOptionMixWithOthers);
    // The movie loads in the background; the push waits for it.
    EXPECT_TRUE(m_navigation->isInTransition());
    settle();
    // All three observations end once the movie is ready, so no later player change can start the
    // zoom again.
    EXPECT_FALSE(animator->observingPlayerDurationKey());
    EXPECT_FALSE(animator->observingPlayerItemStatusKey());
    EXPECT_FALSE(animator->observingPlayerLayerReadyKey());
    // The movie layer has taken over from the cell: one is opaque as the other disappears, so the
    // badge is not seen twice.
    EXPECT_EQ(layer->opacity(), 1);
    EXPECT_EQ(cell->alpha(), 0);
    m_env.advance(AchievementsDetailMovieTransitionAnimator::kZoomUpDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(layer->frame(), detail->endingFrameForDetailMovieTransition());
    EXPECT_EQ(animator->movieView()->superview(), m_navigation->view());
    // Over the detail, which is black.
    auto& shown = m_navigation->view()->subviews();
    // Later subviews draw over earlier ones, so the movie needs the higher index to be seen.
    EXPECT_GT(std::find(shown.begin(), shown.end(), animator->movieView()) - shown.begin(),
        std::find(shown.begin(), shown.end(), detail->view()) - shown.begin());
    // Long enough for playback to reach the pause time, where the rate drops to 0 and the badge
    // rests on that frame.
    m_env.advance(2);
    EXPECT_EQ(animator->moviePlayer()->rate(), 0);
    EXPECT_NEAR(animator->moviePlayer()->currentTime(), AchievementsViewController::kMoviePauseTime, 1e-6);

    m_navigation->popViewControllerAnimated(true);
    // The pop sets the movie going again from its still frame while it shrinks.
    EXPECT_EQ(animator->moviePlayer()->rate(), 1);
    m_env.advance(AchievementsDetailMovieTransitionAnimator::kZoomDownDuration);
    settle();
    EXPECT_FALSE(m_navigation->isInTransition());
    // The layer ends on the cell's badge to within rounding, so the swap back to the cell does not
    // jump.
    EXPECT_NEAR(layer->frame().origin.x, cellBadge.origin.x, 1e-6);
    EXPECT_NEAR(layer->frame().origin.y, cellBadge.origin.y, 1e-6);
    EXPECT_NEAR(layer->frame().size.width, cellBadge.size.width, 1e-6);
    EXPECT_EQ(animator->movieView()->superview(), nullptr);
    m_env.advance(AchievementsViewController::kFadeDuration);
    // The animator outlives the zoom and is released only after the grid's closing fade.
    EXPECT_EQ(m_grid->detailTransitionAnimator(), nullptr);
    EXPECT_EQ(cellAt(item)->alpha(), 1);
}

TEST_F(AchievementsViewControllerTest, ABadgeMovieThatFailsToLoadStillFinishesThePush)
{
    auto record = save(9, 1, true);
    show();
    // The kind's movie file, made and then broken.
    auto movie = ActivityAchievementBadge::badgeMovieURLForAchievement(*record);
    ASSERT_TRUE(movie);
    // Broken after the grid is shown but before the tap, so the transition is what meets the
    // unreadable file.
    std::ofstream(*movie, std::ios::trunc) << "not a movie";
    tapItem(itemOfType(9));
    m_env.advance(AchievementsDetailMovieTransitionAnimator::kZoomUpDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    // Without the movie the detail must still end up opaque and open to touches, or the user would
    // be stuck on it.
    EXPECT_EQ(detail->view()->alpha(), 1);
    EXPECT_TRUE(detail->view()->isUserInteractionEnabled());
    auto animator = m_grid->detailTransitionAnimator();
    ASSERT_TRUE(animator);
    // Failure cleans up as success does: the movie view is gone and no observation is left. The
    // animator itself stays, because the pop still has to run.
    EXPECT_EQ(animator->movieView()->superview(), nullptr);
    EXPECT_FALSE(animator->observingPlayerDurationKey());
    EXPECT_FALSE(animator->observingPlayerItemStatusKey());
    EXPECT_FALSE(animator->observingPlayerLayerReadyKey());
    // And back.
    m_navigation->popViewControllerAnimated(true);
    m_env.advance(AchievementsDetailMovieTransitionAnimator::kZoomDownDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    EXPECT_EQ(m_navigation->topViewController(), m_grid);
}

TEST_F(AchievementsViewControllerTest, AnEarnedKindWithoutAMovieOpensByTheDefaultTransitionWithNoBadge)
{
    save(14, 1, true);
    show();
    // Type 14 has an earned cell beside its placeholder, so the search also asks for a count of 1.
    long item = -1;
    auto& entries = *m_grid->countedAchievements();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->achievementType() == 14 && entries[i]->numberOfTimesEarned() == 1)
            item = static_cast<long>(i);
    }
    ASSERT_GE(item, 0);
    m_grid->collectionViewDidSelectItemAtIndexPath(*m_grid->collectionView(), { 0, item });
    m_env.advance(AchievementsViewController::kFadeDuration);
    // No movie animator is made for this kind, so the push takes the default duration instead of a
    // zoom.
    EXPECT_EQ(m_grid->detailTransitionAnimator(), nullptr);
    m_env.advance(kTransitionDuration);
    EXPECT_FALSE(m_navigation->isInTransition());
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(m_navigation->topViewController());
    ASSERT_TRUE(detail);
    // The static badge is hidden for any earned record, even one that has no movie to show in its
    // place.
    EXPECT_TRUE(detail->achievementView()->badgeView()->isHidden());
    EXPECT_EQ(detail->achievementView()->descriptionLabel()->text(), "Special Day\nEarned once.");
}

// Breaks inside the title become spaces, so the one break left separates title from description.
// The first and last characters are sampled to show that each part has its own colour.
TEST(AchievementViewTest, ATitleWithLineBreaksShowsOnOneLineOverItsDescription)
{
    AchievementView view;
    view.setTitleDescription("Longest\nSession\nEver", "Earned 2 times.");
    EXPECT_EQ(view.descriptionLabel()->text(), "Longest Session Ever\nEarned 2 times.");
    auto& text = *view.descriptionLabel()->attributedText();
    EXPECT_EQ(text.attributesAt(0).foregroundColor, Color::whiteColor());
    EXPECT_EQ(text.attributesAt(text.string().size() - 1).foregroundColor, Color::rgb(0.56, 0.56, 0.58, 1.0));
}
