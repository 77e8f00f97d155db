#include "SetupPagesTestSupport.h"

#include "companion/app/BRVBackupManager.h"
#include "companion/setup/pages/optin/BRVDiagnosticsOptinViewController.h"
#include "companion/setup/pages/optin/BRVLocationOptinViewController.h"
#include "companion/setup/pages/optin/BRVVokkaOptinViewController.h"
#include "companion/setup/pages/optin/BRVWrexaAppsChoiceViewController.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/system/DevicePolicyService.h"
#include "platform/system/LocationAuthorization.h"
#include "platform/system/RuntimeFramework.h"
#include "platform/system/VoiceAssistantPrefs.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using namespace vyra;

namespace {

// Shorthand for the shared policy connection. It returns a reference, so changes made through it
// are seen by the pages as well.
auto& policy()
{
    return DevicePolicyService::sharedConnection();
}

// Adds opt-in helpers to the shared page fixture. The helpers advance the simulated clock after an
// action, so the flow has moved on by the time they return.
class OptinPageTest : public vyra::testing::SetupPagesTest {
protected:
    void SetUp() override
    {
        SetupPagesTest::SetUp();
        RuntimeFramework::resetForTesting();
        LocaleServices::setCurrentLocaleIdentifier("en_US");
        for (auto* name :
            { "BRVTermsConditionsController", "BRVMissivoLoginViewController", "BRVPasscodeChoiceViewController",
                "BRVSetupFinishedViewController", "BRVGandleWristSelectionController" })
            standIn(name);
        (void)DeviceInfo::setAnswer("assistant", Value(true));
    }
    void TearDown() override
    {
        // Undone in reverse: the overrides of this fixture go first, then the base fixture.
        RuntimeFramework::resetForTesting();
        LocaleServices::resetToDefaults();
        SetupPagesTest::TearDown();
    }

    // The flow as far as the messaging sign-in page, which then finishes: the first opt-in that runs follows.
    std::string finishSignIn()
    {
        // A watch is paired here unless the test has already paired its own. The discarded
        // newMessages call empties what pairing and the earlier pages sent, so a later check sees
        // just the messages caused by opt-in choices.
        driver->run();
        if (!watch)
            pairWatch();
        capture->doneWithNext("BRVMissivoLoginViewController");
        env.advance(1);
        newMessages();
        standIns["BRVMissivoLoginViewController"]->done();
        env.advance(1);
        return driver->topGandleController()->className();
    }

    // Gives null when the page on top is of another type, so an assertion on the result also
    // checks where the flow stands.
    template <typename T> std::shared_ptr<T> top()
    {
        return std::dynamic_pointer_cast<T>(driver->topGandleController());
    }

    // Calls the page's choice handler directly with one of its two buttons. An information-only
    // location page has no alternate button, so there the suggested one must be used.
    void choose(const std::shared_ptr<BRVOptinViewController>& page, bool suggested)
    {
        page->selecedOptinChoice(suggested ? page->suggestedChoiceButton() : page->alternateChoiceButton());
        env.advance(1);
    }

    // The assertions end this helper alone, not the calling test, so a missing alert shows up as a
    // failure here and the test carries on.
    void confirm(const std::string& action)
    {
        ASSERT_TRUE(ui->currentAlert());
        ASSERT_TRUE(ui->chooseAlertAction(action).ok());
        env.advance(1);
    }
};

TEST_F(OptinPageTest, RunChecksSkipPagesInOrder)
{
    // world prepares the device after a fresh setup and before the flow starts; first is the page
    // expected right after sign-in.
    struct Case {
        const char* name;
        std::function<void()> world;
        const char* first;
    };
    std::vector<Case> cases {
        { "everything runs", [] {}, "BRVLocationOptinViewController" },
        { "restrictions on but location allowed",
            [] {
                // Restrictions are on, but the list names the camera and not location, so the
                // location page still runs. This separates the general switch from the single
                // capability.
                policy().setRestrictionsEnabled(true);
                (void)PrefsDomainStore::forDomain("com.quelm.torvane")
                    ->setObjectForKey(Value(Array { Value("camera") }), "KJParentalControlsCapabilities");
            },
            "BRVLocationOptinViewController" },
        { "location restricted",
            [] {
                // With location in the list its page is skipped, and the assistant page becomes
                // the first one.
                policy().setRestrictionsEnabled(true);
                (void)PrefsDomainStore::forDomain("com.quelm.torvane")
                    ->setObjectForKey(Value(Array { Value("location") }), "KJParentalControlsCapabilities");
            },
            "BRVVokkaOptinViewController" },
        { "location restricted and assistant restricted",
            [] {
                // Two skips in a row: location through the capability list, the assistant through
                // its own restricted flag, which leaves diagnostics.
                policy().setRestrictionsEnabled(true);
                (void)PrefsDomainStore::forDomain("com.quelm.torvane")
                    ->setObjectForKey(Value(Array { Value("location") }), "KJParentalControlsCapabilities");
                (void)PrefsDomainStore::forDomain(VoiceAssistantPrefs::kDomain)
                    ->setBoolForKey(true, VoiceAssistantPrefs::kRestrictedKey);
            },
            "BRVDiagnosticsOptinViewController" },
        { "three in a row skipped",
            [] {
                policy().setRestrictionsEnabled(true);
                (void)PrefsDomainStore::forDomain("com.quelm.torvane")
                    ->setObjectForKey(Value(Array { Value("location") }), "KJParentalControlsCapabilities");
                // The assistant is ruled out by a missing framework this time, and diagnostics by
                // a locked setting. With location restricted too, the flow goes straight to the
                // passcode page.
                RuntimeFramework::setAvailable(VoiceAssistantPrefs::kFrameworkPath, false);
                policy().setSettingLockedDownByRestrictions(
                    DevicePolicyService::kSettingDiagnosticsSubmissionAllowed, true);
            },
            "BRVPasscodeChoiceViewController" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp before the test body and runs TearDown after it, so
        // tearing down first keeps the calls paired while giving each case a clean world.
        TearDown();
        SetUp();
        c.world();
        EXPECT_EQ(finishSignIn(), c.first);
    }
}

TEST_F(OptinPageTest, LocationAlreadyOnIsInformationOnly)
{
    // Has to precede sign-in, because the page settles its mode when it is made.
    LocationAuthorization::load()->setLocationServicesEnabled(true);
    ASSERT_EQ(finishSignIn(), "BRVLocationOptinViewController");
    auto page = top<BRVLocationOptinViewController>();
    EXPECT_TRUE(page->fyiMode());
    // With nothing to decide there is neither a second choice nor an About link.
    EXPECT_FALSE(page->alternateChoiceButton());
    EXPECT_FALSE(page->aboutButton());
    EXPECT_EQ(
        page->detailLabel()->text(), "Location Services are on for your phone, so they are on for your watch too.");
    // The watch faces were authorised when the page was made.
    EXPECT_EQ(LocationAuthorization::load()->authorizationTypeForBundlePath(
                  BRVLocationOptinViewController::kWatchFacesBundlePath),
        LocationAuthorization::kTypeAlways);
    render("optin-location-fyi");
    choose(page, true);
    // Location was on already, so acknowledging the page changes nothing and the watch is not
    // told.
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
    EXPECT_EQ(driver->topGandleController()->className(), "BRVVokkaOptinViewController");
}

TEST_F(OptinPageTest, DecliningAppliesAtOnceAcceptingNeedsTheConfirmation)
{
    ASSERT_EQ(finishSignIn(), "BRVLocationOptinViewController");
    auto location = top<BRVLocationOptinViewController>();
    render("optin-location");
    choose(location, true);
    EXPECT_EQ(ui->currentAlert()->title(), "Enable Location Services?");
    confirm("Cancel");
    // Cancelling leaves the very same page object on top and sends nothing, so the choice can be
    // made again.
    EXPECT_EQ(driver->topGandleController(), location);
    EXPECT_EQ(newMessages(), std::vector<std::string> {});
    choose(location, true);
    confirm("Enable");
    // Confirming does three things: it tells the watch, turns location on for the phone, and
    // authorizes the watch faces bundle.
    EXPECT_EQ(newMessages(), std::vector<std::string> { "location on" });
    EXPECT_TRUE(LocationAuthorization::load()->locationServicesEnabled());
    EXPECT_EQ(LocationAuthorization::load()->authorizationStatusForBundlePath(
                  BRVLocationOptinViewController::kWatchFacesBundlePath),
        LocationAuthorization::kStatusAuthorized);

    auto assistant = top<BRVVokkaOptinViewController>();
    ASSERT_TRUE(assistant);
    EXPECT_FALSE(assistant->fyiMode());
    choose(assistant, false);
    // Declining skips the alert and takes effect at once.
    EXPECT_FALSE(ui->currentAlert());
    EXPECT_FALSE(VoiceAssistantPrefs::load()->assistantEnabled());
    // The assistant's choice stays on the phone.
    EXPECT_EQ(newMessages(), std::vector<std::string> {});

    auto diagnostics = top<BRVDiagnosticsOptinViewController>();
    ASSERT_TRUE(diagnostics);
    choose(diagnostics, false);
    // Unlike the assistant's choice, this one reaches the watch, and it is also written to the
    // phone's policy as an explicit no.
    EXPECT_EQ(newMessages(), std::vector<std::string> { "diagnostics off" });
    EXPECT_EQ(policy().effectiveBoolValueForSetting(DevicePolicyService::kSettingDiagnosticsSubmissionAllowed),
        DevicePolicyService::kBoolNo);
    EXPECT_EQ(driver->topGandleController()->className(), "BRVPasscodeChoiceViewController");
}

TEST_F(OptinPageTest, AcceptedAssistantAndDiagnostics)
{
    // Makes the location page information-only, so the test passes it without an alert and without
    // a message that would mix with the later checks.
    LocationAuthorization::load()->setLocationServicesEnabled(true);
    finishSignIn();
    choose(top<BRVLocationOptinViewController>(), true);
    auto assistant = top<BRVVokkaOptinViewController>();
    render("optin-assistant");
    choose(assistant, true);
    confirm("Enable");
    EXPECT_TRUE(VoiceAssistantPrefs::load()->assistantEnabled());
    auto diagnostics = top<BRVDiagnosticsOptinViewController>();
    render("optin-diagnostics");
    choose(diagnostics, true);
    EXPECT_EQ(ui->currentAlert()->title(), "Send Diagnostics?");
    confirm("Send");
    // The messages were not read since sign-in, so this single entry also shows that the location
    // and assistant pages sent nothing.
    EXPECT_EQ(newMessages(), std::vector<std::string> { "diagnostics on" });
    EXPECT_EQ(policy().effectiveBoolValueForSetting(DevicePolicyService::kSettingDiagnosticsSubmissionAllowed),
        DevicePolicyService::kBoolYes);
}

// The three setting pages share their texts' handling: each About link opens the page's own about text.
TEST_F(OptinPageTest, EachSettingPageOpensItsOwnAboutPage)
{
    struct Case {
        const char* page;
        const char* link;
        const char* aboutText;
    };
    // The rows must stay in the order in which the flow shows the pages, since the loop signs in
    // once and then walks from one page to the next.
    const Case cases[] = {
        { "BRVLocationOptinViewController", "About Location Services", "Frequent locations" },
        { "BRVVokkaOptinViewController", "About the Voice Assistant",
            "The voice assistant answers what you ask your watch." },
        { "BRVDiagnosticsOptinViewController", "About Diagnostics",
            "Diagnostic data describes how the watch works, never who you are." },
    };
    finishSignIn();
    for (auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto page = top<BRVOptinViewController>();
        ASSERT_TRUE(page);
        ASSERT_EQ(page->className(), c.page);
        ASSERT_TRUE(ui->tap(c.link).ok());
        env.advance(1);
        EXPECT_NE(ui->screenText().find(c.aboutText), std::string::npos) << ui->screenText();
        // Closes the about page without animation, so that the choice below acts on the opt-in
        // page underneath.
        page->dismissViewController(false);
        env.advance(1);
        // Declining needs no confirmation, so it is the shortest way to the next row's page.
        choose(page, false);
    }
}

TEST_F(OptinPageTest, DiagnosticsAlreadySentIsInformationOnly)
{
    policy().setBoolValueForSetting(true, DevicePolicyService::kSettingDiagnosticsSubmissionAllowed);
    // Built directly, without the flow, which is enough because the mode depends on the policy
    // value set just above.
    BRVDiagnosticsOptinViewController page;
    EXPECT_TRUE(page.fyiMode());
    EXPECT_EQ(page.suggestedButtonString(), "OK");
}

TEST_F(OptinPageTest, AssistantLanguageSupport)
{
    // The first five fields are input and the last three are expected results. The page runs if
    // the phone can run the assistant, it is allowed, and either the language is supported or the
    // assistant is already on. It is information-only if the assistant is on or the language is
    // unsupported. For example, "zh" on version 1.0 with the assistant on runs as information,
    // while the same with the assistant off does not run.
    struct Case {
        const char* name;
        bool enabledOnPhone;
        const char* language;
        const char* watchVersion;
        bool phoneCanRunIt;
        bool allowed;
        bool runs;
        bool languageSupported;
        bool fyi;
    };
    const Case cases[] = {
        { "supported, off", false, "en", "2.0", true, true, true, true, false },
        { "supported, already on", true, "en", "2.0", true, true, true, true, true },
        { "not for this watch, but on", true, "zh", "1.0", true, true, true, false, true },
        { "not for this watch, off", false, "zh", "1.0", true, true, false, false, true },
        { "the phone cannot run it", false, "en", "2.0", false, true, false, true, false },
        { "not allowed", false, "en", "2.0", true, false, false, true, false },
        { "unknown language", false, "xx", "2.0", true, true, false, false, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        SimulatedWatchIdentity identity;
        identity.softwareVersion = c.watchVersion;
        // Language support depends on the watch's software version, so the watch is paired before
        // the page is asked anything.
        pairWatch(identity);
        auto assistant = VoiceAssistantPrefs::load();
        assistant->setAssistantEnabled(c.enabledOnPhone);
        (void)PrefsDomainStore::forDomain(VoiceAssistantPrefs::kDomain)
            ->setObjectForKey(Value(c.language), VoiceAssistantPrefs::kLanguageCodeKey);
        (void)DeviceInfo::setAnswer("assistant", Value(c.phoneCanRunIt));
        // The setting is touched only for the disallowed case; the other rows rely on the state
        // left by the fresh setup.
        if (!c.allowed)
            policy().setBoolValueForSetting(false, DevicePolicyService::kSettingAssistantAllowed);
        EXPECT_EQ(BRVVokkaOptinViewController::controllerNeedsToRun(), c.runs);
        // Made even when the page would not run in the flow, so that the language and mode results
        // can be checked for each row.
        auto page = std::make_shared<BRVVokkaOptinViewController>();
        EXPECT_EQ(page->languageSupported(), c.languageSupported);
        EXPECT_EQ(page->fyiMode(), c.fyi);
        // An unsupported language replaces the offer with a notice that can just be acknowledged.
        if (!c.languageSupported) {
            EXPECT_EQ(page->detailTitleString(), "Language Not Supported");
            EXPECT_EQ(page->suggestedButtonString(), "OK");
        }
    }
}

TEST_F(OptinPageTest, WatchAppsChoiceWritesItsKeyAndKeepsTheOthers)
{
    for (bool install : { true, false }) {
        SCOPED_TRACE(install ? "install" : "later");
        TearDown();
        SetUp();
        // The unrelated key is stored beforehand in the same domain, to show that saving the
        // choice does not replace the whole domain.
        auto store = PrefsDomainStore::forDomain(BRVWrexaAppsChoiceViewController::kCompanionDomain);
        (void)store->setObjectForKey(Value("kept"), "OtherKey");
        driver->run();
        pairWatch();
        capture->doneWithNext("BRVPasscodeChoiceViewController");
        env.advance(1);
        standIns["BRVPasscodeChoiceViewController"]->done();
        env.advance(1);
        auto page = top<BRVWrexaAppsChoiceViewController>();
        ASSERT_TRUE(page);
        ASSERT_TRUE(page->aboutButton());
        if (install)
            render("optin-watch-apps");
        choose(page, install);
        (void)store->synchronize();
        // Choosing later stores an explicit false, so a refusal is told apart from a key that was
        // never written.
        EXPECT_EQ(store->objectForKey(BRVWrexaAppsChoiceViewController::kAlwaysInstallKey), Value(install));
        EXPECT_EQ(store->stringForKey("OtherKey"), "kept");
        EXPECT_EQ(driver->topGandleController()->className(), "BRVSetupFinishedViewController");
    }
}

TEST_F(OptinPageTest, ARestoredWatchSkipsTheWatchAppsPage)
{
    WatchBackup backup;
    backup.name = "Old";
    // An active backup stands for a watch being restored, and the page is then not needed.
    // Clearing it brings the page back, which shows that the backup alone made the difference.
    BRVBackupManager::sharedBackupManager()->setActiveBackup(backup);
    EXPECT_FALSE(BRVWrexaAppsChoiceViewController::controllerNeedsToRun());
    BRVBackupManager::sharedBackupManager()->setActiveBackup(std::nullopt);
    EXPECT_TRUE(BRVWrexaAppsChoiceViewController::controllerNeedsToRun());
}

TEST_F(OptinPageTest, AMissingLocationFrameworkStillTellsTheWatch)
{
    // Set after the fixture's setup, which resets the frameworks, and before the location page is
    // made.
    RuntimeFramework::setAvailable(LocationAuthorization::kFrameworkPath, false);
    ASSERT_EQ(finishSignIn(), "BRVLocationOptinViewController");
    EXPECT_TRUE(logged(
        "Soft-link failure: could not load the framework at " + std::string(LocationAuthorization::kFrameworkPath)));
    auto page = top<BRVLocationOptinViewController>();
    // Without the framework the page falls back to asking instead of informing. The choice still
    // goes out as a message and the flow continues to the assistant page.
    EXPECT_FALSE(page->fyiMode());
    choose(page, false);
    EXPECT_EQ(newMessages(), std::vector<std::string> { "location off" });
    EXPECT_EQ(driver->topGandleController()->className(), "BRVVokkaOptinViewController");
}

}
