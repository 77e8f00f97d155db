// The settings kit's side of a settings position: scroll offsets a page shows when it appears, the row it
// scrolls to, popping nested stacks, the background allowance of the application, the wireless switches.
#include "platform/foundation/LocaleServices.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/ListController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/WirelessSwitches.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

namespace {

using namespace vyra;

// Forty rows make the page taller than the 667-point window, so the offsets and the scroll target
// used below can be reached.
class ManyRowsList : public ListController {
public:
    SpecifierList specifiers() override
    {
        // Later calls get the same row objects back, so code that holds a row and code that asks
        // again share one state.
        if (hasCachedSpecifiers())
            return cachedSpecifiers();
        // Needs a list already owned by a shared_ptr, so rows cannot be built from the
        // constructor. The rows hold their target weakly, so caching them in the list makes no
        // ownership cycle.
        auto self = std::static_pointer_cast<ListController>(shared_from_this());
        SpecifierList rows { Specifier::emptyGroupSpecifier() };
        for (int i = 0; i < 40; ++i) {
            auto row = Specifier::create("Row " + std::to_string(i), self, {}, {}, {}, CellType::StaticText);
            // Scroll targets are looked up by this identifier; without it a row would answer to
            // its name, such as "Row 30".
            row->setIdentifier("ROW_" + std::to_string(i));
            rows.push_back(row);
        }
        setCachedSpecifiers(rows);
        return rows;
    }
};

TEST(SettingsPositionKit, ADesiredOffsetWaitsForThePageAndIsAppliedOnce)
{
    vyra::testing::TaskEnvironment env;
    auto list = std::make_shared<ManyRowsList>();
    list->setDesiredVerticalContentOffset(90);
    // Not loaded yet: the page answers what it will show.
    EXPECT_DOUBLE_EQ(list->verticalContentOffset(), 90);

    auto window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    window->setRootViewController(NavigationController::createWithRootViewController(list));
    window->makeKeyAndVisible();
    vyra::testing::UIDriver driver(window, &env);
    driver.settle();
    // Asks the table itself, since the page's own answer was 90 before there was a table and would
    // prove little here.
    EXPECT_DOUBLE_EQ(list->table()->contentOffset().y, 90);

    // Once applied it no longer moves the table.
    list->table()->setContentOffset(Point { 0, 30 });
    // Called by hand to stand for a return to the page. If the wish for 90 were still pending, it
    // would override the user's position of 30.
    list->viewWillAppear(false);
    EXPECT_DOUBLE_EQ(list->verticalContentOffset(), 30);

    // A loaded page takes a new offset at once.
    list->setDesiredVerticalContentOffset(12);
    EXPECT_DOUBLE_EQ(list->verticalContentOffset(), 12);
}

TEST(SettingsPositionKit, AScrollTargetBringsItsRowToTheTopWhenThePageAppears)
{
    vyra::testing::TaskEnvironment env;
    auto list = std::make_shared<ManyRowsList>();
    // The row's position is unknown before layout, so the page has to keep the identifier until it
    // appears.
    list->setDesiredScrollTargetSpecifierID("ROW_30");
    auto window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    window->setRootViewController(NavigationController::createWithRootViewController(list));
    window->makeKeyAndVisible();
    vyra::testing::UIDriver driver(window, &env);
    driver.settle();
    // The exact offset depends on row heights, so it is recorded here and used below to show that
    // scrolling on request lands at the same place.
    double atTarget = list->verticalContentOffset();
    EXPECT_GT(atTarget, 0);

    list->table()->setContentOffset(Point { 0, 0 });
    // An unknown identifier leaves the offset alone. The table was first moved to 0 so that a
    // stray scroll would show.
    list->scrollToSpecifierID("NO_SUCH_ROW");
    EXPECT_DOUBLE_EQ(list->verticalContentOffset(), 0);
    list->scrollToSpecifierID("ROW_30");
    EXPECT_DOUBLE_EQ(list->verticalContentOffset(), atTarget);
}

TEST(SettingsPositionKit, PoppingRecursivelyEmptiesNestedStacksAtOnce)
{
    vyra::testing::TaskEnvironment env;
    auto inner = NavigationController::createWithRootViewController(std::make_shared<ViewController>());
    // Pushed without animation, so each stack really holds two controllers before the pop: inner
    // has two pages, and outer has inner plus one page.
    inner->pushViewController(std::make_shared<ViewController>(), false);
    auto outer = NavigationController::createWithRootViewController(inner);
    outer->pushViewController(std::make_shared<ViewController>(), false);
    auto window = std::make_shared<Window>(Rect { { 0, 0 }, { 375, 667 } });
    window->setRootViewController(outer);
    window->makeKeyAndVisible();
    env.runUntilIdle();

    // Popping outer alone would uncover inner with its second page still on top, hence the check
    // of both counts.
    outer->popRecursivelyToRootController();
    EXPECT_EQ(outer->viewControllers().size(), 1u);
    EXPECT_EQ(inner->viewControllers().size(), 1u);
    // No transition may be running, because the caller can go on to push new pages straight away.
    EXPECT_FALSE(outer->isInTransition());
}

TEST(SettingsPositionKit, TheBackgroundAllowanceDecidesWhenTasksExpire)
{
    vyra::testing::TaskEnvironment env;
    auto app = Application::launch("Application", {});
    ASSERT_NE(app, nullptr);
    app->setBackgroundTimeAllowance(700);
    bool expired = false;
    // Declared before the call because the handler captures it by reference and needs the
    // identifier that the call returns later.
    BackgroundTaskIdentifier task = kBackgroundTaskInvalid;
    task = app->beginBackgroundTaskWithName("probe", [&] {
        expired = true;
        // The handler ends its own task, which is what the final isBackgroundTaskRunning check
        // relies on.
        app->endBackgroundTask(task);
    });
    EXPECT_TRUE(app->isBackgroundTaskRunning(task));
    app->enterBackground();
    // The allowance is counted from entering the background. One second short of 700 nothing
    // happens, and the next second, reaching exactly 700, expires the task.
    env.advance(699);
    EXPECT_FALSE(expired);
    env.advance(1);
    EXPECT_TRUE(expired);
    EXPECT_FALSE(app->isBackgroundTaskRunning(task));
    // The launched application is shared by the process, so it is dropped here to keep it out of
    // later tests.
    Application::resetShared();
}

TEST(SettingsPositionKit, WirelessTextsFollowTheRegion)
{
    // The locale is global state; it is saved here and put back after the loop, so the region of
    // the last case does not leak into other tests.
    std::string previous = LocaleServices::currentLocaleIdentifier();
    struct Case {
        const char* locale;
        const char* key;
        const char* expected;
    };
    // In the Chinese region the WIFI ending becomes WLAN, while a key without it passes through
    // unchanged, as does the WIFI key in the American region.
    for (const auto& c : { Case { "en_US", "GET_CONNECTED_ALERT_BODY_WIFI", "GET_CONNECTED_ALERT_BODY_WIFI" },
             Case { "zh_CN", "GET_CONNECTED_ALERT_BODY_WIFI", "GET_CONNECTED_ALERT_BODY_WLAN" },
             Case { "zh_CN", "OTHER_KEY", "OTHER_KEY" } }) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.key);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        EXPECT_EQ(WirelessSwitches::regionalWirelessKey(c.key), c.expected);
    }
    LocaleServices::setCurrentLocaleIdentifier(previous);
    // The switches are static as well; the reset turns Bluetooth back on and ends the effect of
    // this line.
    WirelessSwitches::setBluetoothEnabled(false);
    EXPECT_FALSE(WirelessSwitches::isBluetoothEnabled());
    WirelessSwitches::resetForTesting();
    EXPECT_TRUE(WirelessSwitches::isBluetoothEnabled());
    EXPECT_TRUE(WirelessSwitches::isWiFiEnabled());
}

}
