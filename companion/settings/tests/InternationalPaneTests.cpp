/*
 * Drives the international pane by taps and simulated time, against a simulated watch that answers
 * the locales query only after a while. The tests open the pane without waiting, let time pass
 * with settle(), then look at the navigation stack, the waiting row and the texts on screen. A tap
 * made before the answer takes the waiting path, so where settle() stands decides what is tested.
 * Picks are followed into the watch's global preferences domain, which is read back through a new
 * accessor.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVInternationalController.h"
#include "companion/settings/BRVInternationalLanguageController.h"
#include "companion/settings/BRVInternationalLanguageSetupController.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/ui/AlertController.h"

using namespace vyra;
namespace Keys = BRVGlobalPreferences;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

// The pane is made in open(), not during set-up, so a test can first prepare the watch, for
// instance with a request that fails.
class InternationalPaneTest : public vyra::testing::PairedPaneTest<BRVInternationalController> {
protected:
    // Shows the pane at once, before the watch has answered its query.
    void open()
    {
        pane = BRVInternationalController::create();
        showAtOnce();
    }
    std::string text(const char* key) { return pane->localizedString(key, "International"); }
    SpecifierPtr row(const char* identifier) { return pane->specifierForID(identifier); }
    std::shared_ptr<BRVInternationalLanguageSetupController> sheet()
    {
        // The sheet may be presented by the pane or by the navigation controller, so both are
        // asked. The cast gives null for another kind of controller too: a null result means no
        // language sheet, not that nothing is presented.
        auto presented
            = pane->presentedViewController() ? pane->presentedViewController() : navigation->presentedViewController();
        return std::dynamic_pointer_cast<BRVInternationalLanguageSetupController>(presented);
    }
};

TEST_F(InternationalPaneTest, ATapBeforeTheLocalesInfoSpinsAndTheRowOpensOnTheAnswer)
{
    open();
    ASSERT_FALSE(pane->hasFetchedLocalesInfo());
    ASSERT_TRUE(driver->tap(text("REGION")).ok());
    // No time passes here, so the answer is still outstanding when the waiting row is checked.
    driver->settle(0);
    EXPECT_EQ(pane->remoteLoadingSpecifier(), row(BRVInternationalController::kLocaleRowID));
    EXPECT_EQ(navigation->topViewController(), pane) << "nothing opens yet";
    driver->settle(2);
    EXPECT_FALSE(pane->remoteLoadingSpecifier());
    EXPECT_TRUE(std::dynamic_pointer_cast<BRVLocaleController>(navigation->topViewController()))
        << "the waiting row opened without a second tap";
}

TEST_F(InternationalPaneTest, AfterAFailureTheAlertShowsAndTheNextTapQueriesAgain)
{
    // Set before open(), because opening the pane sends the query that has to fail. Only that
    // request fails; the one after the later tap succeeds.
    watch->systemSettings().failNextRequest(Kind::LocalesInfo, 4);
    open();
    driver->settle(2);
    EXPECT_TRUE(pane->errorHasOccurred());
    EXPECT_TRUE(pane->availableLocaleIdentifiers().empty());
    auto alert = driver->currentAlert();
    ASSERT_TRUE(alert);
    alert->dismissViewController(false);
    driver->settle(1);
    ASSERT_TRUE(driver->tap(text("REGION")).ok());
    driver->settle(0);
    EXPECT_TRUE(pane->remoteLoadingSpecifier()) << "spinning while the new query runs";
    driver->settle(2);
    EXPECT_FALSE(pane->errorHasOccurred());
    EXPECT_FALSE(pane->availableLocaleIdentifiers().empty());
    EXPECT_TRUE(std::dynamic_pointer_cast<BRVLocaleController>(navigation->topViewController()));
}

TEST_F(InternationalPaneTest, WithNothingStoredTheRowsShowEnglishAndTheUnitedStates)
{
    open();
    driver->settle(2);
    EXPECT_TRUE(driver->isShowing("English"));
    EXPECT_TRUE(driver->isShowing("United States"));
    EXPECT_TRUE(driver->isShowing("Gregorian"));
}

TEST_F(InternationalPaneTest, TheLanguageSheetWritesOnlyAPickThatIsConfirmed)
{
    struct Case {
        const char* name;
        const char* pick;
        bool confirm;
        std::optional<Array> written;
    };
    // The cases share one store, so their order matters: those that write nothing run while the
    // key is still absent. After "Deutsch" the stored list is { "de" }, and a case expecting no
    // value would fail.
    const Case cases[] = {
        { "cancel after a pick", "Français", false, std::nullopt },
        { "confirm without a pick", nullptr, true, std::nullopt },
        { "confirm a pick", "Deutsch", true, Array { "de" } },
    };
    open();
    driver->settle(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchPrefsSync::clearPushLog();
        ASSERT_TRUE(driver->tap(text("LANGUAGE")).ok());
        driver->settle(1);
        ASSERT_TRUE(sheet());
        EXPECT_TRUE(driver->isShowing(text("SET_LANGUAGE")));
        if (c.pick) {
            ASSERT_TRUE(driver->tap(c.pick).ok());
        }
        // Gives a write caused by the pick itself time to appear before the log is checked.
        driver->settle(0.5);
        EXPECT_TRUE(WatchPrefsSync::pushLog().empty()) << "nothing written before Done";
        if (c.confirm)
            sheet()->commit();
        else
            sheet()->cancel();
        driver->settle(1);
        EXPECT_FALSE(sheet());
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(Keys::kDomain);
        (void)accessor->synchronize();
        EXPECT_EQ(accessor->arrayForKey(Keys::kLanguagesKey), c.written);
        // The log must be empty exactly when no value is expected: the "Deutsch" case needs a
        // push, the other two must have none.
        EXPECT_EQ(WatchPrefsSync::pushLog().empty(), !c.written);
    }
    EXPECT_TRUE(driver->isShowing("German")) << "the language row shows the new language";
}

TEST_F(InternationalPaneTest, ARegionPickWritesAndReturnsToThePane)
{
    open();
    driver->settle(2);
    ASSERT_TRUE(driver->tap(text("REGION")).ok());
    driver->settle(1);
    ASSERT_TRUE(driver->tap("United Kingdom").ok());
    driver->settle(1);
    EXPECT_EQ(navigation->topViewController(), pane);
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(Keys::kDomain);
    (void)accessor->synchronize();
    // The stored identifier gains a script: English with region GB becomes "en_Latn_GB".
    EXPECT_EQ(accessor->stringForKey(Keys::kLocaleKey), "en_Latn_GB");
    EXPECT_TRUE(driver->isShowing("United Kingdom"));
}

}
