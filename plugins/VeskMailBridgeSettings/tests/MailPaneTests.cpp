/*
 * Drives the mail pane, its alert subsection page and the mailbox pickers against a test directory
 * of accounts, and compares the rows, footers and stored policies they produce. Tests set up
 * accounts and the alert section first and then build the controller. Because the settings manager
 * caches accounts, a test that changes them has to reset the manager, reload its accounts or make
 * the pane active before the change shows. The last plain tests check the indent geometry and the
 * row helper without any accounts.
 */
#include "MailTestSupport.h"

#include "MFMailHelpers.h"
#include "MFVeskBridgeAlertsFromListController.h"
#include "MFVeskBridgeSettingsListController.h"
#include "MFVeskBridgeSettingsMailboxPickerController.h"
#include "MFVeskBridgeSettingsMailboxTableViewCell.h"
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/TableView.h"

using namespace mailtest;
using Pane = MFVeskBridgeSettingsListController;

namespace {

class MailPaneTest : public MailTest {
protected:
    std::shared_ptr<Pane> makePane() { return std::make_shared<Pane>(); }
    // The mail section with these subsections (identifier, shows alerts), alerts shown.
    void setSubsections(const std::vector<std::pair<std::string, bool>>& subsections, bool alertsShown = true)
    {
        // Replaces the whole mail section, so a subsection left out of the list does not survive
        // from an earlier call. The subsections keep the order given here.
        vyra::AlertSectionInfo info;
        info.sectionID = "com.quelm.teshmail";
        info.showsOnExternalDevices = alertsShown;
        for (const auto& [identifier, shows] : subsections) {
            vyra::AlertSectionInfo subsection;
            subsection.sectionID = identifier;
            subsection.showsOnExternalDevices = shows;
            info.subsections.push_back(subsection);
        }
        ASSERT_TRUE(vyra::AlertSettingsGateway::shared().setSectionInfoForSectionID(info, info.sectionID).ok());
    }
    // Group rows are put in brackets so that one list shows both grouping and order: "[]" is a
    // group without a name, "[MAIL]" one with a header.
    static std::vector<std::string> titles(const vyra::SpecifierList& rows)
    {
        std::vector<std::string> out;
        for (const auto& row : rows)
            out.push_back(row->isGroup() ? "[" + row->name() + "]" : row->name());
        return out;
    }
};

TEST_F(MailPaneTest, FooterSummarisesTheAlertSources)
{
    addAccount("acct-a", "Alpha");
    addAccount("acct-b", "Beta");
    const std::string vip = Pane::kVIPSubsectionID;
    const std::string threads = Pane::kThreadNotifySubsectionID;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, bool>> subsections;
        std::string sources;
    };
    // The wording depends on which sources are on. All on, or no subsections stored, reads as
    // everyone; an account that is on is named, with VIPs and threads after the accounts whatever
    // their stored order; VIPs alone get their own sentence. A subsection whose account no longer
    // exists counts for nothing, so it leaves "no one" although it is on.
    const Case cases[] = {
        { "everyone", { { vip, true }, { threads, true }, { "acct-a", true }, { "acct-b", true } },
            "Alerts from everyone" },
        { "no subsection at all", {}, "Alerts from everyone" },
        { "A plus VIP", { { vip, true }, { threads, false }, { "acct-a", true }, { "acct-b", false } },
            "Alerts from Alpha and VIPs" },
        { "A, B and threads", { { threads, true }, { "acct-a", true }, { "acct-b", true }, { vip, false } },
            "Alerts from Alpha, Beta and Notify-Me Threads" },
        { "VIP only", { { vip, true }, { threads, false }, { "acct-a", false } }, "Alerts only from VIPs" },
        { "none", { { vip, false }, { threads, false }, { "acct-a", false } }, "Alerts from no one" },
        { "an account that is gone", { { "acct-gone", true }, { vip, false } }, "Alerts from no one" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The section is written before the pane is built, and each case gets a new pane, so no
        // summary can carry over from the case before.
        setSubsections(c.subsections);
        auto pane = makePane();
        EXPECT_EQ(pane->mirroringDetailStringForNotificationSources(), c.sources);
        EXPECT_EQ(pane->localizedMirroringDetailFooter(),
            "• Show alerts\n• " + c.sources
                + "\n• Flag style: color\n• Don't ask before deleting\n• Organize by thread\n");
        // The notifications-only mode drops the lines on flag style, deleting and threads and
        // keeps the two on alerts.
        pane->setSettingsMode(Pane::kNotificationsOnly);
        EXPECT_EQ(pane->localizedMirroringDetailFooter(), "• Show alerts\n• " + c.sources + "\n");
    }
    // With alerts off for the whole section the sources line goes away, even though the VIP
    // subsection is still on.
    setSubsections({ { vip, true } }, false);
    EXPECT_EQ(makePane()->localizedMirroringDetailFooter(),
        "• Don't show alerts\n• Flag style: color\n• Don't ask before deleting\n• Organize by thread\n");
}

TEST_F(MailPaneTest, SubsectionRowsFollowTheAccountsAndTheMirrorChoiceSetTheirPolicies)
{
    addAccount("acct-a", "Alpha");
    // The subsection of a removed account is among the stored ones, to show that it gets neither a
    // row nor a policy.
    setSubsections({ { Pane::kVIPSubsectionID, true }, { "acct-a", false }, { "acct-gone", true },
        { Pane::kThreadNotifySubsectionID, true } });
    auto pane = makePane();
    auto rows = pane->notificationApplicationSpecifiers();
    EXPECT_EQ(titles(rows), (std::vector<std::string> { "VIPs", "Alpha", "Notify-Me Threads" }));
    // The getter gives the text shown beside the row, not a boolean. Row 1 is Alpha, stored as
    // off, and row 0 is VIPs, stored as on.
    EXPECT_EQ(rows[1]->performGetter(), vyra::Value("Off"));
    EXPECT_EQ(rows[0]->performGetter(), vyra::Value("On"));
    struct Case {
        const char* name;
        vyra::CompanionPaneController::MirrorSetting setting;
        int64_t policy;
    };
    // The order matters: both cases run on the same pane, so the 0 expected for mirroring must
    // replace the 3 that the custom case has just written.
    const Case cases[] = {
        { "custom", vyra::CompanionPaneController::MirrorSetting::Custom, 3 },
        { "mirror", vyra::CompanionPaneController::MirrorSetting::MirrorPhone, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored mode is set before the pane is told of the change, so that the two agree when
        // it writes the policies.
        setCustomMode(c.setting == vyra::CompanionPaneController::MirrorSetting::Custom);
        pane->mirrorSettingsChanged(c.setting);
        for (const char* identifier : { Pane::kVIPSubsectionID, "acct-a", Pane::kThreadNotifySubsectionID }) {
            EXPECT_EQ(vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Tone, 5, identifier),
                c.policy)
                << identifier;
            EXPECT_EQ(
                vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Vibration, 5, identifier),
                c.policy)
                << identifier;
        }
        // No row exists for this subsection, so its policy stays 0 even in the custom case, where
        // the others become 3.
        EXPECT_EQ(
            vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Tone, 5, "acct-gone"), 0);
    }
}

TEST_F(MailPaneTest, TheSubsectionPageShowsSoundAndVibrationOnlyWhileAlertsShow)
{
    addAccount("acct-a", "Alpha");
    setSubsections({ { "acct-a", true } });
    setCustomMode(true);
    auto pane = makePane();
    // Alpha's subsection is the only one stored, so the first row is the one for acct-a.
    auto row = pane->notificationApplicationSpecifiers().front();
    auto page = std::make_shared<MFVeskBridgeAlertsFromListController>();
    page->setParentController(pane);
    page->setSpecifier(row);
    EXPECT_EQ(titles(page->specifiers()),
        (std::vector<std::string> { "[]", "Show Alerts from Alpha", "[]", "Sound", "Vibration" }));
    // Switching sound on gives policy 1, and switching vibration off below gives 2. Each switch
    // writes its own kind, so the two values can differ for one account.
    page->specifierForID("SOUND")->performSetter(vyra::Value(true));
    EXPECT_EQ(vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Tone, 5, "acct-a"), 1);
    page->specifierForID("VIBRATION")->performSetter(vyra::Value(false));
    EXPECT_EQ(vyra::AlertToneCatalog::watchAlertPolicy(vyra::AlertToneCatalog::PolicyKind::Vibration, 5, "acct-a"), 2);

    page->specifierForID("SHOW_ALERTS_FROM")->performSetter(vyra::Value(false));
    // Reads the list the page already holds rather than asking for a new one, so the setter itself
    // must have removed Sound and Vibration. The empty group that stood above them remains.
    EXPECT_EQ(titles(page->cachedSpecifiers()), (std::vector<std::string> { "[]", "Show Alerts from Alpha", "[]" }));
    // Written to the section at once.
    auto stored = vyra::AlertSettingsGateway::shared().sectionInfoForSectionID("com.quelm.teshmail");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->subsections.front().showsOnExternalDevices);
}

TEST_F(MailPaneTest, AppRowsBySetUpAndMode)
{
    struct Case {
        const char* name;
        int accounts;
        int64_t mode;
        std::vector<std::string> app;
        std::vector<std::string> custom;
        bool suppressMirror;
    };
    // Each case pairs the number of accounts with a mode. Without an account the pane offers only
    // set-up and suppresses the mirror choice in both modes. With one, the notifications-only mode
    // leaves both row lists empty, since the mail rows belong to the full page.
    const Case cases[] = {
        { "no account", 0, Pane::kFullPage, { "[]", "Set Up Mail" },
            { "[]", "Flag Style", "Ask Before Deleting", "Organize By Thread" }, true },
        { "no account, notifications only", 0, Pane::kNotificationsOnly, { "[]", "Set Up Mail" }, {}, true },
        { "an account", 1, Pane::kFullPage, { "[MAIL]", "Include Mail", "Message Preview" },
            { "[]", "Flag Style", "Ask Before Deleting", "Organize By Thread" }, false },
        { "an account, notifications only", 1, Pane::kNotificationsOnly, {}, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Accounts from the case before are still in the shared directory, so they are removed
        // before this case adds its own number.
        for (const auto& account : vyra::MailboxDirectory::shared().activeAccounts())
            ASSERT_TRUE(vyra::MailboxDirectory::shared().removeAccount(account->uniqueIdentifier()).ok());
        for (int i = 1; i <= c.accounts; ++i)
            addAccount("acct-" + std::to_string(i), "Account");
        // The manager keeps the accounts it has loaded; without the reset the pane would still see
        // those of the previous case.
        MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
        auto pane = makePane();
        pane->setSettingsMode(c.mode);
        EXPECT_EQ(titles(pane->applicationGroupSpecifiers()), c.app);
        EXPECT_EQ(titles(pane->mirroredApplicationGroupSpecifiers()), c.custom);
        EXPECT_EQ(pane->suppressAllMirrorSpecifiers(), c.suppressMirror);
    }
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    // This pane is built while the last case's account still exists. Once the account is removed
    // and the manager reset, the same pane must offer "Set Up Mail" as its last row, and the row's
    // action opens the account settings.
    auto pane = makePane();
    for (const auto& account : vyra::MailboxDirectory::shared().activeAccounts())
        ASSERT_TRUE(vyra::MailboxDirectory::shared().removeAccount(account->uniqueIdentifier()).ok());
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    pane->applicationGroupSpecifiers().back()->performAction();
    EXPECT_EQ(vyra::InstalledAppDirectory::openedURLs(), (std::vector<std::string> { "prefs:root=ACCOUNT_SETTINGS" }));
}

TEST_F(MailPaneTest, PreviewChoicesAndTheIncludeMailRow)
{
    addAccount("acct-a", "Alpha");
    auto pane = makePane();
    auto rows = pane->applicationGroupSpecifiers();
    // Row 0 is the MAIL group and row 1 Include Mail, so the preview choice is row 2.
    auto preview = rows[2];
    EXPECT_EQ(preview->titles(), (std::vector<std::string> { "None", "1 Line", "2 Lines" }));
    // There are as many titles as values, so the row helper moves them from the user info to the
    // row itself.
    EXPECT_FALSE(std::any_cast<vyra::Dictionary>(preview->userInfo()).contains("titles"));
    preview->performSetter(vyra::Value("2"));
    EXPECT_EQ(preview->performGetter(), vyra::Value("2"));
    // With a single account the default choice reads just "Inbox"; no account name is needed to
    // tell it apart.
    EXPECT_EQ(rows[1]->performGetter(), vyra::Value("Inbox"));

    // With two accounts and account A's inbox chosen, the row names the account.
    addAccount("acct-b", "Beta");
    // The store caches accounts, so it has to load the second one before the row can know that
    // there are two.
    store()->reloadCachedAccounts();
    store()->setIncludeMailMailbox(
        std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>("acct-a", "mbox://acct-a/Inbox"));
    // The row was made before the second account and the new choice, so its getter has to read the
    // current state instead of a text fixed when the row was built.
    EXPECT_EQ(rows[1]->performGetter(), vyra::Value("Alpha"));
    store()->setIncludeMailMailbox(std::make_shared<MFVeskBridgeSettingsSharedMailbox>(3));
    EXPECT_EQ(rows[1]->performGetter(), vyra::Value("Unread"));
}

TEST_F(MailPaneTest, PickerRows)
{
    struct Case {
        const char* name;
        int accounts;
        std::vector<std::string> section0;
        std::vector<std::string> section1;
        std::vector<uint32_t> levels1;
        std::string header1;
    };
    // With one account the second section lists its folders, indented by level. With two, the
    // first section gains a row for all inboxes and one per account, and the second lists the
    // accounts themselves, none of them indented.
    const Case cases[] = {
        { "one account", 1, { "Inbox", "VIP", "Flagged", "Unread", "To or CC", "Important Threads", "Today" },
            { "A", "B" }, { 0, 1 }, "MAILBOXES" },
        { "two accounts", 2,
            { "All Inboxes", "Account 1", "Account 2", "VIP", "Flagged", "Unread", "To or CC", "Important Threads",
                "Today" },
            { "Account 1", "Account 2" }, { 0, 0 }, "ACCOUNTS" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case switches to a watch name of its own, MAIL-PICKER-1 or MAIL-PICKER-2, so that
        // the mailbox chosen on one is not the starting point of the other.
        switchWatch(std::string("MAIL-PICKER-") + std::to_string(c.accounts));
        for (const auto& account : vyra::MailboxDirectory::shared().activeAccounts())
            ASSERT_TRUE(vyra::MailboxDirectory::shared().removeAccount(account->uniqueIdentifier()).ok());
        for (int i = 1; i <= c.accounts; ++i) {
            std::string id = "acct-" + std::to_string(i);
            addAccount(id, "Account " + std::to_string(i));
            addMailbox(id, "A", vyra::MailboxUid::kGeneric);
            // The path makes B a child of A: its row is titled "B" alone and sits at level 1, as
            // levels1 expects.
            addMailbox(id, "A/B", vyra::MailboxUid::kGeneric);
            // A special mailbox that must stay out of both sections; the expected rows have no
            // "Sent".
            addMailbox(id, "Sent", vyra::MailboxUid::kSent);
        }
        MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
        auto picker = std::make_shared<MFVeskBridgeSettingsMailboxPickerController>();
        picker->refreshData();
        auto table = picker->tableView();
        ASSERT_EQ(picker->numberOfSectionsInTableView(*table), 2);
        // Reads the rows through the data source calls that a table would make, so the row count
        // and the cells are checked together.
        auto rowsOf = [&](long section) {
            std::vector<std::string> out;
            for (long r = 0; r < picker->tableViewNumberOfRowsInSection(*table, section); ++r)
                out.push_back(std::static_pointer_cast<MFVeskBridgeSettingsMailboxTableViewCell>(
                    picker->tableViewCellForRowAtIndexPath(*table, vyra::IndexPath::forRowInSection(r, section)))
                                  ->title());
            return out;
        };
        EXPECT_EQ(rowsOf(0), c.section0);
        EXPECT_EQ(rowsOf(1), c.section1);
        for (size_t r = 0; r < c.levels1.size(); ++r) {
            auto cell = std::static_pointer_cast<MFVeskBridgeSettingsMailboxTableViewCell>(
                picker->tableViewCellForRowAtIndexPath(*table, vyra::IndexPath::forRowInSection(long(r), 1)));
            EXPECT_EQ(cell->level(), c.levels1[r]);
        }
        EXPECT_EQ(picker->tableViewTitleForHeaderInSection(*table, 1), c.header1);
        // The two heights differ: 28 for the first section and 56 for the second, whose header
        // text is checked above.
        EXPECT_EQ(picker->tableViewHeightForHeaderInSection(*table, 0), 28);
        EXPECT_EQ(picker->tableViewHeightForHeaderInSection(*table, 1), 56);
        // The stored choice (the default) carries the checkmark.
        auto checked = std::static_pointer_cast<MFVeskBridgeSettingsMailboxTableViewCell>(
            picker->tableViewCellForRowAtIndexPath(*table, vyra::IndexPath::forRowInSection(0, 0)));
        EXPECT_TRUE(checked->displayCheckmark());
    }
}

TEST_F(MailPaneTest, AFolderChosenInTheAccountPickerMarksItsAccountRow)
{
    for (const char* id : { "acct-1", "acct-2" }) {
        addAccount(id, id);
        addMailbox(id, "Folder", vyra::MailboxUid::kGeneric);
    }
    auto picker = std::make_shared<MFVeskBridgeSettingsMailboxPickerController>();
    picker->refreshData();
    auto table = picker->tableView();
    auto account2 = vyra::MailboxDirectory::shared().accountWithUniqueIdentifier("acct-2");
    auto perAccount = std::make_shared<MFVeskBridgeSettingsAccountMailboxPickerController>(account2);
    perAccount->refreshData();
    // Each account has its inbox and the added folder: index 0 is the inbox and index 1 is
    // "Folder".
    ASSERT_EQ(perAccount->mailboxes().size(), 2u);
    // Calls the delegate method directly, in place of a tap in the per-account picker.
    picker->accountMailboxPickerControllerDidChangeSelectedMailboxTo(*perAccount, perAccount->mailboxes()[1]);
    auto accountRow = std::static_pointer_cast<MFVeskBridgeSettingsMailboxTableViewCell>(
        picker->tableViewCellForRowAtIndexPath(*table, vyra::IndexPath::forRowInSection(1, 1)));
    EXPECT_EQ(accountRow->subtitle(), "Folder");
    EXPECT_TRUE(accountRow->displayCheckmark());
    // A folder has no row of its own in the main picker while there are two accounts, so its
    // position is that of its account: row 1 of section 1, which is acct-2.
    EXPECT_EQ(picker->indexPathForMailbox(perAccount->mailboxes()[1]), vyra::IndexPath::forRowInSection(1, 1));

    // Choosing the inbox instead clears the account row, because an inbox has its own row in
    // section 0: all inboxes at 0, acct-1 at 1 and acct-2 at 2.
    picker->accountMailboxPickerControllerDidChangeSelectedMailboxTo(*perAccount, perAccount->mailboxes()[0]);
    // The cell is asked for again, since the one fetched earlier was filled for the previous
    // choice.
    accountRow = std::static_pointer_cast<MFVeskBridgeSettingsMailboxTableViewCell>(
        picker->tableViewCellForRowAtIndexPath(*table, vyra::IndexPath::forRowInSection(1, 1)));
    EXPECT_EQ(accountRow->subtitle(), "");
    EXPECT_FALSE(accountRow->displayCheckmark());
    EXPECT_EQ(picker->indexPathForMailbox(perAccount->mailboxes()[0]), vyra::IndexPath::forRowInSection(2, 0));
}

TEST(MailIndentGeometry, TextLeftAndImageCentrePerLevel)
{
    struct Case {
        int64_t level;
        float textLeft;
        float imageCentre;
    };
    // Text starts at 59 for level 0, at 90 for level 1 and 30 further in for each level after
    // that. The image centre lies 21 left of the text, as in 90 - 21 = 69, except at level 0,
    // where it is 33.5. Level -1 shares the text position of level 0 but keeps the distance of 21,
    // giving 38.
    const Case cases[] = { { 0, 59, 33.5f }, { 1, 90, 69 }, { 2, 120, 99 }, { 3, 150, 129 }, { -1, 59, 38 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_FLOAT_EQ(MailTableCellTextLeftForLevel(c.level), c.textLeft);
        EXPECT_FLOAT_EQ(MailTableCellImageCenterForLevel(c.level), c.imageCentre);
    }
}

TEST(MailRowHelper, TitlesGoWithTheValuesOnlyWhenTheyMatchInNumber)
{
    struct Case {
        const char* name;
        vyra::Array titles;
        std::vector<std::string> expected;
        bool titlesLeftInUserInfo;
    };
    // Two values with two titles take those titles. Two values with one title cannot be paired, so
    // the values serve as titles and the unused entry stays in the user info.
    const Case cases[] = {
        { "matching", { vyra::Value("Zero"), vyra::Value("One") }, { "Zero", "One" }, false },
        { "too few", { vyra::Value("Zero") }, { "0", "1" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SpecifierList rows;
        auto row = ConfigureRowSpecifier(&rows, "Row", nullptr, {}, {}, {}, vyra::CellType::LinkList,
            { { "titles", vyra::Value(c.titles) }, { "other", vyra::Value(1) } }, "RowKey",
            { vyra::Value("0"), vyra::Value("1") });
        // The helper also appends the new row to the list it is given.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(row->titles(), c.expected);
        EXPECT_EQ(row->key(), "RowKey");
        auto info = std::any_cast<vyra::Dictionary>(row->userInfo());
        EXPECT_EQ(info.contains("titles"), c.titlesLeftInUserInfo);
        // Only "titles" gets special treatment; other user info entries pass through in both
        // cases.
        EXPECT_TRUE(info.contains("other"));
    }
}

}

namespace {

TEST_F(MailPaneTest, BecomingActiveReloadsTheAccounts)
{
    auto pane = makePane();
    EXPECT_TRUE(pane->needsSetUp());
    addAccount("acct-a", "Alpha");
    // The account is in the directory by now, but the pane still goes by the accounts loaded
    // earlier.
    EXPECT_TRUE(pane->needsSetUp());
    // Becoming active is the moment of reloading: the same pane, without a manager reset, now
    // finds the account and swaps the set-up row for the mail rows.
    pane->willBecomeActive();
    EXPECT_FALSE(pane->needsSetUp());
    EXPECT_EQ(pane->accountNamesKeyedByAccountId(), (std::map<std::string, std::string> { { "acct-a", "Alpha" } }));
    EXPECT_EQ(titles(pane->applicationGroupSpecifiers()),
        (std::vector<std::string> { "[MAIL]", "Include Mail", "Message Preview" }));
}

}
