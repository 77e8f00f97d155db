/*
 * Checks how the mail settings of a paired watch are read, defaulted, stored and announced. A
 * write can show up in three places: the stored value, the keys pushed to the watch, and the
 * preference message sent to the mail app, and the tests compare all three because some writes use
 * only part of them. Most tests set up a pairing and accounts first, then fetch the shared manager
 * through store(), and clear the logs just before the step they measure. Where a table of cases
 * runs, each round takes a fresh pairing identifier and resets the manager, so earlier values do
 * not leak in.
 */
#include "MailTestSupport.h"

#include "MFMailConstants.h"
#include "MFSoftLinking.h"
#include "platform/foundation/ArchivableClassRegistry.h"
#include "platform/foundation/KeyedEncoder.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/mail/PhoneMailAppStandIn.h"
#include "platform/mail/WatchMailService.h"
#include "platform/runtime/AppPreferencesChangedMessage.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/RuntimeFramework.h"
#include "platform/watch/PairedWatchRegistry.h"

#include <atomic>
#include <functional>

using namespace mailtest;
using vyra::WatchMailService;

namespace {

// A class of some other part of the program: an include-mail value naming it must not be decoded.
class ForeignRecord : public vyra::ArchivableObject {
public:
    std::string className() const override { return "MailTestForeignRecord"; }
    void encodeWithCoder(vyra::KeyedEncoder& coder) const override { coder.encodeIntegerForKey(7, "MailboxType"); }
};
// Registering the class lets the archive machinery build it, so a refusal has to come from the
// check on which classes an include-mail value may hold, not from an unknown name.
const vyra::ArchivableClassRegistration foreignRegistration("MailTestForeignRecord", "",
    [](vyra::KeyedDecoder&) -> vyra::ArchivableObjectPtr { return std::make_shared<ForeignRecord>(); });

vyra::Data archive(const vyra::ArchivableObjectPtr& object)
{
    // EXPECT is used because ASSERT can only return from a void function. A failed archive is
    // reported and then yields empty data.
    auto data = vyra::ObjectArchiver::archivedDataWithRootObject(object);
    EXPECT_TRUE(data.ok());
    return data ? *data : vyra::Data {};
}

// Gives the same texts as WatchMailService::describe, so one expected string in a case can be
// compared with the store, the stored bytes and the watch.
std::string describe(const MFVeskBridgeSettingsMailboxPtr& mailbox)
{
    if (!mailbox)
        return "none";
    if (auto account = std::dynamic_pointer_cast<MFVeskBridgeSettingsAccountSpecificMailbox>(mailbox))
        return account->accountUniqueIdentifier() + " " + account->mailboxURL();
    if (auto unified = std::dynamic_pointer_cast<MFVeskBridgeSettingsUnifiedMailbox>(mailbox))
        return unified->type() == 7 ? "all inboxes" : "unified";
    return "shared";
}

class MailSettingsStoreTest : public MailTest { };

TEST_F(MailSettingsStoreTest, IncludeMailReadFallsBackToTheDefaultAndStoresItWithoutAPush)
{
    struct Case {
        const char* name;
        int accounts;
        // A function rather than a value, so the archive is built while its case runs and a
        // failure in it carries the case's name.
        std::function<vyra::Value()> stored;
        const char* expected;
    };
    // The default depends on the number of accounts: none gives no mailbox, one gives that
    // account's inbox, two give all inboxes. A stored value that cannot be used, or no longer
    // suits the accounts, falls back to the same rule.
    const Case cases[] = {
        { "nothing stored, no account", 0, [] { return vyra::Value(); }, "none" },
        { "nothing stored, one account", 1, [] { return vyra::Value(); }, "acct-1 mbox://acct-1/Inbox" },
        { "nothing stored, two accounts", 2, [] { return vyra::Value(); }, "all inboxes" },
        { "all inboxes with one account left", 1,
            [] { return vyra::Value(archive(std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7))); },
            "acct-1 mbox://acct-1/Inbox" },
        { "a deleted account's mailbox", 1,
            [] {
                return vyra::Value(
                    archive(std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>("gone", "mbox://gone/Inbox")));
            },
            "acct-1 mbox://acct-1/Inbox" },
        { "a foreign class", 2, [] { return vyra::Value(archive(std::make_shared<ForeignRecord>())); }, "all inboxes" },
        { "non-archive bytes", 1,
            [] {
                return vyra::Value(vyra::Data { 'n', 'o', 't', 0, 1, 2 });
            },
            "acct-1 mbox://acct-1/Inbox" },
        { "the base class alone", 2,
            [] { return vyra::Value(archive(std::make_shared<MFVeskBridgeSettingsMailbox>())); }, "all inboxes" },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a pairing and accounts of its own.
        switchWatch("MAIL-CASE-" + std::to_string(++round));
        // The mailbox directory is shared by all rounds, so accounts left from the previous case
        // must go before this case's number is added.
        for (const auto& account : vyra::MailboxDirectory::shared().activeAccounts())
            ASSERT_TRUE(vyra::MailboxDirectory::shared().removeAccount(account->uniqueIdentifier()).ok());
        for (int i = 1; i <= c.accounts; ++i)
            addAccount("acct-" + std::to_string(i), "Account " + std::to_string(i));
        MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
        vyra::Value stored = c.stored();
        // A null value is skipped so that the key stays absent.
        if (!stored.isNull())
            storeValue(stored, kIncludeMailKey);
        // Drops whatever the setup logged, so the checks below see only what the read itself
        // causes.
        clearLogs();

        auto mailbox = store()->includeMailMailbox();
        EXPECT_EQ(describe(mailbox), c.expected);
        // The read writes its fallback back, and even "none" is stored as data rather than left
        // absent.
        vyra::Value written = storedValue(kIncludeMailKey);
        ASSERT_TRUE(written.isData());
        EXPECT_EQ(WatchMailService::describe(WatchMailService::decodeIncludeMail(written.data())), c.expected);
        EXPECT_TRUE(pushedKeySets().empty());
        // The message also proves that the fallback was written. In the two-account cases with an
        // unusable class, the returned mailbox alone could not show that, since "all inboxes" is
        // the expected text either way.
        EXPECT_EQ(vyra::AppPreferencesChangedMessage::sentMessages(),
            (std::vector<vyra::AppPreferencesChangedMessage::Message> {
                { "com.quelm.teshmail", "VeskMailIncludeMail" } }));

        // The phone mail app, told by the message, carries the choice to the watch.
        vyra::PhoneMailAppStandIn::install();
        environment.runUntilIdle();
        vyra::PhoneMailAppStandIn::uninstall();
        EXPECT_EQ(pushedKeySets(), (std::vector<std::set<std::string>> { { "VeskMailIncludeMail" } }));
        EXPECT_EQ(WatchMailService::describe(WatchMailService::shownMailbox(pairingID())), c.expected);
    }
}

TEST_F(MailSettingsStoreTest, AValidChoiceIsReadBackUnchangedAndNotWritten)
{
    addAccount("acct-1", "Work");
    addMailbox("acct-1", "Projects", vyra::MailboxUid::kGeneric);
    storeValue(vyra::Value(archive(
                   std::make_shared<MFVeskBridgeSettingsAccountSpecificMailbox>("acct-1", "mbox://acct-1/Projects"))),
        kIncludeMailKey);
    clearLogs();
    // With one account the default would be that account's inbox, so getting Projects back shows
    // that the stored choice was used.
    EXPECT_EQ(describe(store()->includeMailMailbox()), "acct-1 mbox://acct-1/Projects");
    EXPECT_TRUE(vyra::AppPreferencesChangedMessage::sentMessages().empty());
}

TEST_F(MailSettingsStoreTest, WriteOccasionsPushExactlyTheirKeys)
{
    addAccount("acct-1", "Work");
    const auto& keys = *MFSoftLinking::watchMailKeys();
    struct Case {
        const char* name;
        bool custom;
        std::function<void(MFVeskBridgeSettingsManager&)> write;
        std::vector<std::set<std::string>> pushes;
        std::vector<std::string> messages;
    };
    // Picking a mailbox sends a message but no push of its own, while the other effective setters
    // do both. Flag style, asking before deleting and threading can be set only in custom mode.
    // Switching to mirroring pushes those three one at a time, and the vectors fix their order;
    // switching to custom writes nothing.
    const Case cases[] = {
        { "a mailbox is picked", false,
            [](MFVeskBridgeSettingsManager& s) {
                s.setIncludeMailMailbox(std::make_shared<MFVeskBridgeSettingsSharedMailbox>(1));
            },
            {}, { "VeskMailIncludeMail" } },
        { "two preview lines", false, [](MFVeskBridgeSettingsManager& s) { s.setLinesOfPreview(2); },
            { { keys.linesOfPreviewKey } }, { keys.linesOfPreviewKey } },
        { "flag style in custom mode", true, [](MFVeskBridgeSettingsManager& s) { s.setFlagStyle(1); },
            { { keys.flagStyleKey } }, { keys.flagStyleKey } },
        { "ask before deleting in custom mode", true,
            [](MFVeskBridgeSettingsManager& s) { s.setAskBeforeDeleting(true); }, { { keys.askBeforeDeletingKey } },
            { keys.askBeforeDeletingKey } },
        { "organize by thread in custom mode", true,
            [](MFVeskBridgeSettingsManager& s) { s.setOrganizeByThread(false); }, { { keys.organizeByThreadKey } },
            { keys.organizeByThreadKey } },
        { "flag style while mirroring", false, [](MFVeskBridgeSettingsManager& s) { s.setFlagStyle(1); }, {}, {} },
        { "ask before deleting while mirroring", false,
            [](MFVeskBridgeSettingsManager& s) { s.setAskBeforeDeleting(true); }, {}, {} },
        { "organize by thread while mirroring", false,
            [](MFVeskBridgeSettingsManager& s) { s.setOrganizeByThread(false); }, {}, {} },
        { "switching to mirroring", false,
            [](MFVeskBridgeSettingsManager& s) { s.notifyMirrorSettingsFromCompanionChanged(); },
            { { keys.flagStyleKey }, { keys.askBeforeDeletingKey }, { keys.organizeByThreadKey } },
            { keys.flagStyleKey, keys.askBeforeDeletingKey, keys.organizeByThreadKey } },
        { "switching to custom", true,
            [](MFVeskBridgeSettingsManager& s) { s.notifyMirrorSettingsFromCompanionChanged(); }, {}, {} },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switchWatch("MAIL-WRITE-" + std::to_string(++round));
        MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
        // The mode is set before the logs are cleared, so that only the write under test is
        // counted.
        setCustomMode(c.custom);
        auto s = store();
        clearLogs();
        c.write(*s);
        EXPECT_EQ(pushedKeySets(), c.pushes);
        std::vector<std::string> messages;
        for (const auto& message : vyra::AppPreferencesChangedMessage::sentMessages()) {
            EXPECT_EQ(message.app, "com.quelm.teshmail");
            messages.push_back(message.key);
        }
        EXPECT_EQ(messages, c.messages);
        // Silence in the logs is not enough: a setter ignored while mirroring must not leave a
        // stored value behind either.
        if (c.messages.empty()) {
            EXPECT_TRUE(storedValue(keys.flagStyleKey).isNull() && storedValue(keys.askBeforeDeletingKey).isNull()
                && storedValue(keys.organizeByThreadKey).isNull());
        }
    }
}

TEST_F(MailSettingsStoreTest, PreviewLinesAreStoredAsANumber)
{
    const auto& keys = *MFSoftLinking::watchMailKeys();
    EXPECT_EQ(store()->linesOfPreview(), keys.defaultLinesOfPreview);
    store()->setLinesOfPreview(2);
    // The setter takes a plain number, and the value stored is a 64-bit integer, not text.
    EXPECT_EQ(storedValue(keys.linesOfPreviewKey), vyra::Value(int64_t(2)));
    EXPECT_EQ(store()->linesOfPreview(), 2u);
    // A value of the wrong type reads as the default.
    storeValue(vyra::Value("two"), keys.linesOfPreviewKey);
    EXPECT_EQ(store()->linesOfPreview(), keys.defaultLinesOfPreview);
}

TEST_F(MailSettingsStoreTest, SwitchingToMirroringCopiesThePhoneValues)
{
    const auto& keys = *MFSoftLinking::watchMailKeys();
    struct Case {
        const char* name;
        vyra::Dictionary phone;
        int64_t flag;
        bool ask;
        bool organize;
    };
    // Flag style is 0 for "color" or when absent and 1 for any other text, so "stripes" gives 1.
    // Threading is inverted: DisableThreading true stores false, while false or absent stores
    // true. A missing delete confirmation counts as false.
    const Case cases[] = {
        { "shape, ask, threading absent",
            { { "FlagStyle", vyra::Value("shape") }, { "ShowMessageDeleteConfirmation", vyra::Value(true) } }, 1, true,
            true },
        { "nothing set", {}, 0, false, true },
        { "colour, threading off", { { "FlagStyle", vyra::Value("color") }, { "DisableThreading", vyra::Value(true) } },
            0, false, false },
        { "another flag text, threading on",
            { { "FlagStyle", vyra::Value("stripes") }, { "DisableThreading", vyra::Value(false) } }, 1, false, true },
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switchWatch("MAIL-MIRROR-" + std::to_string(++round));
        MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
        auto phone = vyra::MailboxDirectory::phoneMailPreferences();
        // The phone preferences outlast a round, so without this the "nothing set" case would
        // still see "shape" from the case before it.
        for (const char* key : { "FlagStyle", "ShowMessageDeleteConfirmation", "DisableThreading" })
            ASSERT_TRUE(phone->removeObjectForKey(key).ok());
        for (const auto& [key, value] : c.phone)
            ASSERT_TRUE(phone->setObjectForKey(value, key).ok());
        // The copy happens only while mirroring, which is the mode here because no custom mode was
        // set for the new pairing.
        store()->notifyMirrorSettingsFromCompanionChanged();
        EXPECT_EQ(storedValue(keys.flagStyleKey), vyra::Value(c.flag));
        EXPECT_EQ(storedValue(keys.askBeforeDeletingKey), vyra::Value(c.ask));
        EXPECT_EQ(storedValue(keys.organizeByThreadKey), vyra::Value(c.organize));
    }
}

TEST_F(MailSettingsStoreTest, AccountsGrowingFromOneToTwoTurnTheOnlyInboxIntoAllInboxes)
{
    addAccount("acct-1", "Work");
    auto s = store();
    // This first read also stores the single inbox as the choice, which is the state the second
    // account has to change.
    EXPECT_EQ(describe(s->includeMailMailbox()), "acct-1 mbox://acct-1/Inbox");
    addAccount("acct-2", "Home");
    clearLogs();
    s->notifyTeshMailAccountsChanged();
    EXPECT_EQ(s->activeAccounts().size(), 2u);
    // The inbox of acct-1 still exists, so the stored choice has not become invalid; it is
    // replaced because the number of accounts grew past one.
    EXPECT_EQ(describe(s->includeMailMailbox()), "all inboxes");
    EXPECT_TRUE(pushedKeySets().empty());
}

TEST_F(MailSettingsStoreTest, AnUnpairFromTheRegistryQueueDuringReadsIsCleanAndTheNextReadBindsTheNewWatch)
{
    auto s = store();
    // One line differs from the default of two, so a later read tells the old watch's value from a
    // fresh one.
    s->setLinesOfPreview(1);
    ASSERT_EQ(s->domainAccessor()->pairingID(), "MAIL-TEST-PAIRING");
    auto registryQueue = vyra::TaskQueues::createSerial("mail-test.registry");
    std::atomic<bool> done = false;
    // The task holds a reference to a local variable, which is sound because the loop below does
    // not end until the task has set it as its last step.
    registryQueue->async([&done] {
        for (int i = 0; i < 200; ++i)
            vyra::EventCenter::defaultCenter().post(vyra::PairedWatchRegistry::kDeviceDidUnpairNotification);
        done = true;
    });
    // Reads on the main thread while the registry posts.
    while (!done)
        EXPECT_EQ(s->linesOfPreview(), 1u);
    switchWatch("MAIL-NEW-PAIRING");
    // Lets any work queued by the notifications finish after the switch, so the next read binds to
    // the new pairing.
    environment.runUntilIdle();
    // Nothing is stored for the new watch, so the default of two comes back; a 1 would mean the
    // old domain was still in use.
    EXPECT_EQ(s->linesOfPreview(), 2u);
    EXPECT_EQ(s->domainAccessor()->pairingID(), "MAIL-NEW-PAIRING");
}

TEST_F(MailSettingsStoreTest, APhoneWithoutWatchSupportHasNoStore)
{
    // Support is switched off before the reset, so the next request for the manager has to decide
    // again whether one may exist.
    ASSERT_TRUE(vyra::MailboxDirectory::shared().setSupportsCompanionWatch(false).ok());
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    EXPECT_EQ(store(), nullptr);
    // Asking again must give the same answer, not a manager created on the second try.
    EXPECT_EQ(store(), nullptr);
}

TEST_F(MailSettingsStoreTest, AMissingLibraryLogsOnceAndAnswersNothing)
{
    const std::string path = "/System/Library/PrivateFrameworks/MailTestMissing.framework";
    vyra::RuntimeFramework::setAvailable(path, false);
    vyra::SystemConsoleLog::clearRecentLines();
    MFSoftLinkedLibrary library(path);
    EXPECT_FALSE(library.open());
    EXPECT_EQ(library.symbol("WatchMailServiceFlagStyleKey"), nullptr);
    // The failure is remembered by the library object: making the path available afterwards does
    // not let the same object open it.
    vyra::RuntimeFramework::setAvailable(path, true);
    EXPECT_FALSE(library.open());
    int failures = 0;
    for (const auto& line : vyra::SystemConsoleLog::recentLines()) {
        if (line.find("### Failed to Soft Linked: " + path) != std::string::npos)
            ++failures;
    }
    // Two calls to open() and one symbol lookup failed above, yet just one line may be logged.
    EXPECT_EQ(failures, 1);

    // A new object on an available framework shows that the lookup does find this symbol, so the
    // null above came from the missing library and not from the name.
    MFSoftLinkedLibrary present(MFSoftLinking::kWatchMailServicePath);
    EXPECT_TRUE(present.open());
    EXPECT_NE(present.symbol("WatchMailServiceFlagStyleKey"), nullptr);
}

}
