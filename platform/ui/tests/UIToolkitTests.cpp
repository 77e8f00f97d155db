/*
 * Exercises the toolkit from the outside: controller lifecycles, hit testing, gestures, table
 * views, alerts and an application's background tasks. Touches enter a view tree directly through
 * the window or through a UIDriver, and time moves as a test advances its TaskEnvironment, so
 * animations, gesture timeouts and background limits can be checked just before and just after
 * they fall due. Callbacks append to a log, a vector or a counter, which is compared with the
 * exact expected order. The table tests change their data source first and announce the change to
 * the table afterwards. Tests that launch an Application reset the shared one at the end.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using Log = std::vector<std::string>;

// Records its lifecycle callbacks into a shared log.
class RecordingController : public ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<Log> log)
        : m_name(std::move(name))
        , m_log(std::move(log))
    {
        // The title is also the tab's label, so the tab test can find and tap a controller by this
        // name.
        setTitle(m_name);
    }
    void viewDidLoad() override { m_log->push_back(m_name + " didLoad"); }
    void viewWillAppear(bool) override { m_log->push_back(m_name + " willAppear"); }
    void viewDidAppear(bool) override { m_log->push_back(m_name + " didAppear"); }
    void viewWillDisappear(bool) override { m_log->push_back(m_name + " willDisappear"); }
    void viewDidDisappear(bool) override { m_log->push_back(m_name + " didDisappear"); }

private:
    std::string m_name;
    // Shared with the fixture, so callbacks of all controllers land in one sequence and their
    // relative order can be checked.
    std::shared_ptr<Log> m_log;
};

// Setup for the lifecycle tests. The environment is declared first, so it exists before the window
// is built and is destroyed after it.
struct Fixture {
    vyra::testing::TaskEnvironment env;
    std::shared_ptr<Log> log = std::make_shared<Log>();
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<RecordingController> make(const std::string& name)
    {
        return std::make_shared<RecordingController>(name, log);
    }
    // Returns what was logged since the last call. The vector is emptied in place, not replaced,
    // because the controllers hold pointers to this same one.
    Log take()
    {
        Log out = *log;
        log->clear();
        return out;
    }
};

}

TEST(UILifecycle, PushAndPopRunAppearanceCallbacksInOrderAndCompleteOnTheClock)
{
    Fixture f;
    auto a = f.make("A");
    auto nav = NavigationController::createWithRootViewController(a);
    f.window->setRootViewController(nav);
    f.window->makeKeyAndVisible();
    // Showing the window involves no animation, so the root gets both appearance callbacks without
    // the clock moving.
    EXPECT_EQ(f.take(), (Log { "A didLoad", "A willAppear", "A didAppear" }));

    auto b = f.make("B");
    nav->pushViewController(b, true);
    // An animated push loads the new view and sends both "will" callbacks at once, the outgoing
    // controller first. The "did" callbacks wait until the transition time has passed.
    EXPECT_EQ(f.take(), (Log { "B didLoad", "A willDisappear", "B willAppear" }));
    EXPECT_TRUE(nav->isInTransition());
    f.env.advance(kTransitionDuration);
    EXPECT_EQ(f.take(), (Log { "A didDisappear", "B didAppear" }));
    EXPECT_EQ(b->parentViewController(), nav);
    EXPECT_EQ(b->navigationController(), nav);

    auto popped = nav->popViewControllerAnimated(false);
    EXPECT_EQ(popped, b);
    // Without animation all four callbacks run inside the pop call, still in two pairs: both
    // "will" callbacks, then both "did" callbacks, with the leaving controller first in each.
    EXPECT_EQ(f.take(), (Log { "B willDisappear", "A willAppear", "B didDisappear", "A didAppear" }));
    // Popping also cuts the parent link that the push had set.
    EXPECT_EQ(b->parentViewController(), nullptr);
    // Only the root is left: nothing to pop.
    EXPECT_EQ(nav->popViewControllerAnimated(true), nullptr);
}

TEST(UILifecycle, PushDuringATransitionFinishesTheRunningOneFirst)
{
    Fixture f;
    auto nav = NavigationController::createWithRootViewController(f.make("A"));
    f.window->setRootViewController(nav);
    f.window->makeKeyAndVisible();
    f.take();
    nav->pushViewController(f.make("B"), true);
    // This push arrives while the one from A to B is still running. That transition is completed
    // on the spot, so A and B get their "did" callbacks before C loads its view, and no controller
    // sees a "will" without its matching "did".
    nav->pushViewController(f.make("C"), true);
    f.env.advance(1);
    // Five entries for each push, with no interleaving between the two.
    EXPECT_EQ(f.take(),
        (Log { "B didLoad", "A willDisappear", "B willAppear", "A didDisappear", "B didAppear", "C didLoad",
            "B willDisappear", "C willAppear", "B didDisappear", "C didAppear" }));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST(UILifecycle, FullScreenPresentationHidesThePresenterAndDismissalRestoresIt)
{
    Fixture f;
    auto a = f.make("A");
    f.window->setRootViewController(a);
    f.window->makeKeyAndVisible();
    f.take();
    auto m = f.make("M");
    bool presented = false, dismissed = false;
    a->presentViewController(m, true, [&] { presented = true; });
    // The order differs from a push: the arriving controller is told first, then the one being
    // covered.
    EXPECT_EQ(f.take(), (Log { "M didLoad", "M willAppear", "A willDisappear" }));
    // The completion block belongs to the end of the animation, not to the call.
    EXPECT_FALSE(presented);
    f.env.advance(kTransitionDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(f.take(), (Log { "A didDisappear", "M didAppear" }));
    // Once the full-screen presentation has finished, the presenter's view is taken out of the
    // window. Dismissal puts it back, as the last check of this test shows.
    EXPECT_EQ(a->view()->superview(), nullptr);
    EXPECT_EQ(m->presentingViewController(), a);

    // A second presentation from the same controller is refused.
    a->presentViewController(f.make("N"), false);
    EXPECT_EQ(a->presentedViewController(), m);
    // Drops whatever the refused presentation may have logged, so the next comparison covers the
    // dismissal alone.
    f.take();

    // With no animation the completion block has already run when the call returns, so the flag
    // can be checked without advancing the clock.
    m->dismissViewController(false, [&] { dismissed = true; });
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(f.take(), (Log { "M willDisappear", "A willAppear", "M didDisappear", "A didAppear" }));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(a->view()->superview(), f.window);
}

TEST(UILifecycle, TabSwitchesAppearOneAndDisappearTheOther)
{
    Fixture f;
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({ f.make("One"), f.make("Two") });
    f.window->setRootViewController(tabs);
    f.window->makeKeyAndVisible();
    // Only the selected tab loads its view. "Two" is missing here and loads when its tab is first
    // tapped.
    EXPECT_EQ(f.take(), (Log { "One didLoad", "One willAppear", "One didAppear" }));
    vyra::testing::UIDriver driver(f.window, &f.env);
    EXPECT_NE(driver.screenText().find("Tab \"One\" (selected)"), std::string::npos);
    ASSERT_TRUE(driver.tap("Two").ok());
    // The new view loads before the old controller hears that it will disappear, as in an animated
    // push.
    EXPECT_EQ(
        f.take(), (Log { "Two didLoad", "One willDisappear", "Two willAppear", "One didDisappear", "Two didAppear" }));
    EXPECT_EQ(tabs->selectedIndex(), 1u);
}

TEST(UIHitTesting, DeepestVisibleInteractiveViewWinsFrontMostFirst)
{
    vyra::testing::TaskEnvironment env;
    auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto front = std::make_shared<View>(Rect(50, 50, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20)); // in front's coordinates: 60...80
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(child);
    // The point (70, 70) lies in all three subviews. Front is searched before back because it was
    // added later, and within front the child wins over its parent.
    EXPECT_EQ(root->hitTest({ 70, 70 }), child);
    EXPECT_EQ(root->hitTest({ 55, 55 }), front); // overlap: the later subview is in front
    EXPECT_EQ(root->hitTest({ 20, 20 }), back);
    // Inside root but outside both subviews, so root itself is the answer. The next point lies
    // outside root and gives null.
    EXPECT_EQ(root->hitTest({ 190, 10 }), root);
    EXPECT_EQ(root->hitTest({ 250, 10 }), nullptr);

    front->setUserInteractionEnabled(false); // its subtree no longer takes touches
    // Disabling front takes the child out as well, although the child is still enabled, and the
    // search goes on to the sibling behind.
    EXPECT_EQ(root->hitTest({ 70, 70 }), back);
    front->setUserInteractionEnabled(true);
    child->setHidden(true);
    // A hidden child is skipped, but its parent can still take the touch.
    EXPECT_EQ(root->hitTest({ 70, 70 }), front);
    front->setAlpha(0);
    // Zero alpha counts like hidden: front is passed over and back, which also contains the point,
    // is hit.
    EXPECT_EQ(root->hitTest({ 70, 70 }), back);

    // Bounds origin (scrolling) shifts the subviews.
    front->setAlpha(1);
    child->setHidden(false);
    // Only the bounds origin changes, so front stays in place while its contents move up by 10.
    // The child now covers y from 50 + 10 - 10 = 50 to 70.
    front->setBounds({ 0, 10, 100, 100 });
    EXPECT_EQ(root->hitTest({ 70, 65 }), child);
    // The child's origin is (10, 10) in front. Subtracting the bounds origin (0, 10) and adding
    // front's position (50, 50) gives (60, 50). A null target asks for coordinates at the top of
    // the tree.
    EXPECT_EQ(child->convertPointToView({ 0, 0 }, nullptr), (Point { 60, 50 }));
}

TEST(UIHitTesting, TapsReachControlsAndTheirActionsThroughTheWindow)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle("Go");
    button->setFrame({ 20, 20, 80, 44 });
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEvents::kTouchUpInside);
    // The frame has no width or height, yet the taps below must reach the switch.
    auto toggle = std::make_shared<Switch>(Rect(20, 100, 0, 0));
    // The label is the name under which the driver finds the switch, since it has no title.
    toggle->setAccessibilityLabel("Wi-Fi");
    std::vector<bool> values;
    // The cast holds because this action is attached to the switch alone.
    toggle->addAction(
        [&](Control& c) { values.push_back(static_cast<Switch&>(c).isOn()); }, ControlEvents::kValueChanged);
    window->addSubview(button);
    window->addSubview(toggle);
    // A covering view that takes no touches lets them through.
    auto overlay = std::make_shared<View>(Rect(0, 0, 320, 568));
    // The overlay is added last and covers the whole window, so without this line it would be hit
    // in place of both controls.
    overlay->setUserInteractionEnabled(false);
    window->addSubview(overlay);

    vyra::testing::UIDriver driver(window, &env);
    ASSERT_TRUE(driver.tap("Go").ok());
    ASSERT_TRUE(driver.tap("Wi-Fi").ok());
    ASSERT_TRUE(driver.tap("Wi-Fi").ok());
    EXPECT_EQ(taps, 1);
    // The switch starts off, so two taps report on and then off, with the new value already set
    // when the action runs.
    EXPECT_EQ(values, (std::vector<bool> { true, false }));
    EXPECT_EQ(driver.screenText(), "Button \"Go\"\nSwitch \"Wi-Fi\" off\n");
    button->setEnabled(false);
    // The driver reports success because it found the button. Being disabled only keeps the action
    // from firing, so the count stays at 1. A name that is not on screen is what makes a tap fail.
    ASSERT_TRUE(driver.tap("Go").ok());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(driver.tap("Nothing").ok());
}

TEST(UIGestures, TapRecognizerOnASuperviewLeavesButtonsTheirTaps)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto container = std::make_shared<View>(Rect(0, 0, 320, 300));
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle("Press");
    button->setFrame({ 10, 10, 100, 44 });
    container->addSubview(button);
    window->addSubview(container);
    int buttonTaps = 0, gestureTaps = 0;
    button->addAction([&](Control&) { ++buttonTaps; }, ControlEvents::kTouchUpInside);
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizerState::Recognized)
            ++gestureTaps;
    });
    // The recognizer sits on the button's superview, so a touch on the button could concern both
    // of them.
    container->addGestureRecognizer(tap);
    vyra::testing::UIDriver driver(window, &env);
    ASSERT_TRUE(driver.tap("Press").ok());
    // Inside the container, which is 300 high, but outside the button, which ends at (110, 54).
    driver.tapAt({ 200, 200 });
    // Each tap counts exactly once: the first goes to the button and not to the recognizer, the
    // second the other way round.
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(gestureTaps, 1);
    // The state is compared only after pending tasks have run, by which time the recognizer must
    // be ready for another touch.
    env.runUntilIdle();
    EXPECT_EQ(tap->state(), GestureRecognizerState::Possible);
}

TEST(UIGestures, SingleTapWaitsForTheDoubleTapToFailOnTheClock)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    std::vector<std::string> events;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("single"); });
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    // Without this dependency the single tap would fire on the first touch of every double tap.
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);
    vyra::testing::UIDriver driver(window, &env);

    driver.tapAt({ 100, 100 });
    EXPECT_TRUE(events.empty()); // the single tap waits
    // Just past the interval in which a second tap could follow. The double tap fails, and that
    // failure releases the waiting single tap.
    env.advance(TapGestureRecognizer::kMultiTapInterval + 0.01);
    EXPECT_EQ(events, (std::vector<std::string> { "single" }));
    EXPECT_EQ(twice->state(), GestureRecognizerState::Possible); // reset after failing

    events.clear();
    driver.tapAt({ 100, 100 });
    env.advance(0.1);
    // The second tap comes 0.1 after the first and slightly beside it, which still counts as a
    // double tap. Advancing by 1 afterwards shows that no late "single" follows.
    driver.tapAt({ 102, 101 });
    env.advance(1);
    EXPECT_EQ(events, (std::vector<std::string> { "double" }));
}

TEST(UIGestures, ContinuousGesturesGoThroughBeganChangedEnded)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    std::vector<GestureRecognizerState> states;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    target->addGestureRecognizer(pan);
    vyra::testing::UIDriver driver(window, &env);
    // Touches go straight to the window here, so each phase and position is under the test's
    // control. The first number in each entry is the same throughout, which keeps them one touch.
    window->sendTouches(TouchPhase::Began, { { 1, { 100, 100 } } });
    window->sendTouches(TouchPhase::Moved, { { 1, { 104, 100 } } }); // below the hysteresis
    EXPECT_TRUE(states.empty());
    // Now 30 points from the start, enough for the pan to begin. The move after it is reported as
    // a change.
    window->sendTouches(TouchPhase::Moved, { { 1, { 130, 100 } } });
    window->sendTouches(TouchPhase::Moved, { { 1, { 150, 120 } } });
    // Translation counts from where the touch went down, not from where the pan was recognized:
    // (150, 120) minus (100, 100) is (50, 20).
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 50, 20 }));
    window->sendTouches(TouchPhase::Ended, { { 1, { 150, 120 } } });
    using S = GestureRecognizerState;
    EXPECT_EQ(states, (std::vector<S> { S::Began, S::Changed, S::Ended }));
    // No way back from Ended but to Possible.
    pan->setState(S::Changed);
    // The attempted change is ignored, and only the pending reset brings the recognizer back to
    // Possible.
    EXPECT_EQ(pan->state(), S::Ended);
    env.runUntilIdle();
    EXPECT_EQ(pan->state(), S::Possible);

    // A long press begins only after its duration has passed on the clock, and a move beyond the
    // allowance before that makes it fail.
    auto press
        = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    // Both recognizers write into the same vector, so the pan has to go before the long press is
    // tested.
    target->removeGestureRecognizer(pan);
    target->addGestureRecognizer(press);
    states.clear();
    // Held for 0.4 the press is too short and reports nothing, not even a failure. Held for 0.6 it
    // begins and ends, so the required duration lies between the two.
    ASSERT_TRUE(driver.longPressView(target, 0.4).ok());
    EXPECT_TRUE(states.empty());
    // Lets the failed press reset before the next touch starts.
    env.runUntilIdle();
    ASSERT_TRUE(driver.longPressView(target, 0.6).ok());
    EXPECT_EQ(states, (std::vector<S> { S::Began, S::Ended }));
    env.runUntilIdle();
    states.clear();
    window->sendTouches(TouchPhase::Began, { { 1, { 50, 50 } } });
    window->sendTouches(TouchPhase::Moved, { { 1, { 80, 50 } } });
    // Enough time for a press to begin had the finger stayed put. The 30 point move has already
    // made it fail, so neither the clock nor the release calls the handler.
    env.advance(1);
    window->sendTouches(TouchPhase::Ended, { { 1, { 80, 50 } } });
    EXPECT_TRUE(states.empty());
}

namespace {

// Serves rows from nested vectors. A test edits the sections first and then tells the table, which
// compares its announced changes with the counts returned here. Paths index the vectors directly,
// so they must lie within them.
class ListSource : public TableViewDataSource {
public:
    std::vector<std::vector<std::string>> sections;
    // Counts requests for a cell, whether it is then reused or newly built. The tests use it to
    // see which rows the table asked about.
    int cellsMade = 0;
    long numberOfSectionsInTableView(TableView&) override { return static_cast<long>(sections.size()); }
    long tableViewNumberOfRowsInSection(TableView&, long s) override
    {
        return static_cast<long>(sections[static_cast<size_t>(s)].size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& p) override
    {
        ++cellsMade;
        auto cell = table.dequeueReusableCellWithIdentifier("c");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "c");
        // Set on every request, because a reused cell may still carry the text of its earlier row.
        cell->textLabel()->setText(sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
        return cell;
    }
};

// Reads the titles from the cells and not from the data source, so a cell left with old text or at
// the wrong row shows up in the comparison.
std::vector<std::string> visibleTitles(const TableView& table)
{
    std::vector<std::string> out;
    for (auto& p : table.indexPathsForVisibleRows())
        out.push_back(table.cellForRowAtIndexPath(p)->textLabel()->text());
    return out;
}

}

TEST(UITableView, BatchUpdatesKeepCellsOfUnchangedRowsAndAskOnlyForNewOnes)
{
    vyra::testing::TaskEnvironment env;
    auto source = std::make_shared<ListSource>();
    source->sections = { { "a", "b", "c" }, { "x" } };
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // All four rows fit into the 480 point height, so each is asked for once.
    EXPECT_EQ(source->cellsMade, 4);
    auto cellB = table->cellForRowAtIndexPath({ 0, 1 });
    table->selectRowAtIndexPath(IndexPath { 0, 2 }, false, TableViewScrollPosition::None);

    // Delete "a", insert "n" at the end of section 0, reload "x".
    source->sections = { { "b", "c", "n" }, { "X" } };
    // The three changes are applied together at endUpdates. The deletion names a row by its old
    // position and the insertion by its new one: with "a" gone, "b" and "c" take rows 0 and 1, so
    // "n" lands in row 2.
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({ { 0, 0 } }, TableViewRowAnimation::Fade);
    table->insertRowsAtIndexPaths({ { 0, 2 } }, TableViewRowAnimation::Fade);
    table->reloadRowsAtIndexPaths({ { 1, 0 } }, TableViewRowAnimation::Fade);
    table->endUpdates();
    // Two more than before, for the inserted "n" and the reloaded "X". The rows that merely moved
    // are not asked for again.
    EXPECT_EQ(source->cellsMade, 6);
    // The very same cell object, moved from row 1 to row 0.
    EXPECT_EQ(table->cellForRowAtIndexPath({ 0, 0 }), cellB);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "b", "c", "n", "X" }));
    // The selection follows its row from index 2 to 1 when the row above it is deleted.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath { 0, 1 })); // "c" stays selected
    EXPECT_EQ(table->inconsistentUpdateCount(), 0u);

    // Sections: insert one at the front.
    source->sections.insert(source->sections.begin(), { "new" });
    // Outside beginUpdates and endUpdates a change is applied as an update of its own.
    table->insertSections({ 0 }, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->numberOfSections(), 3);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "new", "b", "c", "n", "X" }));
}

TEST(UITableView, AnUpdateThatDisagreesWithTheDataSourceReloadsInsteadOfCorrupting)
{
    vyra::testing::TaskEnvironment env;
    SystemConsoleLog::clearRecentLines();
    auto source = std::make_shared<ListSource>();
    source->sections = { { "a", "b" } };
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 480), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // The data source gained two rows but only one insertion is announced.
    source->sections = { { "a", "b", "c", "d" } };
    // Two rows plus one announced insertion make three, but the source now reports four. The table
    // counts the mismatch and reloads, so all four rows appear.
    table->insertRowsAtIndexPaths({ { 0, 2 } }, TableViewRowAnimation::Automatic);
    EXPECT_EQ(table->inconsistentUpdateCount(), 1u);
    EXPECT_EQ(visibleTitles(*table), (std::vector<std::string> { "a", "b", "c", "d" }));
    // Deleting a row that does not exist is caught the same way.
    table->deleteRowsAtIndexPaths({ { 0, 9 } }, TableViewRowAnimation::Automatic);
    // Row 9 was never there, so the count of mismatches rises again while the four rows stay as
    // they are.
    EXPECT_EQ(table->inconsistentUpdateCount(), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
}

TEST(UITableView, OnlyVisibleRowsHaveCellsAndScrollingReusesThem)
{
    vyra::testing::TaskEnvironment env;
    auto source = std::make_shared<ListSource>();
    source->sections.resize(1);
    for (int i = 0; i < 50; ++i)
        source->sections[0].push_back("row " + std::to_string(i));
    auto table = std::make_shared<TableView>(Rect(0, 0, 320, 440), TableViewStyle::Plain);
    table->setDataSource(source);
    table->reloadData();
    // Rows are 44 high, so 440 / 44 = 10 fit on screen, while the content size still covers all
    // 50.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_EQ(table->contentSize().height, 50 * 44);
    // Scrolls down by exactly one screen, which brings row 10 to the top.
    table->dragBy(0, 440);
    EXPECT_EQ(visibleTitles(*table).front(), "row 10");
    EXPECT_EQ(table->visibleCells().size(), 10u);
    table->dragBy(0, 100000);
    // The huge drag stops where the last row meets the bottom edge: 2200 - 440 = 1760.
    EXPECT_EQ(table->contentOffset().y, 50 * 44 - 440);
    EXPECT_EQ(visibleTitles(*table).back(), "row 49");
    // Ten rows for each of the three positions. The rows jumped over by the long drag must not be
    // asked for, or the count would approach 50.
    EXPECT_LE(source->cellsMade, 30);
}

TEST(UIAlerts, ActionsRunTheirHandlerAfterDismissalAndOnlyOneCancelIsAllowed)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<std::string> chosen;
    auto alert = AlertController::create("Title", "Body");
    alert->addAction(
        AlertAction::create("Later", AlertActionStyle::Default, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    alert->addAction(AlertAction::create(
        "Remove", AlertActionStyle::Destructive, [&](AlertAction& a) { chosen.push_back(a.title()); }));
    EXPECT_TRUE(alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel)));
    // The second cancel action is turned down with false and leaves the alert unchanged, so
    // "Close" is absent from the screen text below.
    EXPECT_FALSE(alert->addAction(AlertAction::create("Close", AlertActionStyle::Cancel)));
    root->presentViewController(alert, true);
    vyra::testing::UIDriver driver(window, &env);
    // Runs the presentation animation to its end before the screen is read.
    driver.settle();
    EXPECT_EQ(driver.screenText(),
        "Alert \"Title\" message \"Body\"\n"
        "  Action \"Later\"\n"
        "  Action \"Remove\" (destructive)\n"
        "  Action \"Cancel\" (cancel)\n");
    ASSERT_TRUE(driver.chooseAlertAction("Remove").ok());
    // The handler waits for the dismissal to finish, so it could, for example, present something
    // else without meeting the old alert.
    EXPECT_TRUE(chosen.empty()); // still dismissing
    driver.settle();
    EXPECT_EQ(chosen, (std::vector<std::string> { "Remove" }));
    EXPECT_EQ(driver.currentAlert(), nullptr);
    EXPECT_EQ(driver.screenText(), "");
}

namespace {

// Writes down each delegate call with its button index, so that both the order of the calls and
// their arguments can be compared.
class AlertViewRecorder : public AlertViewDelegate {
public:
    std::vector<std::string> events;
    void alertViewClickedButtonAtIndex(AlertView&, long i) override
    {
        events.push_back("clicked " + std::to_string(i));
    }
    void alertViewWillDismissWithButtonIndex(AlertView&, long i) override
    {
        events.push_back("will " + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView&, long i) override
    {
        events.push_back("did " + std::to_string(i));
    }
};

// Launched by its registered name in the alert view test.
class TestApp : public Application {
public:
    std::string className() const override { return "TestApp"; }
};

}

TEST(UIAlerts, LegacyAlertViewReportsButtonIndexesThroughAnAlertController)
{
    vyra::testing::TaskEnvironment env;
    // Registration has to come before the launch, which looks the class up by this name.
    ClassRegistry::shared().registerClass("TestApp", [] { return std::make_shared<TestApp>(); });
    auto app = Application::launch("TestApp", "");
    ASSERT_TRUE(app);
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    window->setRootViewController(std::make_shared<ViewController>());
    window->makeKeyAndVisible();
    auto recorder = std::make_shared<AlertViewRecorder>();
    auto alert
        = std::make_shared<AlertView>("Trouble", "Try again", recorder, "Reset", std::vector<std::string> { "Wait" });
    // The cancel button, "Reset", takes index 0, and the other titles follow from 1, so "Wait" is
    // button 1.
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    // The call names neither a window nor a controller, which is why an application and a key
    // window are set up beforehand.
    alert->show();
    vyra::testing::UIDriver driver(&env);
    driver.settle();
    EXPECT_NE(driver.screenText().find("Alert \"Trouble\""), std::string::npos);
    ASSERT_TRUE(driver.chooseAlertAction("Wait").ok());
    driver.settle();
    // A click is reported first, then both stages of the dismissal, all with the same index.
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "clicked 1", "will 1", "did 1" }));

    // Dismissed by the program with no button: no click is reported.
    recorder->events.clear();
    alert->show();
    driver.settle();
    // The same alert view is shown a second time and closed from code. The index -1 stands for no
    // button and is passed on unchanged to both dismissal callbacks.
    alert->dismissWithClickedButtonIndex(-1, true);
    driver.settle();
    EXPECT_EQ(recorder->events, (std::vector<std::string> { "will -1", "did -1" }));
    EXPECT_EQ(driver.currentAlert(), nullptr);
    // The application is shared state and would otherwise carry over into later tests of the same
    // process.
    Application::resetShared();
}

TEST(UIApplication, BackgroundTasksExpireOnTheClockOnlyInTheBackground)
{
    vyra::testing::TaskEnvironment env;
    auto app = Application::launch("Application", "");
    ASSERT_TRUE(app);
    EXPECT_EQ(app->applicationState(), Application::State::Active);
    std::vector<std::string> notices;
    auto token = EventCenter::defaultCenter().observe(
        kApplicationWillEnterForegroundNotification, [&](const Notification& n) { notices.push_back(n.name); });
    int expired = 0;
    // Declared before the call and captured by reference, because the handler needs the identifier
    // that the call only returns later. A captured copy would still hold the invalid value.
    BackgroundTaskIdentifier id = kBackgroundTaskInvalid;
    id = app->beginBackgroundTaskWithName("work", [&] {
        ++expired;
        app->endBackgroundTask(id);
    });
    EXPECT_NE(id, kBackgroundTaskInvalid);
    // Time spent in the foreground does not use up the allowance, however long it is.
    env.advance(1000);
    EXPECT_EQ(expired, 0);
    app->enterBackground();
    // The allowance runs from entering the background. One unit before its end nothing has
    // expired, and the next step of 2 goes one unit past it.
    env.advance(Application::kBackgroundTimeAllowance - 1);
    EXPECT_EQ(expired, 0);
    env.advance(2);
    EXPECT_EQ(expired, 1);
    // The handler ended its own task, so none is left running.
    EXPECT_EQ(app->runningBackgroundTaskCount(), 0u);
    app->enterForeground();
    // The notice is posted once for the one return to the foreground.
    EXPECT_EQ(notices, (std::vector<std::string> { kApplicationWillEnterForegroundNotification }));
    EXPECT_EQ(app->applicationState(), Application::State::Active);
    Application::resetShared();
}
