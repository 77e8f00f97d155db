/*
 * Pairs a simulated watch by passkey in two ways: the user types the digits the watch shows, or
 * compares a number shown on both sides. In the first, a list polls the registry for nearby
 * watches, a tapped row opens the entry page, and the sixth digit starts the pairing. The watch
 * center and the registry are shared objects, so they are reset around each test. Delays run on a
 * test clock, and the steps have to be advanced in order: the poll, the discovery delay, then the
 * handshake and the compatibility check.
 */
#include "SetupFlowTestSupport.h"

#include "platform/watch/tests/WatchTestFixture.h"

#include "companion/setup/flow/BRVSetupResetEvent.h"
#include "companion/setup/pairing/capture/BRVPindleCaptureViewController.h"
#include "companion/setup/pairing/passkey/BRVPINComparisonViewController.h"
#include "companion/setup/pairing/passkey/BRVPasskeyEntryViewController.h"
#include "companion/setup/pairing/passkey/BRVPinKeyView.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingFlowViewController.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingHeader.h"
#include "companion/setup/pairing/passkey/BRVSecurePairingViewController.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchAttributeController.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Counts the calls instead of storing a flag, so that a test notices a second report as well as a
// missing one.
class RecordingPairingDelegate : public BRVManualSecurePairingDelegate {
public:
    void completedSecurePairing() override { ++completed; }
    void cancelledSecurePairing() override { ++cancelled; }
    int completed = 0;
    int cancelled = 0;
};

using EventCount = vyra::testing::EventRecorder;

class PasskeyPairingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Earlier watches and pairings would otherwise show up in this test's list; the idle run
        // lets work queued by the reset finish before the test begins.
        SimulatedWatchCenter::shared().reset();
        PairedWatchRegistry::sharedInstance()->resetForTesting();
        env.runUntilIdle();
    }
    void TearDown() override
    {
        // The driver works on the window and the clock, so it goes first. The pages follow and
        // their pending work is run out before the shared watch center and registry are reset.
        driver.reset();
        flow.reset();
        presenter.reset();
        window.reset();
        env.runUntilIdle();
        SimulatedWatchCenter::shared().reset();
        PairedWatchRegistry::sharedInstance()->resetForTesting();
        env.runUntilIdle();
    }

    // The version defaults to the one the app supports; a test passes another to get a mismatch.
    // If the center refuses the watch, a failure is recorded and null is returned.
    SimulatedWatchPtr addWatch(
        const std::string& name, uint32_t version = PairingSupportConstants::kPairingVersionNumber)
    {
        SimulatedWatchIdentity identity;
        identity.advertisedName = name;
        identity.pairingCompatibilityVersion = version;
        auto watch = SimulatedWatchCenter::shared().addWatch(identity);
        EXPECT_TRUE(watch.ok());
        return watch.ok() ? *watch : nullptr;
    }

    // The flow presented over a page in a window, as the capture page presents it.
    void presentFlow()
    {
        presenter = std::make_shared<ViewController>();
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        flow = BRVSecurePairingFlowViewController::create(true, host);
        // Set before the flow is presented, so that a cancel from the list already has a receiver.
        flow->setPairingDelegate(pairingDelegate);
        presenter->presentViewController(flow, false);
        env.runUntilIdle();
        driver.emplace(window, &env);
    }

    // Valid only after presentFlow, since it goes through the flow controller.
    BRVSecurePairingViewController& list() { return *flow->securePairingController(); }
    std::shared_ptr<TableView> table() { return list().tableView(); }

    // Taps the row of a watch and answers its passkey page once the watch asked for the digits.
    std::shared_ptr<BRVPasskeyEntryViewController> choose(const SimulatedWatchPtr& watch)
    {
        // The row title is made by the same function the list uses, from a temporary device that
        // carries just the advertised name, so the tap finds the row without repeating the title
        // format.
        auto title = BRVSecurePairingViewController::rowTitleForDevice(std::make_shared<PairedWatchDevice>(
            Dictionary { { PairedWatchDevice::kAdvertisedName, Value(watch->advertisingName()) } }));
        EXPECT_TRUE(driver->tap(title).ok()) << title << "\n" << driver->screenText();
        // The entry page is looked up after half a second, while the watch's request for digits
        // comes only after the discovery delay below.
        env.advance(0.5);
        auto entry = list().passkeyEntryController();
        EXPECT_TRUE(entry);
        env.advance(PairedWatchRegistry::kDiscoveryDelay);
        return entry;
    }

    // The flow on screen after its first poll, and the passkey page of the watch chosen from it.
    std::shared_ptr<BRVPasskeyEntryViewController> openPasskeyPage(const SimulatedWatchPtr& watch)
    {
        presentFlow();
        // The list is empty until its first poll, so one full interval has to pass before a row
        // can be tapped.
        env.advance(BRVSecurePairingViewController::kTableUpdateInterval);
        return choose(watch);
    }

    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    std::shared_ptr<vyra::testing::TestSetupFlowHost> host = std::make_shared<vyra::testing::TestSetupFlowHost>();
    std::shared_ptr<RecordingPairingDelegate> pairingDelegate = std::make_shared<RecordingPairingDelegate>();
    std::shared_ptr<ViewController> presenter;
    std::shared_ptr<Window> window;
    std::shared_ptr<BRVSecurePairingFlowViewController> flow;
    std::optional<vyra::testing::UIDriver> driver;
};

// The capture page knows the flow by class name, so the registry must be able to build it under
// that name and the result must implement the pairing interface. An unknown name gives null, which
// the assertion after the cast catches.
TEST_F(PasskeyPairingTest, TheCapturePageFindsTheFlowByItsName)
{
    auto made
        = ClassRegistry::shared().createAs<ViewController>(BRVPindleCaptureViewController::kSecurePairingFlowClass);
    auto pairing = std::dynamic_pointer_cast<BRVSecurePairingFlow>(made);
    ASSERT_TRUE(pairing);
    // It looks the same both ways, and answers over-camera after a cancel.
    pairing->setOverCameraStyle(false);
    EXPECT_TRUE(pairing->isOverCamera());
}

// Rows are kept by advertised name. When the first watch leaves and returns, the registry has a
// new record for it, but the list keeps the old one in its first place and adds no third row.
TEST_F(PasskeyPairingTest, TheListPollsEveryOneAndAHalfSecondsAndListsEachNameOnceInOrderOfSighting)
{
    auto first = addWatch("Vesk 11");
    presentFlow();
    auto registry = PairedWatchRegistry::sharedInstance();
    EXPECT_TRUE(registry->isDiscovering());
    ASSERT_TRUE(list().tableUpdateTimer());
    // Nothing until the first poll; the empty list shows one blank row without accessory.
    env.advance(1.4);
    EXPECT_TRUE(list().displayedDevices().empty());
    ASSERT_EQ(table()->numberOfRowsInSection(0), 1);
    auto blank = list().tableViewCellForRowAtIndexPath(*table(), IndexPath::forRowInSection(0, 0));
    EXPECT_EQ(blank->textLabel()->text(), "");
    EXPECT_EQ(blank->accessoryType(), TableViewCellAccessoryType::None);
    // Tapping the blank row must not open a passkey page, as there is no device behind it.
    list().tableViewDidSelectRowAtIndexPath(*table(), IndexPath::forRowInSection(0, 0));
    EXPECT_FALSE(list().passkeyEntryController());

    // This brings the total to 1.5 seconds, the moment of the first poll; at 1.4 the list was
    // still empty.
    env.advance(0.1);
    ASSERT_EQ(list().displayedDevices().size(), 1u);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 1);
    EXPECT_TRUE(driver->isShowing(BRVSecurePairingViewController::rowTitleForDevice(list().displayedDevices()[0])));

    auto second = addWatch("Vesk 22");
    env.advance(1.5);
    ASSERT_EQ(list().displayedDevices().size(), 2u);
    EXPECT_EQ(list().displayedDevices()[1]->valueForProperty(PairedWatchDevice::kAdvertisedName).string(),
        second->advertisingName());

    // The first watch stops advertising and comes back as a new record under the same name: still one row, and
    // the vanished record stays.
    auto shownFirst = list().displayedDevices()[0];
    SimulatedWatchCenter::shared().removeWatch(first);
    env.advance(1.5);
    auto again = addWatch("Vesk 11");
    auto fresh = registry->discoveredDevices();
    ASSERT_EQ(fresh.size(), 2u);
    // Makes sure that the returned watch really has a new record. If the registry had reused the
    // old one, the single row below would prove nothing about names.
    EXPECT_NE(fresh[1], shownFirst);
    env.advance(1.5);
    ASSERT_EQ(list().displayedDevices().size(), 2u);
    EXPECT_EQ(list().displayedDevices()[0], shownFirst);
    EXPECT_EQ(table()->numberOfRowsInSection(0), 2);
}

// The advertised name packs several fields around a divider. The row picks out the name field, so
// a divider in the text would mean that the raw string was shown.
TEST_F(PasskeyPairingTest, AWatchRowShowsTheProductNameAndTheWatchsOwnName)
{
    auto watch = addWatch("Vesk 11");
    presentFlow();
    env.advance(1.5);
    ASSERT_EQ(list().displayedDevices().size(), 1u);
    auto cell = list().tableViewCellForRowAtIndexPath(*table(), IndexPath::forRowInSection(0, 0));
    // The product name and the name field of the advertised name, without its other fields.
    auto text = cell->textLabel()->text();
    EXPECT_NE(text.find("HORVIK_ALL_STRING"), std::string::npos) << text;
    EXPECT_NE(text.find("Vesk 11"), std::string::npos) << text;
    EXPECT_EQ(text.find(PairingSupportConstants::kAdvertisingDivider), std::string::npos) << text;
    EXPECT_EQ(cell->accessoryType(), TableViewCellAccessoryType::DisclosureIndicator);
    // The header sizes itself to the page's width, ending below its caption.
    double height = list().tableViewHeightForHeaderInSection(*table(), 0);
    EXPECT_GT(height, list().headerView()->devices()->frame().maxY());
}

// The device list must hold still once a watch is chosen: the timer is gone, discovery is off, and
// the entry page has the very record that the list displays.
TEST_F(PasskeyPairingTest, ChoosingAWatchStopsPollingAndEndsDiscovery)
{
    auto watch = addWatch("Vesk 11");
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(list().tableUpdateTimer());
    EXPECT_FALSE(PairedWatchRegistry::sharedInstance()->isDiscovering());
    EXPECT_EQ(entry->device(), list().displayedDevices()[0]);
}

// Typing "012345" is split into five digits and a last one, to show that nothing starts before the
// sixth. The leading zero has to survive, since the watch compares with the digits as shown.
TEST_F(PasskeyPairingTest, TheSixthDigitSubmitsAndAPasskeyWithALeadingZeroPairs)
{
    auto watch = addWatch("Vesk 11");
    watch->setNextPasskey("012345");
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    EXPECT_EQ(watch->displayedPasskey(), "012345");
    // The watch asked for the digits: it is recorded as the paired watch.
    EXPECT_EQ(host->device, entry->device());
    EXPECT_TRUE(entry->passkeyField()->isFirstResponder());

    // The recorders are made before the typing so that no notification can slip past them.
    EventCount connecting(kBRVDeviceAlternatePathBeganConnectingNotification);
    EventCount paired(PairedWatchRegistry::kDeviceDidPairNotification);
    ASSERT_TRUE(driver->type("01234").ok());
    env.runUntilIdle();
    // Slots count from zero, so after "01234" slot 4 holds "4" and has lost its dash, while slot 5
    // is empty and still shows one.
    EXPECT_EQ(entry->pinKeyView()->digitLayers()[4]->text(), "4");
    EXPECT_TRUE(entry->pinKeyView()->dashLayers()[4]->isHidden());
    EXPECT_FALSE(entry->pinKeyView()->dashLayers()[5]->isHidden());
    EXPECT_EQ(entry->pinKeyView()->digitLayers()[5]->text(), "");
    EXPECT_TRUE(entry->passkeyField()->isEnabled());
    // Five seconds with five digits: time alone must not submit an unfinished entry.
    env.advance(5);
    EXPECT_EQ(paired.count(), 0u);

    ASSERT_TRUE(driver->type("5").ok());
    env.runUntilIdle();
    // The field and the Cancel item are locked at once, while the connecting notification follows
    // up to a quarter of a second later. In between the digits can no longer change.
    EXPECT_FALSE(entry->passkeyField()->isEnabled());
    EXPECT_FALSE(entry->navigationItem()->rightBarButtonItem()->isEnabled());
    EXPECT_EQ(connecting.count(), 0u);
    env.advance(0.25);
    EXPECT_EQ(connecting.count(), 1u);
    // The activity view has now taken the place of the digits, which are faded out rather than
    // removed.
    EXPECT_DOUBLE_EQ(entry->activityView()->alpha(), 1);
    EXPECT_DOUBLE_EQ(entry->pinKeyView()->alpha(), 0);
    // Pairing is complete only after the handshake and then the compatibility check, so both
    // delays are added.
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    EXPECT_EQ(paired.count(), 1u);
    EXPECT_TRUE(watch->isPaired());
}

// The second case types "12345" and a space: six characters, enough to submit. Read as numbers, it
// and "012345" would be equal, so the failure shows that the passkeys are compared as text.
TEST_F(PasskeyPairingTest, AWrongPasskeyFailsThePairing)
{
    struct Case {
        const char* name;
        const char* shown;
        const char* typed;
    };
    for (auto c : { Case { "another number", "123456", "123457" },
             Case { "the same number without its leading zero", "012345", "12345 " } }) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto watch = addWatch("Vesk 11");
        watch->setNextPasskey(c.shown);
        auto entry = openPasskeyPage(watch);
        ASSERT_TRUE(entry);
        EventCount failed(PairedWatchRegistry::kDeviceDidFailToPairNotification);
        entry->passkeyField()->setText(c.typed);
        // The text is set in one go, so the change notification that typing would cause is
        // delivered by hand.
        entry->textDidChange(Notification { kTextFieldTextDidChangeNotification, entry->passkeyField(), {} });
        // The extra second also covers the short wait between the sixth digit and the start of the
        // connection.
        env.advance(PairedWatchRegistry::kHandshakeDelay + 1);
        ASSERT_EQ(failed.count(), 1u);
        auto error = PairedWatchRegistry::errorFromNotification(failed.last());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, PairedWatchRegistry::kPairingErrorWrongPasscode);
        EXPECT_FALSE(watch->isPaired());
        TearDown();
    }
}

// Submission needs exactly six characters, not at least six. Seven leave the field enabled so that
// the text can still be corrected.
TEST_F(PasskeyPairingTest, MoreThanSixCharactersAtOnceSubmitNothingAndFillEverySlot)
{
    auto watch = addWatch("Vesk 11");
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    EventCount connecting(kBRVDeviceAlternatePathBeganConnectingNotification);
    entry->passkeyField()->setText("1234567");
    entry->textDidChange(Notification { kTextFieldTextDidChangeNotification, entry->passkeyField(), {} });
    env.advance(1);
    EXPECT_EQ(connecting.count(), 0u);
    EXPECT_TRUE(entry->passkeyField()->isEnabled());
    for (size_t i = 0; i < BRVPinKeyView::kExpectedPinLength; ++i) {
        EXPECT_TRUE(entry->pinKeyView()->dashLayers()[i]->isHidden());
        // Slot 0 expects "1" and slot 5 expects "6"; the seventh character has no slot and is not
        // drawn.
        EXPECT_EQ(entry->pinKeyView()->digitLayers()[i]->text(), std::string(1, static_cast<char>('1' + i)));
    }
}

// An advertised name is accepted with exactly four fields and the supported version in the second.
// The third is then taken as the material and the fourth as the size, so the accepted case moves
// them from 1 and 2 to 5 and 9, while a refusal leaves them as they were.
TEST_F(PasskeyPairingTest, ANameOrVersionMismatchIsRefusedButTheDeviceIsStillRecorded)
{
    auto watch = addWatch("Vesk 11");
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    struct Case {
        const char* name;
        std::string advertised;
        bool accepted;
    };
    auto divider = std::string(PairingSupportConstants::kAdvertisingDivider);
    auto version = std::to_string(PairingSupportConstants::kPairingVersionNumber);
    for (const auto& c :
        {
            Case { "the expected fields", "Vesk 7" + divider + version + divider + "5" + divider + "9", true },
            Case { "another pairing version", "Vesk 7" + divider + "2" + divider + "5" + divider + "9", false },
            Case { "a newer pairing version", "Vesk 7" + divider + "4" + divider + "5" + divider + "9", false },
            Case { "three fields", "Vesk 7" + divider + version + divider + "5", false },
            Case { "five fields", "Vesk 7" + divider + version + divider + "5" + divider + "9" + divider + "1", false },
            Case { "a name without fields", "Vesk 7", false },
        }) {
        SCOPED_TRACE(c.name);
        auto& attributes = WatchAttributeController::shared();
        attributes.setMaterial(1);
        attributes.setSize(2);
        SystemConsoleLog::clearRecentLines();
        auto device = std::make_shared<PairedWatchDevice>(
            Dictionary { { PairedWatchDevice::kAdvertisedName, Value(c.advertised) } });
        // Emptied for each case, so that the check below sees the device recorded by this call and
        // not by the one before.
        host->device.reset();
        // The notification that the registry sends when a watch wants its digits is handed to the
        // page directly, which allows names that no simulated watch advertises here.
        entry->gotPinAndDevice(Notification { PairedWatchRegistry::kDeviceNeedsPasscodeNotification, device,
            { { PairedWatchRegistry::kPasscodeKey, Value("123456") } } });
        EXPECT_EQ(host->device, device);
        EXPECT_EQ(attributes.material(), c.accepted ? 5 : 1);
        EXPECT_EQ(attributes.size(), c.accepted ? 9 : 2);
        bool logged = false;
        for (auto& line : SystemConsoleLog::recentLines(100)) {
            logged = logged || line.find("Attempt to pair with invalid device") != std::string::npos;
            // The passcode travels in the same notification, so the log lines are also checked for
            // its digits.
            EXPECT_EQ(line.find("123456"), std::string::npos) << line;
        }
        EXPECT_EQ(logged, !c.accepted);
    }
}

// The same rule seen through the whole flow: the passkey page still opens and the device is
// recorded, but the material stays at the 7 set beforehand.
TEST_F(PasskeyPairingTest, AWatchOfAnotherPairingVersionPairsButKeepsTheAttributes)
{
    auto watch = addWatch("Vesk 11", 2);
    auto& attributes = WatchAttributeController::shared();
    attributes.setMaterial(7);
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    EXPECT_EQ(host->device, entry->device());
    EXPECT_EQ(attributes.material(), 7);
}

// From this page a cancel goes to the setup host as a reset and not to the pairing delegate, whose
// count stays at zero. The back button is hidden, so this item is the way out in the navigation
// bar.
TEST_F(PasskeyPairingTest, CancelOnThePasskeyPageResetsTheFlowWithEvent16)
{
    auto watch = addWatch("Vesk 11");
    auto entry = openPasskeyPage(watch);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->navigationItem()->hidesBackButton());
    auto cancel = entry->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(driver->tap(BarButtonItem::titleForSystemItem(BarButtonSystemItem::Cancel)).ok())
        << driver->screenText();
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0], std::make_pair(true, uint64_t(BRVSetupResetEventUserCancelledPasskey)));
    EXPECT_EQ(pairingDelegate->cancelled, 0);
}

// The list does the reverse of the passkey page: the delegate is told and the host gets no reset.
TEST_F(PasskeyPairingTest, CancelOnTheListGoesToThePairingDelegate)
{
    presentFlow();
    ASSERT_TRUE(driver->tap("CANCEL").ok()) << driver->screenText();
    EXPECT_EQ(pairingDelegate->cancelled, 1);
    EXPECT_TRUE(host->resets.empty());
    // Without a delegate the cancel reaches nobody and nothing breaks.
    flow->setPairingDelegate({});
    flow->controllerCancelled();
    EXPECT_EQ(pairingDelegate->cancelled, 1);
}

// Six characters are not enough: "12a456" and " 12345" have the right length and fail on a letter
// and a space. A leading zero is fine.
TEST_F(PasskeyPairingTest, OnlySixDigitsAreAPasscode)
{
    struct Case {
        const char* text;
        bool valid;
    };
    for (auto c : { Case { "012345", true }, Case { "999999", true }, Case { "12345", false },
             Case { "1234567", false }, Case { "12a456", false }, Case { "", false }, Case { " 12345", false } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PairedWatchRegistry::isSixDigitPasscode(c.text), c.valid);
    }
}

// Reuses the shared resets, clock and window of the passkey fixture, but presents the comparison
// page directly in place of the list and entry flow.
class PINComparisonTest : public PasskeyPairingTest {
protected:
    void TearDown() override
    {
        // The page is presented over the base fixture's presenter, so this reference is dropped
        // before the base class takes the presenter and window down.
        page.reset();
        PasskeyPairingTest::TearDown();
    }

    // The page for a nearby watch showing `passkey`, presented once the watch asked for it.
    void open(const std::string& passkey)
    {
        watch = addWatch("Vesk 42");
        ASSERT_TRUE(watch);
        watch->setNextPasskey(passkey);
        auto registry = PairedWatchRegistry::sharedInstance();
        // No list is on screen to start discovery, so it is started by hand; the watch added above
        // is then the single device found.
        registry->beginDiscovery();
        auto nearby = registry->discoveredDevices();
        ASSERT_EQ(nearby.size(), 1u);
        presenter = std::make_shared<ViewController>();
        window = std::make_shared<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
        page = BRVPINComparisonViewController::create(nearby.front(), host);
        presenter->presentViewController(page, false);
        env.runUntilIdle();
        driver.emplace(window, &env);
        // There is no number to compare yet, so pairing must stay unavailable until the watch has
        // asked.
        EXPECT_FALSE(page->pairItem()->isEnabled());
        env.advance(PairedWatchRegistry::kDiscoveryDelay + 0.1);
    }

    SimulatedWatchPtr watch;
    std::shared_ptr<BRVPINComparisonViewController> page;
};

// The number is held as text from the watch to the label, so "012345" keeps its zero. The pairing
// then completes without any typing on the phone.
TEST_F(PINComparisonTest, ALeadingZeroIsShownAndHandedOverAndTheWatchPairs)
{
    open("012345");
    ASSERT_TRUE(page->pinCodeValue());
    EXPECT_EQ(*page->pinCodeValue(), "012345");
    EXPECT_EQ(page->pinCode()->text(), "012345");
    EXPECT_TRUE(driver->isShowing("012345"));
    EXPECT_TRUE(page->pairItem()->isEnabled());
    EXPECT_EQ(host->device, page->incomingDevice());

    vyra::testing::EventRecorder paired(PairedWatchRegistry::kDeviceDidPairNotification);
    // Emptying the log here means that the scan at the end covers the lines written from the Pair
    // tap on.
    SystemConsoleLog::clearRecentLines();
    ASSERT_TRUE(driver->tap("PAIR").ok()) << driver->screenText();
    // Disabled by the tap, so the same number cannot be confirmed twice while the alert waits for
    // the watch.
    EXPECT_FALSE(page->pairItem()->isEnabled());
    ASSERT_TRUE(page->instructionAlert());
    EXPECT_EQ(page->instructionAlert()->title(), "Accept PIN on Pindle!");
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    EXPECT_EQ(paired.count(), 1u);
    EXPECT_TRUE(watch->isPaired());
    // The PIN is shown, never logged.
    for (auto& line : SystemConsoleLog::recentLines(1000))
        EXPECT_EQ(line.find("012345"), std::string::npos) << line;
}

// The alert is presented by the page itself, so the page has to close it when it goes away; both
// its own reference and the presentation are checked.
TEST_F(PINComparisonTest, LeavingThePageClosesTheAcceptAlert)
{
    open("123456");
    ASSERT_TRUE(driver->tap("PAIR").ok());
    env.advance(0.5);
    auto alert = page->instructionAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(page->presentedViewController(), alert);
    // Called directly to stand for leaving the page, with the pairing still unfinished.
    page->viewWillDisappear(false);
    EXPECT_FALSE(page->instructionAlert());
    EXPECT_FALSE(page->presentedViewController());
}

// Cancelling the comparison gives the host the same reset event as cancelling the typed entry, so
// both ways of pairing end alike for the setup flow.
TEST_F(PINComparisonTest, CancelResetsTheSetupFlowWithEvent16)
{
    open("123456");
    ASSERT_TRUE(driver->tap("CANCEL").ok()) << driver->screenText();
    ASSERT_EQ(host->resets.size(), 1u);
    EXPECT_EQ(host->resets[0], std::make_pair(true, uint64_t(BRVSetupResetEventUserCancelledPasskey)));
}

}
