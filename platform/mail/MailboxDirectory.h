#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/mail/MailAccount.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <mutex>
#include <string>
#include <vector>

namespace vyra {

// The phone's mail accounts and their mailboxes, kept in one property-list file under the root so that tests
// and launcher scripts can set them up. Readers get the accounts as loaded at the last reload; every edit is
// written to the file and reloaded at once. Used on the main thread.
//
//   auto& mail = MailboxDirectory::shared();
//   mail.addAccount("acct-1", "Work", false, true);
//   mail.addMailbox("acct-1", "Inbox", MailboxUid::kInbox);
//   mail.addMailbox("acct-1", "Projects/2026", MailboxUid::kGeneric);   // under "Projects"
class MailboxDirectory {
public:
    static constexpr const char* kAccountsFile = "/var/user/Library/Mail/Accounts.plist";
    static constexpr const char* kPhoneMailAppIdentifier = "com.quelm.teshmail";
    static constexpr const char* kPhoneMailContainer = "/var/user/Containers/com.quelm.teshmail";

    static MailboxDirectory& shared();

    // Every active account in the file's order, the local one (flagged isLocal) included.
    std::vector<MailAccountPtr> activeAccounts();
    MailAccountPtr accountWithUniqueIdentifier(const std::string& identifier);
    MailAccountPtr localAccount();
    void reloadAccounts();

    // The phone.
    bool supportsCompanionWatch();
    Status setSupportsCompanionWatch(bool supported);
    // Whether the running process is the phone's mail app itself.
    static bool isRunningInPhoneMailApp();
    static std::string phoneMailPreferenceDomain() { return kPhoneMailAppIdentifier; }
    // The phone mail app's own preferences, inside its container.
    static PrefsDomainStorePtr phoneMailPreferences();

    // Edits. A path names a mailbox by its names from the account's root, joined with "/"; its parent must exist.
    Status addAccount(const std::string& identifier, const std::string& displayName, bool isLocal, bool isActive);
    Status removeAccount(const std::string& identifier);
    Status setAccountEnabledForNotes(const std::string& identifier, bool enabled);
    Status addMailbox(const std::string& accountIdentifier, const std::string& path, int64_t kind);
    Status renameMailbox(const std::string& accountIdentifier, const std::string& path, const std::string& newName);
    Status removeMailbox(const std::string& accountIdentifier, const std::string& path);

private:
    MailboxDirectory() = default;
    void ensureLoadedLocked();
    void loadLocked();
    Status saveLocked();
    Value* accountEntryLocked(const std::string& identifier);
    Value* mailboxEntryLocked(const std::string& accountIdentifier, const std::string& path, Value** siblings);

    std::recursive_mutex m_lock;
    bool m_loaded = false;
    Value m_file;
    std::vector<MailAccountPtr> m_accounts;
};

}
