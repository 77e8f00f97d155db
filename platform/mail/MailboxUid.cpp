/*
 * Keeps the mailbox tree of an account and derives each mailbox's URL from its place there.
 * Children are held by shared pointers and parents by weak ones, so the tree forms no ownership
 * cycle.
 */
#include "platform/mail/MailboxUid.h"

#include "platform/mail/MailAccount.h"

#include <algorithm>

namespace vyra {

MailboxUid::MailboxUid(std::string name, int64_t kind)
    : m_name(std::move(name))
    , m_kind(kind)
{
}

std::string MailboxUid::displayNameUsingSpecialNames() const
{
    if (m_kind == kInbox)
        return "Inbox";
    return m_name;
}

std::string MailboxUid::urlString() const
{
    auto owner = account();
    std::string base = owner ? owner->urlString() : std::string("mbox://");
    std::vector<std::string> names;
    // Stops before the root, whose name stays out of the URL. Projects under Work gathers
    // Projects, Work; the reversed loop appends /Work/Projects.
    for (auto node = std::static_pointer_cast<const MailboxUid>(shared_from_this()); node && node->m_kind != kRoot;
         node = node->parent())
        names.push_back(node->m_name);
    std::string url = base;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        url += "/" + *it;
    return url;
}

void MailboxUid::addChild(const std::shared_ptr<MailboxUid>& child)
{
    child->m_parent = std::static_pointer_cast<MailboxUid>(shared_from_this());
    // Copied once, so the parent needs its account before children are added.
    child->m_account = m_account;
    m_children.push_back(child);
}

void MailboxUid::removeChild(const std::shared_ptr<MailboxUid>& child)
{
    std::erase(m_children, child);
}

}
