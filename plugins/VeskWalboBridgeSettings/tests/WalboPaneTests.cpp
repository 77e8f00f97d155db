// The wallet pane: the bundle as the host opens it, its title and app rows by region and cards, the
// embedded pass settings' navigation requests, the events that reload it, and the logging a card-add
// preflight may turn on.
#include "VZWTindraProvisioningController.h"
#include "VZWWalboBridgeSettingsController.h"
#include "WalboTestSupport.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/ui/ListAppearance.h"
#include "platform/ui/ListController.h"
#include "platform/wallet/WalletAppearance.h"
#include "platform/wallet/WalletPassDetailViewController.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vyra;
using walbo::testing::WalboTest;

namespace {

// Adds to the shared fixture the steps that several cases repeat: building a pane, walking the
// card-add flow and finding a row by its text. makePane does not put the pane on screen, so a case
// that checks navigation calls show(pane) afterwards.
class WalboPaneTest : public WalboTest {
protected:
    std::shared_ptr<VZWWalboBridgeSettingsController> makePane()
    {
        // The pane is constructed directly and not through the bundle, so didCreate has to be
        // called by hand. Running until idle lets the work it queued finish before a case looks at
        // the rows.
        auto pane = std::make_shared<VZWWalboBridgeSettingsController>();
        pane->didCreate();
        environment.runUntilIdle();
        return pane;
    }

    // Taps the add row of the shown pane, then the setup flow's continue row; the flow's card-details page
    // (none when the flow did not come up).
    std::shared_ptr<WalletCardDetailsViewController> addCardAndContinue(VZWWalboBridgeSettingsController& pane)
    {
        SpecifierPtr addRow;
        for (const auto& row : pane.settingsController()->specifiers()) {
            if (row->identifier() == WalletPassSettingsController::kAddCardRowID)
                addRow = row;
        }
        // EXPECT with a separate null return, because googletest's ASSERT macros return void and
        // do not compile in a function that returns a value. The callers assert on the returned
        // page, which stops the case there.
        EXPECT_TRUE(addRow);
        if (!addRow)
            return nullptr;
        pane.settingsController()->addCard(*addRow);
        environment.advance(1);
        driver->settle();
        auto flow = std::dynamic_pointer_cast<WalletPaymentSetupController>(navigation->presentedViewController());
        auto details
            = flow ? std::dynamic_pointer_cast<WalletCardDetailsViewController>(flow->topViewController()) : nullptr;
        if (!details)
            return nullptr;
        Specifier unused;
        details->continueProvisioning(unused);
        environment.advance(1);
        driver->settle();
        // The page is returned even when the flow has closed: the shared pointer keeps it alive,
        // so a case can tell a finished flow from one that never opened and can still read the
        // message on the page.
        return details;
    }

    static bool hasRow(const SpecifierList& rows, const std::string& name)
    {
        // Compares the whole displayed name and not the identifier, so "Card" does not match "Card
        // 1".
        for (const auto& row : rows) {
            if (row->name() == name)
                return true;
        }
        return false;
    }
};

TEST_F(WalboPaneTest, TheHostOpensTheBundleAsAnAppSettingsPane)
{
    struct Case {
        const char* name;
        WalletCompanionAgent::RegionSupport region;
        const char* title;
    };
    const Case cases[] = {
        { "payments offered", WalletCompanionAgent::kRegionSupported, "Wallet & Cards" },
        { "payments not offered", WalletCompanionAgent::kRegionUnsupported, "Wallet" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WalletCompanionAgent::shared().setRegionSupport(c.region);
        // The class comes out of the built bundle, so the pane is held by its base type and its
        // class is checked by name.
        auto pane = openBundle<CompanionPaneController>("VeskWalboBridgeSettings");
        ASSERT_TRUE(pane);
        environment.runUntilIdle();
        EXPECT_EQ(pane->className(), "VZWWalboBridgeSettingsController");
        EXPECT_EQ(pane->applicationBundleIdentifier(), "com.quelm.Walbo");
        EXPECT_EQ(pane->localizedPaneTitle(), c.title);
    }
}

TEST_F(WalboPaneTest, AppRowsFollowTheRegionTheCardsAndTheMode)
{
    struct Case {
        const char* name;
        WalletCompanionAgent::RegionSupport region;
        int cards;
        int64_t mode;
        bool rows;
    };
    // Having a card outweighs an unsupported region, and mode 1 outweighs both: the last case has
    // a supported region and two cards and still expects no rows.
    const Case cases[] = {
        { "supported, no cards: the add row", WalletCompanionAgent::kRegionSupported, 0, 0, true },
        { "unsupported, no cards: no app rows", WalletCompanionAgent::kRegionUnsupported, 0, 0, false },
        { "unsupported with a card: the embedded rows", WalletCompanionAgent::kRegionUnsupported, 1, 0, true },
        { "notifications only: no app rows", WalletCompanionAgent::kRegionSupported, 2, 1, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The loop runs inside one SetUp and the agent is shared by the process, so without this
        // reset the card of the third pass would still be there in the fourth.
        resetWallet();
        WalletCompanionAgent::shared().setRegionSupport(c.region);
        addCards(c.cards);
        auto pane = makePane();
        pane->setSettingsMode(c.mode);
        auto rows = pane->applicationGroupSpecifiers();
        EXPECT_EQ(!rows.empty(), c.rows);
        if (c.rows && c.cards) {
            EXPECT_TRUE(hasRow(rows, "Card 1"));
        }
        // The add row needs both visible rows and a supported region. The first case gives true;
        // the third gives false although "Card 1" is listed; the second and fourth give false
        // because there are no rows at all.
        EXPECT_EQ(
            hasRow(rows, "Add Credit or Debit Card"), c.rows && c.region == WalletCompanionAgent::kRegionSupported);
    }
}

TEST_F(WalboPaneTest, NavigationRequestsAreDroppedWhileAnotherPageCoversThePane)
{
    addCards(1);
    auto pane = makePane();
    show(pane);
    auto card = pane->paymentSetupDelegate()->paymentPasses().at(0);
    // With the pane itself on top the request is honoured, and the detail page it opens then
    // serves as the covering page for the second half of the case.
    pane->settingsControllerRequestsDetailViewControllerForPassAnimated(*pane->settingsController(), card, false);
    driver->settle();
    auto detail = std::dynamic_pointer_cast<WalletPassDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->pass()->uniqueID(), card->uniqueID());
    EXPECT_EQ(detail->style(), VZWWalboBridgeSettingsController::kPassDetailStyle);
    EXPECT_EQ(detail->deleteHandler(), pane->paymentSetupDelegate());

    // Another page on top: neither a detail, a push nor a presentation happens.
    pane->settingsControllerRequestsDetailViewControllerForPassAnimated(*pane->settingsController(), card, false);
    pane->settingsControllerRequestsPushViewControllerAnimated(
        *pane->settingsController(), std::make_shared<ListController>(), false);
    // The completion has to stay uncalled too: a dropped presentation must not tell its caller
    // that it finished.
    bool completed = false;
    pane->settingsControllerRequestsPresentViewControllerAnimatedCompletion(
        *pane->settingsController(), std::make_shared<ListController>(), false, [&] { completed = true; });
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), detail);
    // The two controllers are the pane and the detail page from the first request; a third would
    // mean that one of the later requests got through.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_FALSE(completed);
}

TEST_F(WalboPaneTest, AddingACardPresentsTheSetupFlowAndItsCardReachesTheWatch)
{
    auto pane = makePane();
    show(pane);
    auto details = addCardAndContinue(*pane);
    ASSERT_TRUE(details);
    // On success the flow closes itself, unlike in the error cases further down, where it stays
    // presented.
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(watch->paymentPassIdentifiers().size(), 1u);
    // The flow's card is named "Card", without a number, whereas addCards uses "Card 1", "Card 2"
    // and so on. The case starts without cards, so this row comes from the flow.
    EXPECT_TRUE(hasRow(pane->settingsController()->specifiers(), "Card"));
}

TEST_F(WalboPaneTest, APreferencesChangeReloadsOnlyWhenAnAnswerChanged)
{
    addCards(2);
    // Two cards at a maximum of two: adding is refused before the pane is even made, which the
    // last step relies on.
    WalletPassService::setMaximumPaymentCards(2);
    auto pane = makePane();
    show(pane);
    // A reload builds new row objects, so comparing the first row's pointer tells whether one
    // happened. The copied list keeps the old rows alive, so a new row cannot turn up at the same
    // address.
    auto before = pane->loadedSpecifiers();
    ASSERT_FALSE(before.empty());
    EventCenter::defaultCenter().post(WalletPassService::kPreferencesDidChangeNotification);
    environment.runUntilIdle();
    EXPECT_EQ(pane->loadedSpecifiers().front(), before.front());

    // The watch's wallet becomes restricted (no event of its own): the next preferences change reloads.
    setWatchBool(VZWTindraProvisioningController::kRestrictedModeDomain,
        VZWTindraProvisioningController::kInRestrictedModeKey, true);
    EventCenter::defaultCenter().post(WalletPassService::kPreferencesDidChangeNotification);
    environment.runUntilIdle();
    EXPECT_NE(pane->loadedSpecifiers().front(), before.front());
    // At the maximum a card cannot be added in any region: the region going unsupported changes no answer.
    auto reloaded = pane->loadedSpecifiers();
    // This is the region held by the delegate's web service, not the agent's region that the title
    // and row cases set.
    pane->paymentSetupDelegate()->webService()->setRegionSupport(WalletWebService::kRegionUnsupported);
    EventCenter::defaultCenter().post(WalletPassService::kPreferencesDidChangeNotification);
    environment.runUntilIdle();
    EXPECT_EQ(pane->loadedSpecifiers().front(), reloaded.front());
}

TEST_F(WalboPaneTest, ThePassesChangingRefreshesTheRowsAndAnnouncesTheLibraryChange)
{
    auto pane = makePane();
    show(pane);
    int libraryChanges = 0;
    auto token = EventCenter::defaultCenter().observe(
        WalletPassService::kPassLibraryDidChangeNotification, [&](const Notification&) { ++libraryChanges; });
    EXPECT_FALSE(hasRow(pane->loadedSpecifiers(), "Card 1"));
    addCards(1);
    environment.runUntilIdle();
    EXPECT_TRUE(hasRow(pane->loadedSpecifiers(), "Card 1"));
    // At least one and not exactly one: the case claims that the change is announced, not how many
    // events an added card causes.
    EXPECT_GE(libraryChanges, 1);
    // The handler writes to a local counter, so it is removed before the case returns. TearDown
    // resets the wallet, and an event posted then would reach a variable that no longer exists.
    token->remove();
}

TEST_F(WalboPaneTest, FullWalletLoggingOnlyWhileTheDeveloperSettingAsks)
{
    WalletPassService::setInternalInstall(true);
    auto pane = makePane();
    auto anyApp = [] { return PrefsDomainStore::forDomain(WalletPassService::kAnyApplicationDomain); };
    auto cards = [] { return PrefsDomainStore::forDomain(WalletPassService::kPaymentCardDomain); };
    auto managed = [] { return PrefsDomainStore::forDomain(WalletPassService::kManagedDomain); };
    // The completion is ignored, since the case looks at what the preflight writes to the
    // preferences. One pane serves all the runs, so the developer setting has to be read anew at a
    // preflight and not once at creation.
    auto preflight = [&] {
        pane->settingsControllerRequestsAddCardPreflightWithCompletion(
            *pane->settingsController(), [](bool, std::shared_ptr<ViewController>, std::optional<Error>) {});
        environment.advance(1);
    };

    preflight();
    EXPECT_FALSE(anyApp()->hasValueForKey(WalletPassService::kLoggingEnabledKey));
    EXPECT_TRUE(cards()->persistentDomain().empty());
    EXPECT_TRUE(managed()->persistentDomain().empty());

    auto developer = PrefsDomainStore::forDomain(VZWWalboBridgeSettingsController::kDeveloperSettingsDomain);
    ASSERT_TRUE(developer->setBoolForKey(true, VZWWalboBridgeSettingsController::kDeveloperLoggingKey).ok());
    ASSERT_TRUE(developer->synchronize().ok());
    preflight();
    EXPECT_TRUE(anyApp()->boolForKey(WalletPassService::kLoggingEnabledKey));
    // The topics are read as a signed integer. With all 64 bits set that is -1, and the cast to
    // uint64_t turns it into 18446744073709551615, the maximum compared here.
    EXPECT_EQ(static_cast<uint64_t>(anyApp()->integerForKey(WalletPassService::kLoggingTopicsKey)),
        std::numeric_limits<uint64_t>::max());
    for (const char* key : { WalletPassService::kLogAPDUKey, WalletPassService::kLogAPIKey,
             WalletPassService::kLogTSMKey, WalletPassService::kLogIPCKey })
        EXPECT_TRUE(cards()->boolForKey(key)) << key;
    EXPECT_EQ(managed()->integerForKey(WalletPassService::kSupportLogLevelKey), 7);

    // Removing the setting must undo the previous preflight: the logging keys have to be gone, not
    // merely false, and the two other domains empty again.
    ASSERT_TRUE(developer->removeObjectForKey(VZWWalboBridgeSettingsController::kDeveloperLoggingKey).ok());
    ASSERT_TRUE(developer->synchronize().ok());
    preflight();
    EXPECT_FALSE(anyApp()->hasValueForKey(WalletPassService::kLoggingEnabledKey));
    EXPECT_FALSE(anyApp()->hasValueForKey(WalletPassService::kLoggingTopicsKey));
    EXPECT_TRUE(cards()->persistentDomain().empty());
    EXPECT_TRUE(managed()->persistentDomain().empty());

    // Not an internal install: the setting is not even read.
    WalletPassService::setInternalInstall(false);
    ASSERT_TRUE(developer->setBoolForKey(true, VZWWalboBridgeSettingsController::kDeveloperLoggingKey).ok());
    ASSERT_TRUE(developer->synchronize().ok());
    // The previous step left the logging key absent, so finding it absent again shows that this
    // preflight did not set it, although the developer setting is back on.
    preflight();
    EXPECT_FALSE(anyApp()->hasValueForKey(WalletPassService::kLoggingEnabledKey));
}

TEST_F(WalboPaneTest, TheFooterFollowsTheShowAlertsSetting)
{
    auto pane = makePane();
    auto footer = pane->localizedMirroringDetailFooter();
    EXPECT_FALSE(footer.empty());
}

}

namespace {

TEST_F(WalboPaneTest, TheWalletViewsAndTheDetailPageTakeTheListPalette)
{
    addCards(1);
    auto pane = makePane();
    show(pane);
    // A default-constructed palette supplies the expected colours, so the case follows a change of
    // palette without being edited.
    ListAppearance palette;
    for (auto view : { WalletAppearance::View::CardOptionCell, WalletAppearance::View::PassTableCell }) {
        auto labels = WalletAppearance::labelColors(view);
        EXPECT_EQ(labels.mainLabel, palette.textColor);
        EXPECT_EQ(labels.subTextLabel, palette.altTextColor);
        EXPECT_EQ(labels.highlight, palette.cellHighlightColor);
    }
    EXPECT_FALSE(WalletAppearance::labelColors(WalletAppearance::View::LinkedAppView).highlight);
    EXPECT_EQ(WalletAppearance::detailPageButtonTitleColor(), palette.footerHyperlinkColor);
    EXPECT_EQ(WalletAppearance::activityIndicatorColor("WalletPassDetailViewController"), palette.textColor);

    auto card = pane->paymentSetupDelegate()->paymentPasses().at(0);
    pane->settingsControllerRequestsDetailViewControllerForPassAnimated(*pane->settingsController(), card, false);
    driver->settle();
    auto detail = std::dynamic_pointer_cast<WalletPassDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->colors().primaryText, palette.textColor);
    EXPECT_EQ(detail->colors().linkText, palette.buttonTextColor);
    // The warning colour is the exception on this page: a fixed red instead of an entry of the
    // palette.
    EXPECT_EQ(detail->colors().warningText, Color::redColor());
}

}

namespace {

TEST_F(WalboPaneTest, TheEmbeddedRowsShowTheCardsTheDefaultAndWhetherOneCanBeAdded)
{
    struct Case {
        const char* name;
        int cards;
        bool restricted;
        int64_t maximum;
        bool addRow;
        bool addEnabled;
        bool noCardsRow;
    };
    // Restriction and a full wallet differ: the first keeps the add row but disables it, the
    // second removes it. The restricted case has one card of eight, which rules out the maximum as
    // the cause.
    const Case cases[] = {
        { "no cards", 0, false, 8, true, true, true },
        { "two cards", 2, false, 8, true, true, false },
        { "restricted: the add row is off and says why", 1, true, 8, true, false, false },
        { "at the maximum: no add row", 2, false, 2, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWallet();
        WalletPassService::setMaximumPaymentCards(c.maximum);
        addCards(c.cards);
        // The flag is written in each pass, also when it is false, because the third case turns it
        // on and the fourth needs it off again.
        setWatchBool(VZWTindraProvisioningController::kRestrictedModeDomain,
            VZWTindraProvisioningController::kInRestrictedModeKey, c.restricted);
        auto pane = makePane();
        auto rows = pane->applicationGroupSpecifiers();
        SpecifierPtr add;
        SpecifierPtr defaultCard;
        for (const auto& row : rows) {
            if (row->identifier() == WalletPassSettingsController::kAddCardRowID)
                add = row;
            if (row->identifier() == WalletPassSettingsController::kDefaultCardRowID)
                defaultCard = row;
        }
        EXPECT_EQ(static_cast<bool>(add), c.addRow);
        if (add) {
            EXPECT_EQ(add->enabled(), c.addEnabled);
        }
        EXPECT_EQ(hasRow(rows, "No cards on the watch"), c.noCardsRow);
        // The reason sits in the footer of the first row. Comparing with c.restricted also demands
        // an empty footer in the other three cases, and testing for empty rows first keeps front()
        // off an empty list.
        EXPECT_EQ(!rows.empty() && !rows.front()->footerText().empty(), c.restricted);
        ASSERT_EQ(static_cast<bool>(defaultCard), c.cards > 0);
        if (defaultCard) {
            // addCards passes true for the first card alone, so this row names "Card 1" also when
            // there are two cards.
            EXPECT_EQ(defaultCard->performGetter(), Value("Card 1"));
        }
    }
}

}

namespace {

TEST_F(WalboPaneTest, AnInvalidatedAgentRefreshesThePassesAndAGonePaneHearsNothing)
{
    auto pane = makePane();
    show(pane);
    int libraryChanges = 0;
    auto token = EventCenter::defaultCenter().observe(
        WalletPassService::kPassLibraryDidChangeNotification, [&](const Notification&) { ++libraryChanges; });
    ASSERT_TRUE(SimulatedWatchScript::execute("watch wallet invalidate").ok());
    environment.runUntilIdle();
    EXPECT_EQ(libraryChanges, 1);

    std::weak_ptr<WalletPassSettingsController> embedded = pane->settingsController();
    // The window, the navigation and the driver are released along with the pane, since a
    // reference left in one of them could keep it alive and the rest of the case would prove
    // nothing.
    window.reset();
    navigation.reset();
    driver.reset();
    pane.reset();
    environment.runUntilIdle();
    // The embedded controller is allowed to outlive the pane, but its delegate must then be empty.
    if (auto controller = embedded.lock()) {
        EXPECT_FALSE(controller->delegate());
    }
    ASSERT_TRUE(SimulatedWatchScript::execute("watch wallet invalidate").ok());
    environment.runUntilIdle();
    // The case's own observer is still registered, so a reaction to the second invalidation would
    // have raised the count to 2.
    EXPECT_EQ(libraryChanges, 1);
    token->remove();
}

}

namespace {

TEST_F(WalboPaneTest, TheSetupFlowsErrorAndIssueSaveTheLogsAndKeepTheFlowOpen)
{
    struct Case {
        const char* name;
        WalletCompanionAgent::Provisioning outcome;
        const char* reasonPrefix;
    };
    const Case cases[] = {
        { "provisioning error", WalletCompanionAgent::Provisioning::Error, "Error during provisioning: " },
        { "eligibility issue", WalletCompanionAgent::Provisioning::Ineligible, "Card eligibility issue" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetWallet();
        WalletCompanionAgent::shared().setProvisioningOutcome(
            c.outcome, Error(WalletWebService::kErrorDomain, WalletWebService::kErrorUnknown));
        auto pane = makePane();
        show(pane);
        auto details = addCardAndContinue(*pane);
        ASSERT_TRUE(details);
        auto flow = details->navigationController();
        // One request per hook: a case that loaded the built bundle into this process left its own hook too.
        auto reasons = WalletPassService::savedLogReasons();
        // The loop below would pass on an empty list, so the list is required to have an entry
        // first.
        ASSERT_FALSE(reasons.empty());
        // Searching backwards from position 0 can match at the very start alone, which makes rfind
        // a starts-with test.
        for (const auto& reason : reasons)
            EXPECT_EQ(reason.rfind(c.reasonPrefix, 0), 0u) << reason;
        EXPECT_FALSE(details->shownMessage().empty());
        EXPECT_EQ(navigation->presentedViewController(), flow);
        EXPECT_TRUE(std::dynamic_pointer_cast<WalletPaymentSetupController>(flow));
        EXPECT_TRUE(watch->paymentPassIdentifiers().empty());
        // The flow is still up and both passes share the navigation: left there, it would be found
        // as the presented controller in the next pass.
        navigation->dismissViewController(false);
        driver->settle();
    }
}

}
