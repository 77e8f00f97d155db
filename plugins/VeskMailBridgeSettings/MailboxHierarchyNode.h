#pragma once

#include "platform/mail/MailboxUid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MailboxHierarchyNode;
using MailboxHierarchyNodePtr = std::shared_ptr<MailboxHierarchyNode>;

// Sorts special mailboxes before generic ones; two specials are equivalent (an insert keeps their order of
// adding); two generic ones compare their display names without regard to case. A strict weak ordering, so
// the sorted insert places every node.
bool CompareMailboxNodes(const MailboxHierarchyNode& a, const MailboxHierarchyNode& b);

// A node of a mailbox tree: one mailbox and its children kept in CompareMailboxNodes order.
class MailboxHierarchyNode : public vyra::Object {
public:
    explicit MailboxHierarchyNode(vyra::MailboxUidPtr mailbox);
    std::string className() const override { return "MailboxHierarchyNode"; }

    const vyra::MailboxUidPtr& mailbox() const { return m_mailbox; }
    const std::vector<MailboxHierarchyNodePtr>& children() const { return m_children; }
    // Inserted after every child it does not sort before.
    void addChild(const MailboxHierarchyNodePtr& child);
    // Depth first, this node included.
    MailboxHierarchyNodePtr findNodeForMailbox(const vyra::MailboxUidPtr& mailbox);
    // Removes the first node of that mailbox below this one; answers it.
    MailboxHierarchyNodePtr removeNodeForMailbox(const vyra::MailboxUidPtr& mailbox);

    const vyra::MailboxUidPtr& parentMailbox() const { return m_parentMailbox; }
    void setParentMailbox(vyra::MailboxUidPtr parent) { m_parentMailbox = std::move(parent); }
    const std::optional<std::string>& displayName() const { return m_displayName; }
    void setDisplayName(std::optional<std::string> name) { m_displayName = std::move(name); }
    // The node's name, else its mailbox's.
    std::string sortName() const;
    int64_t level() const { return m_level; }
    void setLevel(int64_t level) { m_level = level; }
    std::string description() const;

private:
    vyra::MailboxUidPtr m_mailbox;
    std::vector<MailboxHierarchyNodePtr> m_children;
    vyra::MailboxUidPtr m_parentMailbox;
    std::optional<std::string> m_displayName;
    int64_t m_level = 0;
};
