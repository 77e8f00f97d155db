// The mailbox the watch shows mail from ("VeskMailIncludeMail" of the watch mail domain), a keyed archive either
// side may have written: any stored value is read by the mail pane's settings manager as a valid mailbox (the
// default one when the value is unreadable, stored back), and by the watch mail service as a shown mailbox or
// none, without a crash; a mailbox the manager stores is one the watch reads.
#include "MFMailConstants.h"
#include "MFVeskBridgeSettingsMailbox.h"
#include "MFVeskBridgeSettingsManager.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ObjectArchiver.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/mail/MailboxDirectory.h"
#include "platform/mail/WatchMailService.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSync.h"
#include "platform/runtime/TaskEnvironment.h"

using namespace vyra;

namespace {

constexpr const char* kPairingID = "INCLUDE-MAIL-FUZZ";
constexpr const char* kStorePath = "/var/user/Library/PairedDeviceRegistry/INCLUDE-MAIL-FUZZ";

// One root for the run with the active watch and two mail accounts, each with its inbox: the default mailbox is
// then all inboxes, and a mailbox of one account resolves.
void setUpOnce()
{
    static auto* environment = new vyra::testing::TaskEnvironment;
    static auto* root = new vyra::testing::ScopedRoot;
    static bool done = [] {
        WatchPrefsSync::setActiveWatchProvider([] { return WatchPairing { kPairingID, kStorePath }; });
        auto& directory = MailboxDirectory::shared();
        directory.reloadAccounts();
        for (const char* account : { "ACCOUNT-1", "ACCOUNT-2" }) {
            (void)directory.addAccount(account, account, false, true);
            (void)directory.addMailbox(account, "Inbox", MailboxUid::kInbox);
        }
        return true;
    }();
    (void)environment;
    (void)root;
    (void)done;
}

WatchPrefsDomainAccessorPtr accessor()
{
    return WatchPrefsDomainAccessor::create(WatchMailService::kDomain, kPairingID, kStorePath);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUpOnce();
    Data archive(data, data + size);
    (void)WatchMailService::describe(WatchMailService::decodeIncludeMail(archive));

    VYRA_FUZZ_CHECK(accessor()->setObjectForKey(Value(archive), kIncludeMailKey).ok());
    VYRA_FUZZ_CHECK(accessor()->synchronize().ok());
    MFVeskBridgeSettingsManager::resetSharedInstanceForTesting();
    auto mailbox = MFVeskBridgeSettingsManager::sharedInstance()->includeMailMailbox();
    VYRA_FUZZ_CHECK(mailbox && mailbox->isValid());
    (void)mailbox->displayName();
    Value stored = accessor()->objectForKey(kIncludeMailKey);
    VYRA_FUZZ_CHECK(stored.isData());
    // What the manager keeps or stores in place of it, the watch reads.
    auto shown = WatchMailService::decodeIncludeMail(stored.data());
    VYRA_FUZZ_CHECK(shown && shown->className == mailbox->className());
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // What the pane stores: the default mailbox, each unified and shared kind, one account's mailbox.
    setUpOnce();
    auto accounts = MFVeskBridgeSettingsManager::loadAccounts();
    std::vector<MFVeskBridgeSettingsMailboxPtr> mailboxes { MFVeskBridgeSettingsMailbox::defaultSelectedMailbox(),
        std::make_shared<MFVeskBridgeSettingsUnifiedMailbox>(7), std::make_shared<MFVeskBridgeSettingsSharedMailbox>(1),
        accounts.empty()
            ? nullptr
            : MFVeskBridgeSettingsAccountSpecificMailbox::createWithMailboxUid(accounts.front()->primaryMailboxUid()) };
    std::vector<std::string> result;
    for (const auto& mailbox : mailboxes) {
        if (!mailbox)
            continue;
        if (auto archived = ObjectArchiver::archivedDataWithRootObject(mailbox))
            result.push_back(fuzz::bytesText(*archived));
        if (auto archived = ObjectArchiver::archivedDataWithRootObject(mailbox, PropertyListCodec::Format::Xml))
            result.push_back(fuzz::bytesText(*archived));
    }
    return result;
}
