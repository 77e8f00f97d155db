// The messages pane on a paired watch: the footer's summary of the phone's settings (the alert-count table
// among them), the keys that mirroring pushes from either side, the sender choice's stored number types, the
// dictation row, and what settings mode 1 leaves out.
#include "plugins/Tallisk/QYBSSettingsAppController.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/ui/Application.h"
#include "plugins/Tallisk/tests/TalliskTest.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

using Keys = std::set<std::string>;

class MessagesPaneTest : public TalliskTest {
protected:
    // Creates the pane by its class name. The check is not fatal and a null pane may be returned,
    // so callers assert on the result themselves.
    std::shared_ptr<QYBSSettingsAppController> makePane()
    {
        auto pane = makePage<QYBSSettingsAppController>("QYBSSettingsAppController");
        EXPECT_TRUE(pane);
        return pane;
    }
    std::shared_ptr<QYBSSettingsAppController> openPane()
    {
        auto pane = makePane();
        if (pane)
            show(pane);
        // Whatever opening the pane pushes is dropped, so that tests count just the pushes of
        // their own actions.
        WatchPrefsSync::clearPushLog();
        return pane;
    }

    // Writes the phone's own domain, which is separate from the watch domain that watchStored
    // reads. A null value removes the key, which is how a case expresses "nothing stored".
    static void setPhone(const char* domain, const char* key, const Value& value)
    {
        auto phone = PrefsDomainStore::forDomain(domain);
        ASSERT_TRUE((value.isNull() ? phone->removeObjectForKey(key) : phone->setObjectForKey(value, key)).ok());
        ASSERT_TRUE(phone->synchronize().ok());
    }
    // Splits the footer at line ends and keeps empty lines, so a line's position stays meaningful:
    // alerts at 0, repeats at 1, read receipts at 2. An empty footer still gives one empty line.
    static std::vector<std::string> footerLines(QYBSSettingsAppController& pane)
    {
        std::vector<std::string> lines;
        std::string footer = pane.localizedMirroringDetailFooter();
        for (size_t start = 0;;) {
            size_t end = footer.find('\n', start);
            // Without a further line end, npos is passed on as the length and substr takes the
            // rest of the footer.
            lines.push_back(footer.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos)
                return lines;
            start = end + 1;
        }
    }
    static void setAlertsShown(QYBSSettingsAppController& pane, bool shown)
    {
        // Changes one field of the current section info and writes the whole back, so the other
        // notification settings keep their values.
        auto info = pane.sectionInfo();
        info.showsOnExternalDevices = shown;
        ASSERT_TRUE(pane.writeSectionInfo(info).ok());
    }
    static Value watchStored(const char* key)
    {
        // A new accessor, synchronized first, reads what reached the domain and does not depend on
        // the state of the pane's own accessor.
        auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.TeshSMS");
        (void)accessor->synchronize();
        return accessor->objectForKey(key);
    }
};

TEST_F(MessagesPaneTest, TheRepeatLineMapsEveryStoredCountToTheMenusChoices)
{
    // "shown" counts alerts but the line counts repeats, which is one fewer: 5 stored alerts
    // become 6, and the line reads "5 Times".
    struct Case {
        const char* name;
        Value stored;
        int64_t shown;
        const char* line;
    };
    // Covers each count from 0 to 11 and both sides beyond. 0 rises to 1, 5 to 6 and 10 to 11,
    // while 7 to 9, 12 and negative counts fall back to the default of 2.
    const Case cases[] = {
        { "0 alerts", Value(int64_t(0)), 1, "• Repeat Alerts: Never" },
        { "1 alert", Value(int64_t(1)), 1, "• Repeat Alerts: Never" },
        { "2 alerts", Value(int64_t(2)), 2, "• Repeat Alerts: Once" },
        { "3 alerts", Value(int64_t(3)), 3, "• Repeat Alerts: Twice" },
        { "4 alerts", Value(int64_t(4)), 4, "• Repeat Alerts: 3 Times" },
        { "5 alerts", Value(int64_t(5)), 6, "• Repeat Alerts: 5 Times" },
        { "6 alerts", Value(int64_t(6)), 6, "• Repeat Alerts: 5 Times" },
        { "7 alerts", Value(int64_t(7)), 2, "• Repeat Alerts: Once" },
        { "8 alerts", Value(int64_t(8)), 2, "• Repeat Alerts: Once" },
        { "9 alerts", Value(int64_t(9)), 2, "• Repeat Alerts: Once" },
        { "10 alerts", Value(int64_t(10)), 11, "• Repeat Alerts: 10 Times" },
        { "11 alerts", Value(int64_t(11)), 11, "• Repeat Alerts: 10 Times" },
        { "12 alerts: past the table", Value(int64_t(12)), 2, "• Repeat Alerts: Once" },
        { "negative", Value(int64_t(-1)), 2, "• Repeat Alerts: Once" },
        { "nothing stored: two alerts", Value(), 2, "• Repeat Alerts: Once" },
        { "no integer: two alerts", Value("5"), 2, "• Repeat Alerts: Once" },
    };
    auto pane = openPane();
    ASSERT_TRUE(pane);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPhone("com.quelm.TeshSMS", "IncomingMessageAlertCount", c.stored);
        // The validating function takes an integer, so the cases with nothing or a string stored
        // are checked through the footer alone.
        if (c.stored.isInteger()) {
            EXPECT_EQ(QYBSSettingsAppController::validateMirroredAlertCount(*c.stored.ifInteger()), c.shown);
        }
        auto lines = footerLines(*pane);
        // Fatal, because the line at index 1 is read next.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1], c.line);
    }
}

TEST_F(MessagesPaneTest, TheAlertAndReadReceiptLinesFollowThePhoneAndTheShowAlertsSetting)
{
    // The three inputs live in different places: the alert switch in the pane's section info, the
    // filtration in the messages domain and the read receipts in a domain of their own.
    struct Case {
        const char* name;
        bool alertsShown;
        Value filtration;
        Value readReceipts;
        const char* alertsLine;
        const char* receiptsLine;
    };
    // The last case stores a filtration of true and still expects "Don't Show Alerts", as the
    // alert switch outranks it. Read receipts are independent of that switch.
    const Case cases[] = {
        { "nothing stored", true, Value(), Value(), "• Everyone", "• Don't Send Read Receipts" },
        { "contacts only, receipts on", true, Value(true), Value(true), "• Contacts Only", "• Send Read Receipts" },
        { "filtration off, receipts off", true, Value(false), Value(false), "• Everyone",
            "• Don't Send Read Receipts" },
        { "alerts off hide the filtration", false, Value(true), Value(true), "• Don't Show Alerts",
            "• Send Read Receipts" },
    };
    auto pane = openPane();
    ASSERT_TRUE(pane);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets all three inputs, including removals, so nothing carries over from the
        // case before.
        setAlertsShown(*pane, c.alertsShown);
        setPhone("com.quelm.TeshSMS", "IncomingMessageAlertFiltration", c.filtration);
        setPhone("com.quelm.orvassa", "ReadReceiptsEnabled", c.readReceipts);
        auto lines = footerLines(*pane);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], c.alertsLine);
        EXPECT_EQ(lines[2], c.receiptsLine);
    }
}

TEST_F(MessagesPaneTest, MirroringPushesThePhonesKeysAndCustomSettingsTheWatchsOwn)
{
    // The count of 5 is deliberate: the footer would present it as 6, so the later check can tell
    // the stored value from the shown one.
    setPhone("com.quelm.TeshSMS", "IncomingMessageAlertCount", Value(int64_t(5)));
    setPhone("com.quelm.TeshSMS", "IncomingMessageAlertFiltration", Value(true));
    setPhone("com.quelm.orvassa", "ReadReceiptsEnabled", Value(true));
    auto pane = openPane();
    ASSERT_TRUE(pane);

    // Leaving mirroring pushes the same keys as entering it, one push for each of the two domains,
    // but from the watch's own domains instead of the phone's.
    pane->setMirrorSetting(CompanionPaneController::MirrorSetting::Custom);
    auto pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.TeshSMS");
    EXPECT_EQ(pushes[0].keys, (Keys { "IncomingMessageAlertFiltration", "IncomingMessageAlertCount" }));
    EXPECT_FALSE(pushes[0].fromPhoneDomain);
    EXPECT_EQ(pushes[1].domain, "com.quelm.orvassa");
    EXPECT_EQ(pushes[1].keys, (Keys { "ReadReceiptsEnabled" }));
    EXPECT_FALSE(pushes[1].fromPhoneDomain);
    // The key was pushed although the watch's own domain has no value for it, so the watch ends up
    // without a count instead of with the phone's 5.
    EXPECT_TRUE(
        WatchPrefsSync::watchSideValue(watch->pairingID(), "com.quelm.TeshSMS", "IncomingMessageAlertCount").isNull())
        << "the watch's own domain holds no count";

    WatchPrefsSync::clearPushLog();
    // Back to mirroring: the keys stay the same and just the source of the values changes.
    pane->setMirrorSetting(CompanionPaneController::MirrorSetting::MirrorPhone);
    pushes = WatchPrefsSync::pushLog();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].domain, "com.quelm.TeshSMS");
    EXPECT_EQ(pushes[0].keys, (Keys { "IncomingMessageAlertFiltration", "IncomingMessageAlertCount" }));
    EXPECT_TRUE(pushes[0].fromPhoneDomain);
    EXPECT_EQ(pushes[1].domain, "com.quelm.orvassa");
    EXPECT_TRUE(pushes[1].fromPhoneDomain);
    // The phone's value arrives unaltered as 5; rounding up to a menu choice is a matter of
    // display.
    EXPECT_EQ(WatchPrefsSync::watchSideValue(watch->pairingID(), "com.quelm.TeshSMS", "IncomingMessageAlertCount"),
        Value(int64_t(5)));
    EXPECT_EQ(
        WatchPrefsSync::watchSideValue(watch->pairingID(), "com.quelm.orvassa", "ReadReceiptsEnabled"), Value(true));
    // The phone's values go straight to the watch side, and the watch domain kept on the phone
    // must remain untouched.
    EXPECT_TRUE(watchStored("IncomingMessageAlertCount").isNull()) << "nothing is written on the phone's copy";
}

TEST_F(MessagesPaneTest, TheSenderChoiceStoresItsOwnNumberTypeAndReadsBackAsOneOrZero)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    // The sender rows appear in custom mode, so the mode has to change and the screen settle
    // before the group can be found.
    pane->setMirrorSetting(CompanionPaneController::MirrorSetting::Custom);
    driver->settle();
    auto group = pane->specifierForID("SENDER_ALERT");
    ASSERT_TRUE(group) << "custom mode shows the sender rows";
    EXPECT_EQ(pane->valueForSpecifier(group), Value(int64_t(0))) << "nothing stored reads everyone";

    // The stored and the returned value differ in type: "Contacts Only" is stored as the boolean
    // true and read back as the integer 1, while "Everyone" is the integer 0 both ways.
    struct Case {
        const char* choice;
        Value stored;
        int64_t readBack;
    };
    // "Contacts Only" comes first because nothing stored already reads as everyone; in this order
    // each tap changes the selection.
    const Case cases[] = {
        { "Contacts Only", Value(true), 1 },
        { "Everyone", Value(int64_t(0)), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        WatchPrefsSync::clearPushLog();
        // The row has to be on screen before it can be tapped.
        ASSERT_TRUE(driver->scrollTo(c.choice).ok()) << driver->screenText();
        ASSERT_TRUE(driver->tap(c.choice).ok());
        driver->settle();
        Value stored = watchStored("IncomingMessageAlertFiltration");
        EXPECT_EQ(stored, c.stored);
        // Checks the type by itself, so that the test does not rest on how a boolean and an
        // integer compare.
        EXPECT_EQ(stored.isBool(), c.stored.isBool()) << "the stored number type";
        auto pushes = WatchPrefsSync::pushLog();
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_EQ(pushes[0].domain, "com.quelm.TeshSMS");
        EXPECT_EQ(pushes[0].keys, (Keys { "IncomingMessageAlertFiltration" }));
        // Looks the group up again, since the row object from before the tap may no longer be the
        // current one.
        EXPECT_EQ(pane->valueForSpecifier(pane->specifierForID("SENDER_ALERT")), Value(c.readBack));
    }
}

TEST_F(MessagesPaneTest, StoredFiltrationOtherThanOneReadsEveryone)
{
    // The integer 1 and the boolean true both read as contacts only. Other numbers, such as 2 and
    // -1, and a missing value read as 0.
    const std::pair<Value, int64_t> cases[] = {
        { Value(), 0 },
        { Value(int64_t(1)), 1 },
        { Value(true), 1 },
        { Value(int64_t(2)), 0 },
        { Value(int64_t(-1)), 0 },
    };
    auto pane = openPane();
    ASSERT_TRUE(pane);
    auto accessor = WatchPrefsDomainAccessor::createForActiveWatch("com.quelm.TeshSMS");
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored.toString("<none>"));
        ASSERT_TRUE((stored.isNull() ? accessor->removeObjectForKey("IncomingMessageAlertFiltration")
                                     : accessor->setObjectForKey(stored, "IncomingMessageAlertFiltration"))
                        .ok());
        // A blank row is enough, because the getter's answer comes from the stored value and not
        // from the row.
        Specifier row;
        EXPECT_EQ(pane->incomingAlertFiltration(row), Value(shown));
    }
}

TEST_F(MessagesPaneTest, TheDictationModeReadsOneUntilSetAndPushesItsOneKey)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    // Nothing has been stored yet, so this 1 is the value the getter supplies by default.
    EXPECT_EQ(pane->dictationMode(), Value(int64_t(1)));
    auto row = pane->specifierForID("DICTATION_MODE");
    ASSERT_TRUE(row);
    // Goes through the row, so the test also covers the link between the row and the pane's
    // setter.
    pane->setValueForSpecifier(Value(int64_t(2)), row);
    EXPECT_EQ(watchStored("QYVeskDictationMode"), Value(int64_t(2)));
    auto pushes = WatchPrefsSync::pushLog();
    // One change makes one push with one key; the alert keys that mirroring sends must not come
    // along.
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].keys, (Keys { "QYVeskDictationMode" }));
    EXPECT_EQ(pane->dictationMode(), Value(int64_t(2)));
}

TEST_F(MessagesPaneTest, NotificationsOnlyModeLeavesOutTheAppAndMirroredRows)
{
    struct Case {
        const char* name;
        int64_t mode;
        bool appRows;
    };
    const Case cases[] = { { "full page", CompanionPaneController::kFullPage, true },
        { "notifications only", CompanionPaneController::kNotificationsOnly, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto pane = makePane();
        ASSERT_TRUE(pane);
        // Mode and mirror setting are both set before the pane is shown, so the rows under test
        // are built from them.
        pane->setSettingsMode(c.mode);
        // Custom mode is needed in both cases, as the sender rows checked below are absent while
        // mirroring.
        pane->setMirrorSetting(CompanionPaneController::MirrorSetting::Custom);
        show(pane);
        // Compares presence with the expectation, so a row that wrongly appears in
        // notifications-only mode fails just as a missing one does in the full page.
        EXPECT_EQ(pane->specifierForID("DICTATION_MODE") != nullptr, c.appRows);
        EXPECT_EQ(pane->specifierForID("DEFAULT_REPLIES") != nullptr, c.appRows);
        EXPECT_EQ(pane->specifierForID("MIRRORED_GROUP") != nullptr, c.appRows);
        EXPECT_TRUE(pane->specifierForID("SENDER_ALERT")) << "the notification part stays";
        EXPECT_EQ(pane->title(), "Messages");
    }
}

TEST_F(MessagesPaneTest, TheQuickRepliesRowOpensTheEditorAndTheFooterFollowsTheForeground)
{
    auto pane = openPane();
    ASSERT_TRUE(pane);
    // The starting state, without which the changed line below would prove nothing.
    EXPECT_EQ(footerLines(*pane)[2], "• Don't Send Read Receipts");
    setPhone("com.quelm.orvassa", "ReadReceiptsEnabled", Value(true));
    // The phone's setting was changed outside the pane; the return to the foreground is what makes
    // the pane refresh its footer.
    EventCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    environment.runUntilIdle();
    driver->settle();
    // Reads the screen and not the footer method, which computes its text anew on each call and
    // would pass even without a refresh.
    EXPECT_NE(driver->screenText().find("• Send Read Receipts"), std::string::npos) << driver->screenText();

    ASSERT_TRUE(driver->tap("Default Replies").ok());
    driver->settle();
    EXPECT_EQ(navigation->topViewController()->className(), "QYBSDefaultRepliesViewController");
    // "On my way" is the default of the last slot, so the editor has opened with its rows filled
    // down to the end.
    EXPECT_TRUE(driver->isShowing("On my way")) << driver->screenText();
}

TEST_F(MessagesPaneTest, TheFrameworkBundleIsTheInstalledMessagesBundle)
{
    auto bundle = QYBSFrameworkBundle();
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.quelm.Tallisk");
    EXPECT_EQ(bundle->bundlePath(), ContainerPaths::resolve(kInstalledPath));
    // Compares pointers: the second call must return the same bundle object, not another one for
    // the same path.
    EXPECT_EQ(QYBSFrameworkBundle(), bundle) << "kept once found";
}

}
