/*
 * Checks the do not disturb pane in two parts: the footer sentence, built from the alert gateway's
 * state and the phone's locale, and the mirror switch, kept in a watch preference. Gateway and
 * locale are shared, so the tests set them before opening a pane and the teardown restores them.
 * Expected footers are assembled from the pane's own localized strings, which keeps the checks
 * independent of the wording.
 */
#include "SettingsHostTestSupport.h"

#include "companion/settings/BRVDNDController.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/ui/CompanionPaneController.h"

using namespace vyra;
using State = AlertSettingsGateway::DoNotDisturbState;

namespace {

class DoNotDisturbPaneTest : public vyra::testing::PairedPaneTest<BRVDNDController> {
protected:
    void TearDown() override
    {
        // The pane is released before the shared state and locale are reset, so neither changes
        // under an open pane.
        pane.reset();
        AlertSettingsGateway::shared().setDoNotDisturbState({});
        LocaleServices::resetToDefaults();
        SettingsHostTest::TearDown();
    }
    // Builds a new pane on each call, replacing the previous one, so the footer is made from the
    // state and locale in force at that moment.
    void open()
    {
        pane = std::make_shared<BRVDNDController>();
        showPage(pane);
    }
    std::string text(const char* key) { return pane->localizedString(key, "DoNotDisturb"); }
    std::string footer() { return pane->specifierForID(BRVDNDController::kGroupID)->footerText(); }
    SpecifierPtr mirrorRow() { return pane->specifierForID("DND_MIRROR_ID"); }
};

TEST_F(DoNotDisturbPaneTest, TheCallersTextFollowsTheFirstMatchingSenderBit)
{
    struct Case {
        const char* name;
        int64_t senders;
        const char* key; // null: the group's own name
    };
    // The bits are 0x10 everyone, 0x1 favourites, 0x4 contacts and 0x2 a group, tested in that
    // order. So 0x5, which is 0x4 plus 0x1, names the favourites although the contacts bit is also
    // set, and 0x6 names the contacts ahead of the group.
    const Case cases[] = {
        { "everyone and favourites", 0x11, "EVERYONE" },
        { "favourites and contacts", 0x5, "FAVORITES" },
        { "contacts and a group", 0x6, "CONTACTS" },
        { "a group alone", 0x2, nullptr },
        { "no one", 0, "NO_ONE" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        State state;
        state.privilegedSenderType = c.senders;
        state.privilegedGroupName = "Climbing Club";
        state.repeatedCallsAllowed = true;
        AlertSettingsGateway::shared().setDoNotDisturbState(state);
        open();
        std::string callers = c.key ? text(c.key) : "Climbing Club";
        std::string expected = text("FOOTER_NO_SCHEDULE");
        // Each replacement uses up the leftmost placeholder, so callers must be filled in before
        // the repeated calls answer. With too few placeholders find returns npos, and replace then
        // throws std::out_of_range.
        expected.replace(expected.find("%@"), 2, callers);
        expected.replace(expected.find("%@"), 2, text("YES"));
        EXPECT_EQ(footer(), expected);
    }
}

TEST_F(DoNotDisturbPaneTest, AScheduleShowsBothTimesInThePhonesShortTimeStyle)
{
    struct Case {
        const char* locale;
        const char* start;
        const char* end;
    };
    // Both locales use a 24-hour clock with a leading zero, so hour 7 must appear as 07:00.
    const Case cases[] = { { "de_DE", "22:00", "07:00" }, { "en_GB", "22:00", "07:00" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        LocaleServices::setCurrentLocaleIdentifier(c.locale);
        State state;
        state.scheduled = true;
        state.startHour = 22;
        state.endHour = 7;
        AlertSettingsGateway::shared().setDoNotDisturbState(state);
        open();
        std::string expected = text("FOOTER_SCHEDULE");
        // The order is start, end, callers, repeated calls. The last two are "no one" and "no"
        // because the state leaves those fields at their defaults.
        for (const std::string& part : { std::string(c.start), std::string(c.end), text("NO_ONE"), text("NO") })
            expected.replace(expected.find("%@"), 2, part);
        EXPECT_EQ(footer(), expected);
    }
    // The 22 to 7 schedule from the loop is still set, so only the locale changes. Just the digits
    // are compared, which leaves the day-period text and its spacing free to vary.
    LocaleServices::setCurrentLocaleIdentifier("en_US");
    open();
    std::string us = footer();
    EXPECT_NE(us.find("10:00"), std::string::npos) << us;
    EXPECT_NE(us.find("7:00"), std::string::npos) << us;
}

TEST_F(DoNotDisturbPaneTest, TheMirrorIsOnWhenAbsentOrNotABoolean)
{
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch(CompanionPaneController::kDoNotDisturbDomain);
    // "NO" and the integer 0 look like off, yet the mirror stays on: only a stored boolean can
    // turn it off.
    for (const Value& stored : { Value(), Value("NO"), Value(int64_t(0)) }) {
        SCOPED_TRACE(stored.isNull() ? "absent" : "not a boolean");
        if (stored.isNull())
            (void)accessor->removeObjectForKey(CompanionPaneController::kMirrorDoNotDisturbKey);
        else
            (void)accessor->setObjectForKey(stored, CompanionPaneController::kMirrorDoNotDisturbKey);
        (void)accessor->synchronize();
        open();
        EXPECT_EQ(pane->doNotDisturbMirrorState(*mirrorRow()), Value(true));
    }
}

TEST_F(DoNotDisturbPaneTest, TurningTheMirrorOffPushesTheOneKeyThenNotifies)
{
    open();
    int posted = 0;
    size_t pushesAtNotification = 0;
    auto token = CrossProcessNotify::registerDispatch(
        CompanionPaneController::kMirrorDoNotDisturbChangedNotification, TaskQueues::main(), [&](int) {
            ++posted;
            // The log size is taken inside the handler, because a count made after the run could
            // not show which came first, the push or the notification.
            pushesAtNotification = WatchPrefsSync::pushLog().size();
        });
    ASSERT_TRUE(token.ok());
    // Cleared after opening and registering, so the exact comparison below sees this write alone.
    WatchPrefsSync::clearPushLog();
    pane->setDoNotDisturbMirrorStateSpecifier(Value(false), *mirrorRow());
    environment.runUntilIdle();
    std::string pairingID = WatchPrefsSync::activeWatch()->pairingID;
    EXPECT_EQ(WatchPrefsSync::pushLog(),
        (std::vector<WatchPrefsPush> { { CompanionPaneController::kDoNotDisturbDomain,
            { CompanionPaneController::kMirrorDoNotDisturbKey }, pairingID, false } }));
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(pushesAtNotification, 1u) << "the push came before the notification";
    // Looks at the watch's side as well, which proves that the value arrived and not only that a
    // push was logged.
    EXPECT_EQ(WatchPrefsSync::watchSideValue(pairingID, CompanionPaneController::kDoNotDisturbDomain,
                  CompanionPaneController::kMirrorDoNotDisturbKey),
        Value(false));
    EXPECT_EQ(pane->doNotDisturbMirrorState(*mirrorRow()), Value(false));
    // The handler refers to local variables of this test, so it must be cancelled before they go
    // out of scope.
    CrossProcessNotify::cancel(token.value());
}

}
