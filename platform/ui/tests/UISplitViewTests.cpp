/*
 * Checks a split view controller in its two forms, side by side in a wide window and collapsed in
 * a narrow one. The fixture's show() builds both columns as navigation stacks and lays them out,
 * and the window's size alone decides which form results. In the wide form the display mode button
 * toggles the primary column and the delegate is told of each change. In the narrow form the
 * button is inert, and detail screens go onto the primary's stack.
 */
#include "UIToolkitTestSupport.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class ModeRecorder : public SplitViewControllerDelegate {
public:
    void splitViewControllerWillChangeToDisplayMode(
        SplitViewController& split, SplitViewControllerDisplayMode mode) override
    {
        modes.push_back(mode);
        // The split view's own mode is read during the call, and still being the old one proves
        // that the delegate is told before the change.
        modeAtCall = split.displayMode();
    }
    std::vector<SplitViewControllerDisplayMode> modes;
    SplitViewControllerDisplayMode modeAtCall = SplitViewControllerDisplayMode::Automatic;
};

class UISplitView : public vyra::testing::UIToolkitTest {
protected:
    // Replaces the fixture's window by one of the given size. The delegate is set before the
    // controllers so that no mode change can be missed, and layout is forced so that callers can
    // read frames straight away.
    std::shared_ptr<SplitViewController> show(Rect bounds)
    {
        auto split = std::make_shared<SplitViewController>();
        split->setDelegate(recorder);
        split->setViewControllers({ NavigationController::createWithRootViewController(make("Projects")),
            NavigationController::createWithRootViewController(make("Detail")) });
        window = std::make_shared<Window>(bounds);
        window->setRootViewController(split);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
        return split;
    }
    std::shared_ptr<ModeRecorder> recorder = std::make_shared<ModeRecorder>();
};

}

TEST_F(UISplitView, TheDisplayModeButtonHidesAndShowsThePrimaryColumn)
{
    auto split = show({ 0, 0, 1024, 768 });
    auto primaryView = split->primaryViewController()->view();
    auto secondaryView = split->secondaryViewController()->view();
    ASSERT_EQ(primaryView->superview(), split->view());
    auto button = split->displayModeButtonItem();
    // The same item comes back on every request, so it can sit in a navigation bar and have its
    // title updated in place.
    EXPECT_EQ(split->displayModeButtonItem(), button);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->title(), SplitViewController::kHidePrimaryTitle);

    button->trigger();
    EXPECT_EQ(recorder->modes, (std::vector { SplitViewControllerDisplayMode::PrimaryHidden }));
    // The delegate hears before the change.
    EXPECT_EQ(recorder->modeAtCall, SplitViewControllerDisplayMode::AllVisible);
    EXPECT_EQ(split->displayMode(), SplitViewControllerDisplayMode::PrimaryHidden);
    // Hiding takes the primary's view out of the hierarchy instead of only covering it, and the
    // secondary then fills all 1024 by 768 points.
    EXPECT_EQ(primaryView->superview(), nullptr);
    EXPECT_EQ(secondaryView->frame(), Rect(0, 0, 1024, 768));
    // Showing the primary again reads as going back to it.
    EXPECT_EQ(button->title(), "Projects");

    button->trigger();
    EXPECT_EQ(split->displayMode(), SplitViewControllerDisplayMode::AllVisible);
    EXPECT_EQ(primaryView->superview(), split->view());
    // Any positive x shows that the secondary has made room again; the column's width is left
    // open.
    EXPECT_GT(secondaryView->frame().origin.x, 0);
    EXPECT_EQ(button->title(), SplitViewController::kHidePrimaryTitle);
    EXPECT_EQ(recorder->modes.size(), 2u);
}

TEST_F(UISplitView, TheDisplayModeButtonDoesNothingCollapsed)
{
    auto split = show({ 0, 0, 320, 568 });
    ASSERT_TRUE(split->isCollapsed());
    auto button = split->displayModeButtonItem();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isHidden());
    // Triggered directly, past the disabled state, to show that the item itself does nothing while
    // collapsed and the delegate hears nothing.
    button->trigger();
    EXPECT_TRUE(recorder->modes.empty());
    EXPECT_EQ(split->primaryViewController()->view()->superview(), split->view());
}

TEST_F(UISplitView, CollapsedADetailInItsOwnStackJoinsThePrimaryStack)
{
    auto split = show({ 0, 0, 320, 568 });
    ASSERT_TRUE(split->isCollapsed());
    auto primary = std::dynamic_pointer_cast<NavigationController>(split->primaryViewController());
    ASSERT_TRUE(primary);
    auto summary = make("Summary");
    // Put beside the back button on purpose: while collapsed the item is hidden, so it must not
    // turn up in the bar even when a screen asks for it.
    summary->navigationItem()->setLeftBarButtonItem(split->displayModeButtonItem());
    summary->navigationItem()->setLeftItemsSupplementBackButton(true);
    split->showDetailViewController(NavigationController::createWithRootViewController(summary));
    window->layoutIfNeeded();
    // The bar offers the way back only: there is no column to show or hide.
    std::vector<std::string> buttons;
    for (auto& view : primary->navigationBar()->subviews()) {
        if (auto button = std::dynamic_pointer_cast<Button>(view))
            buttons.push_back(button->currentTitle());
    }
    // The back button carries the title of the screen below. That it says Detail and not Projects
    // shows that the first detail screen had already joined the primary stack.
    EXPECT_EQ(buttons, std::vector<std::string> { "‹ Detail" });
    // One bar over the summary: it is the primary stack's top screen, not a stack pushed inside it.
    EXPECT_EQ(primary->topViewController(), summary);
    // The summary's own navigation controller has been left behind: it now answers to the primary
    // stack.
    EXPECT_EQ(summary->navigationController(), primary);
    for (auto& screen : primary->viewControllers())
        EXPECT_FALSE(std::dynamic_pointer_cast<NavigationController>(screen));

    // A screen without a stack is pushed as it is.
    auto plain = make("Plain");
    split->showDetailViewController(plain);
    // Compared with the controller itself, so it must arrive without a wrapper around it.
    EXPECT_EQ(primary->topViewController(), plain);
}
