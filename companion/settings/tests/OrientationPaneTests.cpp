/*
 * Opens the orientation pane through the General page and checks that its checkmarks, the stored
 * keys and the pushes to the watch agree. Two independent booleans are behind it, wornOnRightArm
 * and invertUI, and each is shown by a pair of rows of which one is checked. The fixture pairs a
 * watch first, because the settings are read through an accessor for the active watch. Each test
 * then calls open(), which fills the `general` and `pane` members that the helpers use.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVGeneralSettingsController.h"
#include "companion/settings/BRVPindleOrientationController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/Label.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

class OrientationPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
        // Comes after pairing, so that anything pushed while pairing is not counted by a test.
        WatchPrefsSync::clearPushLog();
    }
    void TearDown() override
    {
        // Both pages are released before the base class takes down the environment they were shown
        // in.
        pane.reset();
        general.reset();
        SettingsHostTest::TearDown();
    }
    // General, then its wrist row, as a person opens the pane.
    void open()
    {
        // General stays in a member because its wrist row is read while the pane covers it and
        // again after the pane is popped.
        general = std::make_shared<BRVGeneralSettingsController>();
        showPage(general);
        environment.runUntilIdle();
        ASSERT_TRUE(driver->tapIdentifier("WRIST_LINK").ok());
        driver->settle();
        pane = std::dynamic_pointer_cast<BRVPindleOrientationController>(navigation->topViewController());
        ASSERT_TRUE(pane);
    }
    bool checked(const char* identifier)
    {
        // Goes from identifier to specifier to index path to cell. A row that is not in the table
        // gives a null cell, which is reported as a failure with its identifier and then counts as
        // unchecked.
        auto path = pane->indexPathForSpecifier(pane->specifierForID(identifier));
        auto cell
            = path ? std::dynamic_pointer_cast<ListTableCell>(pane->table()->cellForRowAtIndexPath(*path)) : nullptr;
        EXPECT_TRUE(cell) << identifier;
        return cell && cell->isChecked();
    }
    std::vector<std::string> checkedRows()
    {
        std::vector<std::string> rows;
        // The fixed order, wrist rows before crown rows, lets tests compare the result with an
        // exact list. It also exposes a pair with both rows checked or with none.
        for (const char* identifier : { "LEFT_HAND_ID", "RIGHT_HAND_ID", "TEBB_ON_LEFT_ID", "TEBB_ON_RIGHT_ID" }) {
            if (checked(identifier))
                rows.push_back(identifier);
        }
        return rows;
    }
    static bool stored(const char* key)
    {
        // Opens an accessor of its own and synchronizes it, so the answer comes from the store and
        // not from what the pane's accessor remembers.
        auto vesk = WatchPrefsDomainAccessor::createForActiveWatch(BRVPindleOrientationController::kDomain);
        (void)vesk->synchronize();
        return vesk->boolForKey(key);
    }
    // Needs open() to have run and the wrist row to be listed. A cell without a detail label gives
    // an empty text.
    std::string wristRowText()
    {
        auto row = general->specifierForID("WRIST_LINK");
        auto path = general->indexPathForSpecifier(row);
        auto cell = std::dynamic_pointer_cast<ListTableCell>(general->table()->cellForRowAtIndexPath(*path));
        return cell && cell->detailTextLabel() ? cell->detailTextLabel()->text() : std::string();
    }

    std::shared_ptr<BRVGeneralSettingsController> general;
    std::shared_ptr<BRVPindleOrientationController> pane;
};

TEST_F(OrientationPaneTest, NothingStoredChecksTheLeftWristAndTheCrownOnTheRight)
{
    open();
    // With nothing stored both booleans read false, which stands for the left wrist and the crown
    // on the right.
    EXPECT_EQ(checkedRows(), (std::vector<std::string> { "LEFT_HAND_ID", "TEBB_ON_RIGHT_ID" }));
    EXPECT_EQ(BRVPindleOrientationController::wristChoice(), pane->localizedString("LEFT_HAND", "PindleOrientation"));
}

TEST_F(OrientationPaneTest, EachChoiceWritesAndPushesOnlyItsKeyAndTheMarksFollow)
{
    struct Case {
        const char* row;
        const char* key;
        bool value;
        std::vector<std::string> checked;
    };
    // The steps run in order on one pane and build on each other. After two taps on the right
    // wrist, TEBB_ON_LEFT_ID sets invertUI to true and RIGHT_HAND_ID stays checked; LEFT_HAND_ID
    // then clears wornOnRightArm while TEBB_ON_LEFT_ID stays checked. Reordering the steps changes
    // the expected marks.
    const Case cases[] = {
        { "RIGHT_HAND_ID", "wornOnRightArm", true, { "RIGHT_HAND_ID", "TEBB_ON_RIGHT_ID" } },
        { "RIGHT_HAND_ID", "wornOnRightArm", true, { "RIGHT_HAND_ID", "TEBB_ON_RIGHT_ID" } },
        { "TEBB_ON_LEFT_ID", "invertUI", true, { "RIGHT_HAND_ID", "TEBB_ON_LEFT_ID" } },
        { "LEFT_HAND_ID", "wornOnRightArm", false, { "LEFT_HAND_ID", "TEBB_ON_LEFT_ID" } },
        { "TEBB_ON_RIGHT_ID", "invertUI", false, { "LEFT_HAND_ID", "TEBB_ON_RIGHT_ID" } },
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Emptied for each step, so the log holds only what this tap pushed.
        WatchPrefsSync::clearPushLog();
        ASSERT_TRUE(driver->tapIdentifier(c.row).ok());
        driver->settle();
        EXPECT_EQ(stored(c.key), c.value);
        auto pushes = WatchPrefsSync::pushLog();
        ASSERT_EQ(pushes.size(), 1u) << "the same choice again pushes again";
        EXPECT_EQ(pushes[0].domain, "com.quelm.vesk");
        // Only the tapped row's key may be pushed; the other boolean is left out even when it was
        // changed in an earlier step.
        EXPECT_EQ(pushes[0].keys, std::set<std::string> { c.key });
        EXPECT_EQ(checkedRows(), c.checked);
    }
}

TEST_F(OrientationPaneTest, TheGeneralPanesWristRowShowsTheNewWristWhenItComesBack)
{
    open();
    EXPECT_EQ(wristRowText(), pane->localizedString("LEFT_HAND", "PindleOrientation"));
    ASSERT_TRUE(driver->tapIdentifier("RIGHT_HAND_ID").ok());
    driver->settle();
    // Popped without animation and then settled, since General's row is expected to be up to date
    // once the page has come back.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(wristRowText(), pane->localizedString("RIGHT_HAND", "PindleOrientation"));
}

TEST_F(OrientationPaneTest, AChangeMadeOnTheWatchReMarksTheShownRows)
{
    open();
    // A second accessor plays the part of the watch. Synchronizing it puts the change in the
    // store, but the pane has its own accessor and keeps the old marks until the change is
    // announced.
    auto vesk = WatchPrefsDomainAccessor::createForActiveWatch(BRVPindleOrientationController::kDomain);
    ASSERT_TRUE(vesk->setBoolForKey(true, "invertUI").ok());
    ASSERT_TRUE(vesk->synchronize().ok());
    EXPECT_EQ(checkedRows(), (std::vector<std::string> { "LEFT_HAND_ID", "TEBB_ON_RIGHT_ID" }))
        << "the pane's accessor reads the change once it is announced";
    ASSERT_TRUE(CrossProcessNotify::post(BRVPindleOrientationController::kChangedNotification).ok());
    // First the notification is delivered, then the table is given time to redraw its checkmarks.
    environment.runUntilIdle();
    driver->settle();
    EXPECT_EQ(checkedRows(), (std::vector<std::string> { "LEFT_HAND_ID", "TEBB_ON_LEFT_ID" }));
}

TEST_F(OrientationPaneTest, AnUnpairDropsTheAccessorAndTheNextUseOpensANewOne)
{
    open();
    auto first = pane->domainAccessor();
    EventCenter::defaultCenter().post(PairedWatchRegistry::kDeviceDidUnpairNotification);
    // The unpair event has to be handled before the accessor is asked for again, or the old one
    // would still be returned.
    environment.runUntilIdle();
    auto second = pane->domainAccessor();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
}

}
