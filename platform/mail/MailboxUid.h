#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class MailAccount;

// One mailbox of a mail account. Children keep the order they were added in (the mail framework's child
// order); the root of an account (kind 8) holds its top-level mailboxes.
class MailboxUid : public Object {
public:
    enum Kind : int64_t {
        kGeneric = 0,
        kJunk = 1,
        kArchive = 2,
        kTrash = 3,
        kSent = 4,
        kDrafts = 5,
        kOutbox = 6,
        kInbox = 7,
        kRoot = 8,
    };

    MailboxUid(std::string name, int64_t kind);
    std::string className() const override { return "MailboxUid"; }

    const std::string& displayName() const { return m_name; }
    void setDisplayName(std::string name) { m_name = std::move(name); }
    // The inbox shows the mail framework's localized inbox name; every other mailbox its own.
    std::string displayNameUsingSpecialNames() const;
    int64_t mailboxType() const { return m_kind; }
    bool isSpecial() const { return m_kind != kGeneric; }

    std::shared_ptr<MailboxUid> parent() const { return m_parent.lock(); }
    std::shared_ptr<MailAccount> account() const { return m_account.lock(); }
    const std::vector<std::shared_ptr<MailboxUid>>& children() const { return m_children; }
    bool hasChildren() const { return !m_children.empty(); }

    // "mbox://<account>/<path of names>"; the root has the account's URL.
    std::string urlString() const;

    void addChild(const std::shared_ptr<MailboxUid>& child);
    void removeChild(const std::shared_ptr<MailboxUid>& child);
    void setAccount(const std::shared_ptr<MailAccount>& account) { m_account = account; }

private:
    std::string m_name;
    int64_t m_kind;
    std::weak_ptr<MailboxUid> m_parent;
    std::weak_ptr<MailAccount> m_account;
    std::vector<std::shared_ptr<MailboxUid>> m_children;
};

using MailboxUidPtr = std::shared_ptr<MailboxUid>;

}
