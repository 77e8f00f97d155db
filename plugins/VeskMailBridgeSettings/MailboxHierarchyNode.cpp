/*
 * Builds and searches one branch of the mailbox tree. Adding a child places it through
 * CompareMailboxNodes, which reads sortName for generic nodes, so a name has to be settled before
 * the node goes in. Finding and removing recurse through the children and compare mailbox
 * pointers, not names.
 */
#include "MailboxHierarchyNode.h"

#include "platform/mail/SortedInsert.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace {

int compareCaseInsensitive(const std::string& a, const std::string& b)
{
    // Case folding puts "apple" before "Banana", where a plain byte comparison would put the
    // capital first.
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT);
}

}

bool CompareMailboxNodes(const MailboxHierarchyNode& a, const MailboxHierarchyNode& b)
{
    bool aSpecial = a.mailbox() && a.mailbox()->isSpecial();
    bool bSpecial = b.mailbox() && b.mailbox()->isSpecial();
    if (aSpecial || bSpecial)
        return aSpecial && !bSpecial;
    return compareCaseInsensitive(a.sortName(), b.sortName()) < 0;
}

MailboxHierarchyNode::MailboxHierarchyNode(vyra::MailboxUidPtr mailbox)
    : m_mailbox(std::move(mailbox))
{
    // A special mailbox leaves the name unset, so sortName asks the mailbox each time and
    // displayName answers nothing until one is set.
    if (m_mailbox && !m_mailbox->isSpecial())
        m_displayName = m_mailbox->displayName();
}

std::string MailboxHierarchyNode::sortName() const
{
    if (m_displayName)
        return *m_displayName;
    return m_mailbox ? m_mailbox->displayName() : std::string();
}

void MailboxHierarchyNode::addChild(const MailboxHierarchyNodePtr& child)
{
    vyra::insertSortedAllowingDuplicates(m_children, child,
        [](const MailboxHierarchyNodePtr& a, const MailboxHierarchyNodePtr& b) { return CompareMailboxNodes(*a, *b); });
}

MailboxHierarchyNodePtr MailboxHierarchyNode::findNodeForMailbox(const vyra::MailboxUidPtr& mailbox)
{
    // shared_from_this needs the node to be owned by a shared_ptr already, as the nodes made by
    // the tree are.
    if (m_mailbox == mailbox)
        return std::static_pointer_cast<MailboxHierarchyNode>(shared_from_this());
    for (const auto& child : m_children) {
        if (auto found = child->findNodeForMailbox(mailbox))
            return found;
    }
    return nullptr;
}

MailboxHierarchyNodePtr MailboxHierarchyNode::removeNodeForMailbox(const vyra::MailboxUidPtr& mailbox)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if ((*it)->m_mailbox == mailbox) {
            // The copy keeps the node alive past the erase, which also invalidates the iterator,
            // hence the return at once.
            auto removed = *it;
            m_children.erase(it);
            return removed;
        }
        if (auto removed = (*it)->removeNodeForMailbox(mailbox))
            return removed;
    }
    return nullptr;
}

std::string MailboxHierarchyNode::description() const
{
    return "<MailboxHierarchyNode>, " + (m_mailbox ? m_mailbox->urlString() : std::string("(null)"));
}
