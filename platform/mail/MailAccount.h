#pragma once

#include "platform/mail/MailboxUid.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

// A mail account of the phone: its identity and the tree of its mailboxes under its root.
class MailAccount : public Object {
public:
    MailAccount(std::string uniqueIdentifier, std::string displayName, bool isLocal, bool isActive);
    std::string className() const override { return "MailAccount"; }

    const std::string& uniqueIdentifier() const { return m_uniqueIdentifier; }
    const std::string& displayName() const { return m_displayName; }
    // Name of the account's icon image (a bundle resource without extension).
    const std::string& iconString() const { return m_iconString; }
    void setIconString(std::string icon) { m_iconString = std::move(icon); }
    bool isLocal() const { return m_isLocal; }
    bool isActive() const { return m_isActive; }
    // Whether the account keeps notes in a "Notes" folder.
    bool isEnabledForNotes() const { return m_enabledForNotes; }
    void setEnabledForNotes(bool enabled) { m_enabledForNotes = enabled; }

    const MailboxUidPtr& rootMailbox() const { return m_root; }
    // The inbox.
    MailboxUidPtr primaryMailboxUid() const { return mailboxUidOfType(MailboxUid::kInbox); }
    // The first top-level mailbox of that kind; none when the account has none (nothing is created).
    MailboxUidPtr mailboxUidOfType(int64_t kind) const;
    MailboxUidPtr mailboxUidForURLString(const std::string& url) const;
    // "mbox://<unique identifier>".
    std::string urlString() const;

    // Adds a mailbox under `parent` (the root when null); answers it.
    MailboxUidPtr addMailbox(std::string name, int64_t kind, const MailboxUidPtr& parent = nullptr);

private:
    std::string m_uniqueIdentifier;
    std::string m_displayName;
    std::string m_iconString;
    bool m_isLocal;
    bool m_isActive;
    bool m_enabledForNotes = false;
    MailboxUidPtr m_root;
};

using MailAccountPtr = std::shared_ptr<MailAccount>;

}
