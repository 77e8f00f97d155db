/*
 * Runs the restore page inside the setup flow: a simulated watch is paired, backups are listed, a
 * row is tapped, and the clock is moved until the restore has ended. The backup list lives in a
 * shared manager, so the fixture empties it after each test. Results are read from the messages
 * the watch received, the page now on top and the state of the table. The last test needs no flow
 * and checks how a product type becomes a case size.
 */
#include "SetupPagesTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/pages/restore/BRVRestoreHeaderView.h"
#include "companion/setup/pages/restore/BRVRestoreSelectionViewController.h"
#include "companion/setup/pages/restore/BRVRestoreTableViewCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CompanionDeviceNames.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/watch/SimulatedWatchCenter.h"

using namespace vyra;

namespace {

// Leaving invertUI empty omits the key altogether, which is a different input from storing false.
WatchBackup backupNamed(std::string name, std::optional<bool> invertUI, std::string productType = "Watch1,2")
{
    WatchBackup backup;
    backup.name = std::move(name);
    backup.topEnclosureMaterial = 2;
    backup.productType = std::move(productType);
    backup.lastModificationDate = Date::fromUnixTime(1767258000);
    backup.marketingVersion = "2.0";
    Dictionary vesk { { "wornOnRightArm", Value(false) } };
    if (invertUI)
        vesk["invertUI"] = Value(*invertUI);
    backup.domains = Dictionary { { "com.quelm.vesk", Value(vesk) } };
    return backup;
}

class RestorePageTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        standIn("BRVTermsConditionsController");
    }
    void TearDown() override
    {
        // The manager is shared by the whole process, so backups left here would show up in the
        // next test.
        BRVBackupManager::sharedBackupManager()->setLocalBackups({});
        SetupPagesTest::TearDown();
    }

    // Brings the flow to the restore page: the driver starts, a watch is paired, and the capture
    // page finishes with this class as its explicit successor. Returns null, after recording a
    // failure, when another page is on top.
    std::shared_ptr<BRVRestoreSelectionViewController> showRestorePage(std::vector<WatchBackup> backups)
    {
        // The backup service holds them: the wrist page the driver puts behind this page lists them again.
        for (auto& backup : backups)
            SimulatedWatchCenter::shared().addBackup(backup);
        BRVBackupManager::sharedBackupManager()->setLocalBackups(std::move(backups));
        driver->run();
        pairWatch();
        capture->doneWithNext("BRVRestoreSelectionViewController");
        env.advance(1);
        // Drops the messages sent on the way here, so a test later sees only what its own steps
        // send.
        newMessages();
        auto page = std::dynamic_pointer_cast<BRVRestoreSelectionViewController>(driver->topGandleController());
        EXPECT_TRUE(page);
        return page;
    }

    void tapRow(const std::shared_ptr<BRVRestoreSelectionViewController>& page, long row)
    {
        auto table = page->tableView();
        page->tableViewDidSelectRowAtIndexPath(*table, IndexPath::forRowInSection(row, 0));
    }
};

TEST_F(RestorePageTest, RestoreSuccessAndFailure)
{
    struct Case {
        const char* name;
        std::optional<bool> invertUI;
        std::optional<int64_t> failure;
        std::vector<std::string> messages;
        const char* top;
    };
    std::vector<Case> cases {
        { "restored, crown on the left", true, std::nullopt, { "restored Old Watch", "crown left" },
            "BRVTermsConditionsController" },
        { "restored, crown on the right", false, std::nullopt, { "restored Old Watch", "crown right" },
            "BRVTermsConditionsController" },
        { "restored, no crown side", std::nullopt, std::nullopt, { "restored Old Watch", "crown right" },
            "BRVTermsConditionsController" },
        { "failed", true, WatchBackupManager::kErrorRestoreFailed, {}, "BRVRestoreSelectionViewController" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and will run TearDown once more at the end, so
        // this order keeps the two paired while each case gets a new flow.
        TearDown();
        SetUp();
        // The second row gives the later tap a different backup to hit, so a second restore would
        // change the active name.
        auto page = showRestorePage({ backupNamed("Old Watch", c.invertUI), backupNamed("Older Watch", false) });
        ASSERT_TRUE(page);
        if (c.failure)
            watch->failNextRestore(*c.failure);
        tapRow(page, 0);
        EXPECT_FALSE(page->tableView()->isUserInteractionEnabled());
        EXPECT_EQ(BRVBackupManager::sharedBackupManager()->activeBackup()->name, "Old Watch");
        // A second tap while the restore runs: the table takes no touches, so no second restore starts.
        (void)ui->tap("Older Watch");
        EXPECT_EQ(BRVBackupManager::sharedBackupManager()->activeBackup()->name, "Old Watch");
        env.advance(WatchBackupManager::kRestoreDuration + 1);
        // A missing invertUI reads like false: both end in crown right, and only true gives crown
        // left. A failed restore sends nothing.
        EXPECT_EQ(newMessages(), c.messages);
        EXPECT_EQ(driver->topGandleController()->className(), c.top);
        EXPECT_TRUE(page->tableView()->isUserInteractionEnabled());
        if (c.failure) {
            ASSERT_TRUE(ui->currentAlert());
            EXPECT_EQ(ui->currentAlert()->title(), "Restore Failed");
            EXPECT_FALSE(BRVBackupManager::sharedBackupManager()->activeBackup());
            render("restore-failed");
        } else {
            EXPECT_EQ(BRVBackupManager::sharedBackupManager()->activeBackup()->name, "Old Watch");
        }
    }
}

TEST_F(RestorePageTest, AnEmptyListShowsTheHeaderOnly)
{
    auto page = showRestorePage({});
    EXPECT_EQ(page->tableViewNumberOfRowsInSection(*page->tableView(), 0), 0);
    EXPECT_GT(page->tableViewHeightForHeaderInSection(*page->tableView(), 0), 50);
    EXPECT_EQ(page->headerView()->title()->text(), "Choose a Backup");
}

TEST_F(RestorePageTest, TheListShowsEachBackup)
{
    // Both backups have enclosure material 2 and differ in product type: Watch1,1 gives the 38 mm
    // text, the default Watch1,2 the 42 mm one.
    auto page = showRestorePage({ backupNamed("Old Watch", true, "Watch1,1"), backupNamed("Older Watch", false) });
    env.advance(1);
    render("restore-list");
    EXPECT_TRUE(ui->isShowing("Old Watch"));
    EXPECT_TRUE(ui->isShowing("Stainless Steel"));
    EXPECT_TRUE(ui->isShowing("38 mm case"));
    EXPECT_TRUE(ui->isShowing("42 mm case"));
}

TEST_F(RestorePageTest, ACompletionAfterTheFlowWasResetDoesNothing)
{
    auto page = showRestorePage({ backupNamed("Old Watch", true) });
    tapRow(page, 0);
    // The reset comes after the tap and before the clock moves, so the completion finds another
    // page on top.
    driver->_resetAnimated(false);
    env.advance(WatchBackupManager::kRestoreDuration + 1);
    // The watch restored, but nothing more is sent and no page follows.
    EXPECT_EQ(newMessages(), std::vector<std::string> { "restored Old Watch" });
    EXPECT_TRUE(logged("Ignoring callback because no longer top controller"));
    EXPECT_EQ(driver->navigationController()->topViewController()->className(), "BRVPindleCaptureViewController");
}

TEST_F(RestorePageTest, MissingPairingDataLeavesTheListUsable)
{
    auto page = showRestorePage({ backupNamed("Old Watch", true) });
    // Without a device the tap fails at once, so no time has to pass before the checks.
    host->device = nullptr;
    tapRow(page, 0);
    EXPECT_TRUE(logged("Unexpected error; backup: (Old Watch)"));
    EXPECT_TRUE(page->tableView()->isUserInteractionEnabled());
    EXPECT_FALSE(BRVBackupManager::sharedBackupManager()->activeBackup());
}

TEST(RestoreCell, TheSmallCaseIsTheWholeModelField)
{
    struct Case {
        const char* productType;
        int64_t sizeCode;
    };
    // Watch11,1 would pass a test for the ending 1,1 and Watch1,10 a test for the beginning
    // Watch1,1, yet both must give 1. The complete field 1,1 gives 2, with or without the Watch
    // prefix.
    const Case cases[] = { { "Watch1,1", 2 }, { "Watch11,1", 1 }, { "Watch1,10", 1 }, { "Watch1,2", 1 },
        { "Watch2,1", 1 }, { "1,1", 2 }, { "", 1 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.productType);
        EXPECT_EQ(CompanionDeviceNames::caseSizeCodeForProductType(c.productType), c.sizeCode);
    }
}

}
