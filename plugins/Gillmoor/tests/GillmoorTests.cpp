// The activity apps' pane loaded from its bundle: the progress-update row's text, the choice page's tick and
// footer, and a choice's store, push and the row shown again.
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/ui/NavigationController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Tests seed the preference domain with store first and open the pane afterwards, because the tick
// is taken from the value found when the choice page's rows are built. A page that is already open
// would keep its old tick.
class GillmoorTest : public vyra::testing::PlugInPaneTest {
protected:
    // A null value removes the key, which is how a case asks for a watch with no stored choice; an
    // integer 0 is a stored choice of its own. The ASSERT macros need a function returning void,
    // so this helper reports failure through them and not through a result.
    static void store(const Value& seconds)
    {
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesklifestyle");
        if (seconds.isNull())
            ASSERT_TRUE(accessor->removeObjectForKey("ProgressUpdateFrequency").ok());
        else
            ASSERT_TRUE(accessor->setObjectForKey(seconds, "ProgressUpdateFrequency").ok());
        ASSERT_TRUE(accessor->synchronize().ok());
    }

    // The choice page as the pane's link row opens it.
    std::shared_ptr<ListController> openChoicePage(const std::shared_ptr<ListController>& pane)
    {
        auto link = pane->specifierForID("PROGRESS_UPDATES_ID");
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The null
        // result carries the failure on, and the callers assert on the page.
        EXPECT_TRUE(link);
        if (!link)
            return nullptr;
        return std::dynamic_pointer_cast<ListController>(pane->controllerForSpecifier(link));
    }

    // Returns a list so that two rows sharing one value, or no row at all, would show up in the
    // comparison.
    static std::vector<std::string> tickedRows(const std::shared_ptr<ListController>& page)
    {
        // The radio group's value names the ticked row.
        std::vector<std::string> ticked;
        auto group = page->specifierForID("PROGRESS_UPDATE_GROUP_ID");
        Value checked = group ? group->performGetter() : Value();
        for (auto& row : page->loadedSpecifiers()) {
            // Without the null test, a group with no value would match a list row that has no
            // value either.
            if (row->cellType() == CellType::ListItem && !checked.isNull() && row->value() == checked)
                ticked.push_back(row->identifier());
        }
        return ticked;
    }
};

TEST_F(GillmoorTest, RowTextTickAndFooterFollowTheStoredSeconds)
{
    // A null stored value means the key is absent. An empty ticked list goes with an empty footer:
    // the stored seconds match no row.
    struct Case {
        const char* name;
        Value stored;
        const char* rowText;
        std::vector<std::string> ticked;
        const char* footer;
    };
    // The text divides by 3600 and drops the rest, while the tick needs an exact match. 16000
    // seconds gives 4 whole hours, hence "Every 4 hours", yet it differs from the row's 14400, so
    // nothing is ticked.
    const Case cases[] = {
        { "fresh watch: every 4 hours", Value(), "Every 4 hours", { "FOUR_HOURS_ID" },
            "Your watch shows your progress every 4 hours." },
        { "none", Value(int64_t(0)), "None", { "ZERO_HOURS_ID" }, "Your watch shows no progress updates." },
        { "6 hours", Value(int64_t(21600)), "Every 6 hours", { "SIX_HOURS_ID" },
            "Your watch shows your progress every 6 hours." },
        { "8 hours", Value(int64_t(28800)), "Every 8 hours", { "EIGHT_HOURS_ID" },
            "Your watch shows your progress every 8 hours." },
        { "2 hours, written elsewhere: no row ticked", Value(int64_t(7200)), "Every 2 hours", {}, "" },
        { "whole hours only", Value(int64_t(16000)), "Every 4 hours", {}, "" },
    };
    // The pane is loaded anew for each case, so no tick or footer is carried over from the
    // previous one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        auto pane = openBundle<CompanionPaneController>("Gillmoor");
        ASSERT_TRUE(pane);
        auto link = pane->specifierForID("PROGRESS_UPDATES_ID");
        ASSERT_TRUE(link);
        EXPECT_EQ(link->performGetter(), Value(c.rowText));
        auto page = openChoicePage(pane);
        ASSERT_TRUE(page);
        EXPECT_EQ(tickedRows(page), c.ticked);
        auto group = page->specifierForID("PROGRESS_UPDATE_GROUP_ID");
        ASSERT_TRUE(group);
        EXPECT_EQ(group->footerText(), c.footer);
    }
}

TEST_F(GillmoorTest, PaneAndPageTitlesAndTheChoiceRows)
{
    auto pane = openBundle<CompanionPaneController>("Gillmoor");
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->localizedPaneTitle(), "Activity");
    EXPECT_EQ(pane->applicationBundleIdentifier(), "com.quelm.Gillmoor");
    auto page = openChoicePage(pane);
    ASSERT_TRUE(page);
    std::vector<std::string> titles;
    for (auto& row : page->loadedSpecifiers()) {
        if (row->cellType() == CellType::ListItem)
            titles.push_back(row->name());
    }
    EXPECT_EQ(titles, (std::vector<std::string> { "None", "Every 4 hours", "Every 6 hours", "Every 8 hours" }));
    EXPECT_EQ(page->title(), "Progress Updates");
}

TEST_F(GillmoorTest, ChoosingNoneStoresZeroPushesTheOneKeyAndTheRowShowsIt)
{
    auto pane = openBundle<CompanionPaneController>("Gillmoor");
    ASSERT_TRUE(pane);
    show(pane);
    ASSERT_TRUE(driver->tap("Progress Updates").ok());
    driver->settle();
    ASSERT_TRUE(driver->tap("None").ok());
    driver->settle();

    // The exists flag tells a stored 0 from a missing key, which the number by itself would not
    // prove.
    bool exists = false;
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.vesklifestyle");
    (void)accessor->synchronize();
    EXPECT_EQ(accessor->integerForKey("ProgressUpdateFrequency", &exists), 0);
    EXPECT_TRUE(exists);
    auto pushes = WatchPrefsSync::pushLog();
    // Exactly one push with exactly one key: a choice must not send the rest of the domain.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.vesklifestyle");
    EXPECT_EQ(pushes[0].keys, std::set<std::string> { "ProgressUpdateFrequency" });
    EXPECT_EQ(watch->preferenceValue("com.quelm.vesklifestyle", "ProgressUpdateFrequency"), Value(int64_t(0)));

    // The choice page is still on top after the tap, with the tick moved to the new row; the test
    // pops it itself to see the pane's row.
    auto page = std::dynamic_pointer_cast<ListController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(tickedRows(page), std::vector<std::string> { "ZERO_HOURS_ID" });
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_NE(driver->screenText().find("None"), std::string::npos) << driver->screenText();
}

}
