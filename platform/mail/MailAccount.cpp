/*
 * Builds a mail account and the tree of mailboxes under its root. Mailboxes are added one at a
 * time, and the tree is then searched by kind among the top level or by URL through the whole
 * depth. The account must be owned by a shared_ptr before a mailbox is added.
 */
#include "platform/mail/MailAccount.h"

#include <functional>

namespace vyra {

// The root takes its name from the member, as the parameter has been moved from by then; this
// relies on m_displayName being declared before m_root.
MailAccount::MailAccount(std::string uniqueIdentifier, std::string displayName, bool isLocal, bool isActive)
    : m_uniqueIdentifier(std::move(uniqueIdentifier))
    , m_displayName(std::move(displayName))
    , m_iconString("mailaccount")
    , m_isLocal(isLocal)
    , m_isActive(isActive)
    , m_root(std::make_shared<MailboxUid>(m_displayName, MailboxUid::kRoot))
{
}

std::string MailAccount::urlString() const
{
    return "mbox://" + m_uniqueIdentifier;
}

MailboxUidPtr MailAccount::mailboxUidOfType(int64_t kind) const
{
    for (const auto& child : m_root->children()) {
        if (child->mailboxType() == kind)
            return child;
    }
    return nullptr;
}

MailboxUidPtr MailAccount::mailboxUidForURLString(const std::string& url) const
{
    // Depth first, a node before its children; the root itself is not compared.
    std::function<MailboxUidPtr(const MailboxUidPtr&)> find = [&](const MailboxUidPtr& node) -> MailboxUidPtr {
        for (const auto& child : node->children()) {
            if (child->urlString() == url)
                return child;
            if (auto found = find(child))
                return found;
        }
        return nullptr;
    };
    return find(m_root);
}

MailboxUidPtr MailAccount::addMailbox(std::string name, int64_t kind, const MailboxUidPtr& parent)
{
    // Linked here because shared_from_this cannot be used in the constructor. It throws if no
    // shared_ptr owns the account.
    if (!m_root->account())
        m_root->setAccount(std::static_pointer_cast<MailAccount>(shared_from_this()));
    auto mailbox = std::make_shared<MailboxUid>(std::move(name), kind);
    (parent ? parent : m_root)->addChild(mailbox);
    return mailbox;
}

}
