/*
 * Tests the helpers that choose sizes, images, switches, web addresses and strings for the app's
 * screens. Much of what they read is process-wide: the main bundle, the main screen model, a size
 * override, the locale, and answers cached after a first read. The fixture therefore puts these in
 * a known state around each test. A test that changes the screen model must also clear the size
 * caches if the new model is to be seen by a helper that has already read it.
 */
#include "companion/app/BRVFlags.h"
#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Screen.h"
#include "platform/wallet/WalletCompanionAgent.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class StyleHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_previousBundle = ResourceBundle::mainBundle();
        ResourceBundle::setMainBundle(ResourceBundle::bundleWithHostPath(BRIDGE_RESOURCE_DIR));
        BRVResetFlagCachesForTesting();
        BRVResetScreenSizeCachesForTesting();
        LocaleServices::resetToDefaults();
    }
    void TearDown() override
    {
        // An override left in place would win over the model in whichever test runs next.
        BRVSetScreenSizeOverride(BRVScreenSizeAutomatic);
        Screen::setMainScreenModel(Screen::Model::Medium);
        // Cleared after the model is back at Medium, so the next reader takes that height and not
        // one a test left behind.
        BRVResetScreenSizeCachesForTesting();
        BRVResetFlagCachesForTesting();
        LocaleServices::resetToDefaults();
        ResourceBundle::setMainBundle(m_previousBundle);
    }
    std::shared_ptr<PrefsDomainStore> defaults() { return PrefsDomainStore::forDomain("com.quelm.Bridge"); }

    // A member, so it is in place before SetUp and outlasts TearDown; preferences written by a
    // test fall within its lifetime.
    vyra::testing::ScopedRoot root;
    std::shared_ptr<ResourceBundle> m_previousBundle;
};

struct ScreenCase {
    Screen::Model model;
    uint64_t size;
    double value;
};

TEST_F(StyleHelpersTest, ScreenClassesPickTheirValue)
{
    for (auto c : { ScreenCase { Screen::Model::Small, BRVScreenSizeSmall, 1 },
             ScreenCase { Screen::Model::Medium, BRVScreenSizeMedium, 2 },
             ScreenCase { Screen::Model::Large, BRVScreenSizeLarge, 3 } }) {
        Screen::setMainScreenModel(c.model);
        // Setting the model is not enough: the size read in the previous round is cached and would
        // be returned again.
        BRVResetScreenSizeCachesForTesting();
        EXPECT_EQ(BRVCurrentScreenSize(), c.size);
        EXPECT_EQ(BRVValueForScreenSize(1, 2, 3), c.value);
        EXPECT_EQ(BRVIsLargeScreen(), c.model == Screen::Model::Large);
    }
}

TEST_F(StyleHelpersTest, OverrideWinsAndAnUnknownOneGivesZero)
{
    Screen::setMainScreenModel(Screen::Model::Large);
    BRVSetScreenSizeOverride(BRVScreenSizeSmall);
    EXPECT_EQ(BRVCurrentScreenSize(), BRVScreenSizeSmall);
    EXPECT_EQ(BRVValueForScreenSize(15, 16, 17), 15);
    // 7 is none of the three classes. It is reported back as it stands, while the choice among 15,
    // 16 and 17 finds no match and gives 0.
    BRVSetScreenSizeOverride(7);
    EXPECT_EQ(BRVValueForScreenSize(15, 16, 17), 0);
    EXPECT_EQ(BRVCurrentScreenSize(), 7u);
}

TEST_F(StyleHelpersTest, ScreenHeightIsReadOncePerReader)
{
    Screen::setMainScreenModel(Screen::Model::Small);
    BRVResetScreenSizeCachesForTesting();
    EXPECT_EQ(BRVValueForScreenSize(1, 2, 3), 1);
    Screen::setMainScreenModel(Screen::Model::Large);
    // The Small height was cached by the call above, so the change to Large goes unnoticed here.
    EXPECT_EQ(BRVValueForScreenSize(1, 2, 3), 1);
    // This reader has its own cache, still empty since the reset, so its first read sees Large.
    // With one shared cache it would answer false.
    EXPECT_TRUE(BRVIsLargeScreen());
}

TEST_F(StyleHelpersTest, PillsAreAtLeastFiftyByFiftyAndDifferOnlyInAlpha)
{
    BRVSetScreenSizeOverride(BRVScreenSizeMedium);
    auto empty = BRVPillImageWithMinimumSize(std::nullopt, false, 0, 0);
    // With no title and no minimum the pill is 40 wide and 50 high. A larger minimum raises its
    // own side, as the 200 and the 80 below show.
    EXPECT_EQ(empty->size(), (Size { 40, 50 }));
    auto wide = BRVPillImageWithMinimumSize(std::string("Go"), false, 200, 0);
    EXPECT_EQ(wide->size().width, 200);
    auto tall = BRVPillImageWithMinimumSize(std::nullopt, false, 0, 80);
    EXPECT_EQ(tall->size().height, 80);

    auto highlighted = BRVPillImageWithMinimumSize(std::nullopt, true, 100, 0);
    auto normal = BRVPillImageWithMinimumSize(std::nullopt, false, 100, 0);
    // The centre is clear of the rounded ends, where the alpha can be lower. These are pixel
    // coordinates, which need not match the units of size().
    int x = normal->pixelWidth() / 2;
    int y = normal->pixelHeight() / 2;
    // The tolerance leaves room for rounding to an 8-bit channel, whose step is about 0.004, yet
    // is far smaller than the 0.07 between the two states.
    EXPECT_NEAR(normal->pixelAt(x, y).alpha, 0.17, 0.01);
    EXPECT_NEAR(highlighted->pixelAt(x, y).alpha, 0.24, 0.01);
    EXPECT_EQ(BRVPillSizeForTitle(std::nullopt), (Size { 40, 50 }));
}

TEST_F(StyleHelpersTest, RoundedFillIsCachedPerColour)
{
    auto a = BRVRoundedFillImage(BRVTranslucentFillColor());
    // Pointers are compared, so this asks for the very same image object, not merely an equal one.
    EXPECT_EQ(a, BRVRoundedFillImage(BRVTranslucentFillColor()));
    EXPECT_NE(a, BRVRoundedFillImage(BRVTranslucentFillHighlightedColor()));
    EXPECT_EQ(a->size(), (Size { 18, 18 }));
    EXPECT_EQ(BRVClearPixelImage()->size(), (Size { 1, 1 }));
}

TEST_F(StyleHelpersTest, InternalSwitchesNeedAnInternalInstall)
{
    ASSERT_TRUE(defaults()->setBoolForKey(true, "SkipSetupFlow").ok());
    ASSERT_TRUE(defaults()->setBoolForKey(true, "BRVEnableInternalUI").ok());
    ASSERT_TRUE(defaults()->setBoolForKey(true, "SuppressSensitiveUI").ok());
    ASSERT_TRUE(DeviceInfo::setInternalInstall(false).ok());
    // Both switches are on in the preferences, yet the install kind decides. No cache is reset
    // before they are asked again below, so neither may hold on to this first answer.
    EXPECT_FALSE(BRVShouldSkipSetupFlow());
    EXPECT_FALSE(BRVInternalUIEnabled());
    // This switch is not tied to the install kind and takes effect on a non-internal one too.
    EXPECT_TRUE(BRVShouldSuppressSensitiveUI());
    ASSERT_TRUE(DeviceInfo::setInternalInstall(true).ok());
    EXPECT_TRUE(BRVShouldSkipSetupFlow());
    EXPECT_TRUE(BRVInternalUIEnabled());
}

TEST_F(StyleHelpersTest, SkipSyncTrapIsReadOnceOnAnyInstall)
{
    ASSERT_TRUE(defaults()->setBoolForKey(true, "SkipSyncTrap").ok());
    // Emptied so that the line searched for below can only come from the reads in this test.
    SystemConsoleLog::clearRecentLines();
    EXPECT_TRUE(BRVShouldSkipSyncTrap());
    ASSERT_TRUE(defaults()->setBoolForKey(false, "SkipSyncTrap").ok());
    // Still true although the preference is now false: the first answer is kept until the flag
    // caches are reset.
    EXPECT_TRUE(BRVShouldSkipSyncTrap());
    bool logged = false;
    for (const auto& line : SystemConsoleLog::recentLines())
        logged = logged || line.find("########### Skip SyncTrap") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(StyleHelpersTest, WalletAnswerIsTheCachedOneOrYes)
{
    // A silent agent: only the cached answer counts here (the fresh one is tested beside the agent's answer).
    WalletCompanionAgent::shared().setSilent(true);
    // Nothing is stored yet, so the answer is the default yes; once false is stored, the same call
    // gives no.
    EXPECT_TRUE(BRVWalletSettingsSupported({}));
    ASSERT_TRUE(defaults()->setBoolForKey(false, "walboRegistrationSupportedInRegion").ok());
    EXPECT_FALSE(BRVWalletSettingsSupported({}));
    WalletCompanionAgent::shared().resetForTesting();
}

TEST_F(StyleHelpersTest, LocaleQueryNeedsBothCountryAndLanguage)
{
    LocaleServices::setCurrentLocaleIdentifier("en_GB");
    LocaleServices::setPreferredLanguages({ "en-GB" });
    // The country comes from the locale identifier, the language from the preferred list.
    EXPECT_EQ(BRVURLStringWithLocaleQuery("https://h/p"), "https://h/p/?country=GB&lang=en-GB");
    LocaleServices::setCurrentLocaleIdentifier("en");
    // The identifier en carries no country, so the whole query is dropped, language included.
    EXPECT_EQ(BRVURLStringWithLocaleQuery("https://h/p"), "https://h/p");
    // Escaping does not depend on the query: the space becomes %20 even when nothing is appended.
    EXPECT_EQ(BRVURLStringWithLocaleQuery("https://h/a b"), "https://h/a%20b");
}

TEST_F(StyleHelpersTest, HelpPagesAreFetchedOverHttpsUnlessOverridden)
{
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(BRVLearnMoreURL().rfind("https://", 0), 0u);
    EXPECT_NE(BRVLearnMoreURL().find("/help/watch-app/learn-more"), std::string::npos);
    EXPECT_NE(BRVGuidedToursURL().find("/help/watch-app/guided-tours"), std::string::npos);
    // An override that is a number and not a string must not displace the https address.
    ASSERT_TRUE(defaults()->setObjectForKey(Value(int64_t(3)), "BRVHorvikLinkURLOverride").ok());
    EXPECT_EQ(BRVLearnMoreURL().rfind("https://", 0), 0u);
    ASSERT_TRUE(defaults()->setObjectForKey(Value("https://example.test/tour"), "BRVLearnMoreLinkURLOverride").ok());
    // The guided tours address is the one that takes the override stored under the learn-more key.
    EXPECT_EQ(BRVGuidedToursURL(), "https://example.test/tour");
}

TEST_F(StyleHelpersTest, StringsAndAssetNames)
{
    EXPECT_EQ(BRVDeviceAssetName("openingWatch0"), "DeviceAssets/openingWatch0");
    auto agent = BRVSetupUserAgent();
    EXPECT_EQ(agent.rfind("Vyra ", 0), 0u);
    EXPECT_NE(agent.find("Setup Assistant"), std::string::npos);
    auto script = BRVWebTextColorScript();
    EXPECT_NE(script.find("getElementsByTagName('SPAN')"), std::string::npos);
    EXPECT_NE(script.find("getElementsByTagName('P')"), std::string::npos);
    // A %1$@ left in the script would mean its placeholder was never filled in.
    EXPECT_EQ(script.find("%1$@"), std::string::npos);
}

}

#include "companion/app/BRVPillButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace {

TEST_F(StyleHelpersTest, PillButtonTakesThePillsSize)
{
    BRVSetScreenSizeOverride(BRVScreenSizeMedium);
    auto button = Button::buttonWithType(ButtonType::System);
    button->setFrame({ 10, 20, 1, 1 });
    brv_setTitlePillButtonWidth(*button, "Continue", 120);
    // The origin stays at 10, 20 while the 1 by 1 size gives way to the pill's: the requested
    // width of 120 and the least height of 50.
    EXPECT_EQ(button->frame(), (Rect { 10, 20, 120, 50 }));
    EXPECT_NE(button->backgroundImageForState(0), nullptr);
    EXPECT_TRUE(button->titleLabel()->adjustsFontSizeToFitWidth());
}

}
