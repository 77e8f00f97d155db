/*
 * Walks the setup driver to the wrist and crown pages and checks three results of a choice: the
 * page stack, the messages sent to the watch and the preference stored for it. The fixture tests
 * run the driver, pair a watch and finish the capture page before they touch the page under test.
 * They then call the page's methods or tap its buttons, and advance the clock by one so that
 * queued work is done before the checks. The crown tap test needs none of this and calls a static
 * method with plain numbers.
 */
#include "SetupPagesTestSupport.h"

#include "companion/setup/pages/wrist/BRVCrownOrientationChoiceViewController.h"
#include "companion/setup/pages/wrist/BRVGandleWristSelectionController.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

using namespace vyra;

namespace {

class WristCrownPageTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        // The terms and restore pages serve only as destinations here: the tests read their class
        // names and nothing else.
        standIn("BRVTermsConditionsController");
        standIn("BRVRestoreSelectionViewController");
    }

    std::shared_ptr<BRVGandleWristSelectionController> showWristPage()
    {
        // The main road: the driver puts the wrist page behind the first page after the capture page, and the
        // user goes back to it.
        driver->run();
        pairWatch();
        capture->done();
        env.advance(1);
        // The driver has already pushed the terms page above the wrist page, so a single pop
        // uncovers the wrist page.
        EXPECT_EQ(pageNames(),
            (std::vector<std::string> { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController",
                "BRVTermsConditionsController" }));
        driver->navigationController()->popViewControllerAnimated(false);
        env.advance(1);
        // Drains the messages gathered while pairing, so that a later newMessages() holds only
        // what the test's own choice sent.
        newMessages();
        auto page = std::dynamic_pointer_cast<BRVGandleWristSelectionController>(driver->topGandleController());
        EXPECT_TRUE(page);
        return page;
    }

    // Reads the stored crown preference of the paired device. nullopt means that the key was not
    // written, which a plain bool could not tell from a stored false. It dereferences
    // host->device, so a device must be set when it is called.
    std::optional<bool> invertUI()
    {
        auto accessor = WatchPrefsDomainAccessor::create(BRVCrownOrientationChoiceViewController::kWatchSystemDomain,
            host->device->pairingID(),
            host->device->valueForProperty(PairedWatchDevice::kLocalPairingDataStorePath).toString());
        bool exists = false;
        bool value = accessor->boolForKey(BRVCrownOrientationChoiceViewController::kInvertUIKey, &exists);
        return exists ? std::optional<bool>(value) : std::nullopt;
    }
};

TEST_F(WristCrownPageTest, WristAndCrownChoicesLeadToTheTermsWithTheCrownSideToldThenStored)
{
    // An empty crownOnRight means that no crown page is expected and its step is skipped. invertUI
    // is the opposite of crownOnRight: a crown on the right stores false, one on the left stores
    // true.
    struct Case {
        const char* name;
        bool leftWrist;
        std::optional<bool> crownOnRight;
        std::vector<std::string> pages;
        std::vector<std::string> messages;
        std::optional<bool> invertUI;
    };
    std::vector<Case> cases {
        { "left wrist", true, std::nullopt,
            { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController", "BRVTermsConditionsController" },
            {}, std::nullopt },
        { "right wrist, crown on the right", false, true,
            { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController",
                "BRVCrownOrientationChoiceViewController", "BRVTermsConditionsController" },
            { "crown right" }, false },
        { "right wrist, crown on the left", false, false,
            { "BRVPindleCaptureViewController", "BRVGandleWristSelectionController",
                "BRVCrownOrientationChoiceViewController", "BRVTermsConditionsController" },
            { "crown left" }, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one test body, so the fixture is rebuilt by hand for each. The
        // framework's own SetUp() before the loop and TearDown() after it keep the calls paired.
        TearDown();
        SetUp();
        auto wrist = showWristPage();
        ASSERT_TRUE(wrist);
        EXPECT_TRUE(wrist->wristSelectionView().enabled());
        EXPECT_EQ(wrist->wristSelectionView().mode(), BRVWristPageSelectionView::kModeRestoreOrNew);
        wrist->donePickedLeftArm(c.leftWrist);
        env.advance(1);
        if (c.crownOnRight) {
            auto crown
                = std::dynamic_pointer_cast<BRVCrownOrientationChoiceViewController>(driver->topGandleController());
            ASSERT_TRUE(crown);
            if (*c.crownOnRight == false)
                render("crown-page");
            // The page learns the side from which of its two buttons it is handed, so the buttons
            // must be the page's own.
            crown->madeCrownSelection(*c.crownOnRight ? crown->rightCrownButton() : crown->leftCrownButton());
            env.advance(1);
        }
        EXPECT_EQ(pageNames(), c.pages);
        EXPECT_EQ(newMessages(), c.messages);
        EXPECT_EQ(invertUI(), c.invertUI);
        if (c.crownOnRight) {
            EXPECT_EQ(watch->crownOnRight(), c.crownOnRight);
        }
    }
}

// The rows fit a middle that is half the width rounded down, with a tap exactly on it counting as
// left. For a width of 201 the middle is 100, so 100 is left and 100.5 is right; for 200, 100 is
// left and 100.01 is right.
TEST(CrownTap, TheMiddleCountsAsLeft)
{
    struct Case {
        double x;
        double width;
        bool right;
    };
    const Case cases[] = { { 100, 201, false }, { 100.5, 201, true }, { 0, 200, false }, { 100, 200, false },
        { 100.01, 200, true }, { 199, 200, true } };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " of " + std::to_string(c.width));
        EXPECT_EQ(BRVCrownOrientationChoiceViewController::tapChoosesRightCrown(c.x, c.width), c.right);
    }
}

TEST_F(WristCrownPageTest, ACrownChoiceWithoutPairingDataStaysAndWritesNothing)
{
    driver->run();
    pairWatch();
    auto device = host->device;
    capture->doneWithNext("BRVCrownOrientationChoiceViewController");
    env.advance(1);
    auto crown = std::dynamic_pointer_cast<BRVCrownOrientationChoiceViewController>(driver->topGandleController());
    ASSERT_TRUE(crown);
    // The device goes away after the crown page is already up, so it is the choice itself that
    // finds no pairing data.
    host->device = nullptr;
    crown->_selectedCrownOnRight(true);
    env.advance(1);
    EXPECT_TRUE(logged("Crown Choice: Unexpected error"));
    EXPECT_EQ(driver->topGandleController(), crown);
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
    // invertUI() takes the pairing ID and the data store path from the device, so the device has
    // to be back before the stored value can be read.
    host->device = device;
    EXPECT_EQ(invertUI(), std::nullopt);
}

TEST_F(WristCrownPageTest, RestoreLeadsToTheRestorePage)
{
    auto wrist = showWristPage();
    wrist->proceedToRestore();
    env.advance(1);
    EXPECT_EQ(driver->topGandleController()->className(), "BRVRestoreSelectionViewController");
}

TEST_F(WristCrownPageTest, BackingOutReturnsToTheChoicesThenOffersToStartOver)
{
    auto wrist = showWristPage();
    EXPECT_FALSE(wrist->navigationItem()->leftBarButtonItem());
    // Set up as new: the view moves to the wrist choice and the page gets its back-to-the-choices item.
    wrist->wristSelectionView().setMode(BRVWristPageSelectionView::kModeWrist);
    auto toChoices = wrist->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(toChoices && toChoices->customView());
    render("wrist-page-wrist-choice");

    ASSERT_TRUE(ui->tap("Back").ok());
    env.advance(1);
    EXPECT_EQ(wrist->wristSelectionView().mode(), BRVWristPageSelectionView::kModeRestoreOrNew);
    EXPECT_FALSE(ui->currentAlert());
    // The wrist mode's item must be gone by now, or the next Back would only switch modes again
    // and not offer to start over.
    EXPECT_NE(wrist->navigationItem()->leftBarButtonItem(), toChoices);

    ASSERT_TRUE(ui->tap("Back").ok());
    env.advance(1);
    ASSERT_TRUE(ui->currentAlert());
    EXPECT_EQ(ui->currentAlert()->title(), "Start Over?");
    ASSERT_TRUE(ui->chooseAlertAction("Continue Setup").ok());
    env.advance(1);
    EXPECT_TRUE(host->resets.empty());
    EXPECT_EQ(driver->topGandleController(), wrist);
    EXPECT_TRUE(logged("User Did Not Reset Gandle."));

    ASSERT_TRUE(ui->tap("Back").ok());
    env.advance(1);
    ASSERT_TRUE(ui->chooseAlertAction("Start Over").ok());
    env.advance(1);
    // The list holds exactly one entry, which shows that the earlier Continue Setup added no reset
    // of its own.
    EXPECT_EQ(host->resets, (std::vector<std::pair<bool, uint64_t>> { { true, 15 } }));
}

}
