/*
 * Checks the page of the paired watch: when its unpair button is enabled, what cancelling,
 * confirming or failing leads to, and how the watch row and the button look. The button is driven
 * in two ways, by the status carried in a registry event and by reading the shared registry again,
 * for instance when the app returns to the foreground. The fixture therefore pairs a watch and
 * sets the ready status before a test opens the pane, so the button starts enabled unless the test
 * changes the registry first.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVLeftAlignedDeleteButtonCell.h"
#include "companion/settings/BRVPairingController.h"
#include "companion/settings/BRVPairingTableCell.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/CompanionDeviceNames.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/watch/PairedWatchRegistry.h"

using namespace vyra;

namespace {

class PairingPaneTest : public vyra::testing::SettingsHostTest {
protected:
    void SetUp() override
    {
        SettingsHostTest::SetUp();
        pairWatch();
        registry->setStatus(BRVPairingController::kReadyStatus);
    }
    void TearDown() override
    {
        // The pane goes before the base class takes down the host it was shown in.
        pane.reset();
        SettingsHostTest::TearDown();
    }
    void open()
    {
        pane = std::make_shared<BRVPairingController>();
        showPage(pane);
    }
    bool unpairEnabled() { return pane->specifierForID("unpair")->enabled(); }
    // Sends only the event: the registry's own status stays as it was. After postStatus(1) the
    // registry still says ready, so a disabled button shows that the pane used the value in the
    // event.
    void postStatus(uint32_t status)
    {
        EventCenter::defaultCenter().post(PairedWatchRegistry::kStatusDidChangeNotification, nullptr,
            { { PairedWatchRegistry::kStatusKey, Value(int64_t(status)) } });
        environment.runUntilIdle();
    }
    // Texts come from the pane's own string table, so the taps and comparisons hold in any
    // language. The pane must be open.
    std::string text(const char* key) { return pane->localizedString(key, "Pairing"); }
    // Null means either that the row is not in the table or that its cell has another class, so
    // checking the result for null also checks the cell class.
    template <typename Cell> std::shared_ptr<Cell> cellOf(const char* identifier)
    {
        auto path = pane->indexPathForSpecifier(pane->specifierForID(identifier));
        return path ? std::dynamic_pointer_cast<Cell>(pane->table()->cellForRowAtIndexPath(*path)) : nullptr;
    }

    std::shared_ptr<PairedWatchRegistry> registry = PairedWatchRegistry::sharedInstance();
    std::shared_ptr<BRVPairingController> pane;
};

TEST_F(PairingPaneTest, TheButtonFollowsTheRegistryStatusButIgnoresStatusZero)
{
    open();
    EXPECT_TRUE(unpairEnabled());
    postStatus(1);
    EXPECT_FALSE(unpairEnabled());
    // Status 0 is sent once while the button is off and once while it is on. Together the two show
    // that it keeps the current state and does not force either one.
    postStatus(0);
    EXPECT_FALSE(unpairEnabled()) << "status 0 changes nothing";
    postStatus(2);
    EXPECT_TRUE(unpairEnabled());
    postStatus(0);
    EXPECT_TRUE(unpairEnabled());
}

TEST_F(PairingPaneTest, ResumingReEvaluatesFromTheRegistry)
{
    open();
    registry->setStatus(3);
    environment.runUntilIdle();
    // Puts the button out of step with status 3 on purpose. When it is off again afterwards, the
    // foreground event must have caused that, not the earlier status change.
    pane->specifierForID("unpair")->setEnabled(true);
    EventCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    environment.runUntilIdle();
    EXPECT_FALSE(unpairEnabled());
}

TEST_F(PairingPaneTest, NotReadyOrNotPairedDisablesTheButton)
{
    // Set before opening, and no event follows, so this covers the state the pane takes from the
    // registry when it is first built.
    registry->setStatus(1);
    open();
    EXPECT_FALSE(unpairEnabled());
}

TEST_F(PairingPaneTest, CancellingTheConfirmationChangesNothing)
{
    open();
    ASSERT_TRUE(driver->tap(text("UNPAIR")).ok());
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(text("CANCEL")).ok());
    // An unpair takes effect after a delay, so time is moved on before checking that none took
    // place.
    environment.advance(5);
    EXPECT_TRUE(unpairEnabled());
    EXPECT_EQ(registry->pairedDevices().size(), 1u);
}

TEST_F(PairingPaneTest, ConfirmingUnpairsAndErasesTheWatch)
{
    open();
    ASSERT_TRUE(driver->tap(text("UNPAIR")).ok());
    driver->settle();
    ASSERT_TRUE(driver->chooseAlertAction(text("UNPAIR_CONFIRMATION_BUTTON")).ok());
    // Goes one step past the delay, so that the unpair has finished and the list of paired watches
    // is empty.
    environment.advance(PairedWatchRegistry::kUnpairDelay + 1);
    EXPECT_TRUE(registry->pairedDevices().empty());
    // Called without an event, so there is no status to take from it and the pane has to judge by
    // the registry, which no longer has a watch.
    pane->veskRegistryStatusChanged(nullptr);
    EXPECT_FALSE(unpairEnabled());
    EXPECT_FALSE(driver->currentAlert());
}

TEST_F(PairingPaneTest, AFailedUnpairAlertsAndSetsTheButtonFromTheRegistry)
{
    open();
    // The record the pane holds is gone from the registry: the unpair cannot begin.
    registry->resetForTesting();
    // Set to ready again after the reset, so the button can be off only because no watch is
    // paired, not because of the status.
    registry->setStatus(BRVPairingController::kReadyStatus);
    // Called directly, which skips the confirmation; only the failing unpair itself is of interest
    // here.
    pane->confirmedUnpair();
    environment.runUntilIdle();
    driver->settle();
    EXPECT_TRUE(driver->currentAlert()) << "the watch-unreachable alert, not the unpairing page";
    EXPECT_FALSE(unpairEnabled()) << "no paired watch: the button stays off";
}

TEST_F(PairingPaneTest, TheWatchRowShowsItsNameOverItsCaseSizeAndMaterialInTheFormatsOrder)
{
    struct Case {
        const char* name;
        const char* productType;
        Value attributes;
    };
    // Only a numeric material gives a name. Missing attributes and the text "steel" both have to
    // end in an empty material, not in an error or in the raw text.
    const Case cases[] = {
        { "small case, material 3", "Watch1,1", Value(Dictionary { { PairedWatchDevice::kHardwareMaterialKey, 3 } }) },
        { "large case, material 1", "Watch1,2", Value(Dictionary { { PairedWatchDevice::kHardwareMaterialKey, 1 } }) },
        { "no attributes: no material", "Watch1,2", Value() },
        { "a material that is not a number", "Watch1,1",
            Value(Dictionary { { PairedWatchDevice::kHardwareMaterialKey, "steel" } }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = registry->pairedDevices().front();
        device->setValueForProperty(PairedWatchDevice::kProductType, Value(c.productType));
        device->setValueForProperty(PairedWatchDevice::kHardwareAttributes, c.attributes);
        // The same device is changed in every round, so a new pane is opened each time to build
        // the row from the new values.
        open();
        auto cell = cellOf<BRVPairingTableCell>("PairedPindle");
        ASSERT_TRUE(cell);
        // Checks for a dictionary before looking up the key, since one case has no attributes at
        // all. The number 3 is turned into a material name, while "steel" gives an empty string.
        std::string material = c.attributes.isDictionary()
                && c.attributes.dictionary().at(PairedWatchDevice::kHardwareMaterialKey).isNumber()
            ? CompanionDeviceNames::localizedMaterialName(
                c.attributes.dictionary().at(PairedWatchDevice::kHardwareMaterialKey).toInteger())
            : std::string();
        EXPECT_EQ(cell->textLabel()->text(), device->valueForProperty(PairedWatchDevice::kName).toString());
        EXPECT_EQ(cell->textLabel()->textColor(), Color::whiteColor());
        // The separator stays when there is no material, so the expected text is then the case
        // size followed by one space.
        EXPECT_EQ(cell->detailTextLabel()->text(),
            CompanionDeviceNames::localizedCaseSizeForProductType(c.productType) + " " + material);
        EXPECT_EQ(cell->detailTextLabel()->font().pointSize(), 13);
        EXPECT_DOUBLE_EQ(cell->bounds().height(), 50);
    }
}

TEST_F(PairingPaneTest, TheUnpairButtonIsLeftAlignedAndRedWhileEnabled)
{
    open();
    auto cell = cellOf<BRVLeftAlignedDeleteButtonCell>("unpair");
    ASSERT_TRUE(cell);
    // Layout is run by hand, so that the colours and alignment are checked on a cell that has been
    // laid out.
    cell->layoutSubviews();
    EXPECT_EQ(cell->textLabel()->text(), text("UNPAIR"));
    EXPECT_EQ(cell->textLabel()->textAlignment(), TextAlignment::Left);
    EXPECT_EQ(cell->textLabel()->textColor(), CompanionPalette::destructiveColor());
    // The highlighted colour is the same, so the text stays red while the button is pressed.
    EXPECT_EQ(cell->textLabel()->highlightedTextColor(), CompanionPalette::destructiveColor());

    postStatus(1);
    // The cell is fetched again because the status change may have replaced the one obtained
    // before.
    cell = cellOf<BRVLeftAlignedDeleteButtonCell>("unpair");
    ASSERT_TRUE(cell);
    cell->layoutSubviews();
    EXPECT_NE(cell->textLabel()->textColor(), CompanionPalette::destructiveColor()) << "a disabled button is dimmed";
}

}
