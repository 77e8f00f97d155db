#pragma once

#include "MailboxHierarchyNode.h"

#include <map>
#include <optional>
#include <vector>

// The mailboxes of one account as a tree under the account's root (level -1), with a node per mailbox.
class MailboxHierarchyTree : public vyra::Object {
public:
    explicit MailboxHierarchyTree(vyra::MailboxUidPtr rootMailbox);
    std::string className() const override { return "MailboxHierarchyTree"; }

    const MailboxHierarchyNodePtr& rootMailboxNode() const { return m_rootMailboxNode; }
    // Nothing for a missing mailbox.
    MailboxHierarchyNodePtr addChildMailbox(const vyra::MailboxUidPtr& mailbox, const MailboxHierarchyNodePtr& parent);
    // Depth-first pre-order from the root's children; sets each node's level to its depth.
    std::vector<vyra::MailboxUidPtr> flattenedMailboxTreeRepresentation();
    void removeNodeForMailbox(const vyra::MailboxUidPtr& mailbox);
    void moveMailbox(const vyra::MailboxUidPtr& mailbox, const vyra::MailboxUidPtr& newParent);
    vyra::MailboxUidPtr parentForMailbox(const vyra::MailboxUidPtr& mailbox) const;
    // 0 for a mailbox not in the tree.
    int64_t levelForMailbox(const vyra::MailboxUidPtr& mailbox) const;
    // Renames the node and sorts it again among its siblings.
    void setDisplayName(const std::string& name, const vyra::MailboxUidPtr& mailbox);
    std::optional<std::string> displayNameForMailbox(const vyra::MailboxUidPtr& mailbox) const;
    bool mailboxHasSubMailboxes(const vyra::MailboxUidPtr& mailbox) const;
    MailboxHierarchyNodePtr nodeForMailbox(const vyra::MailboxUidPtr& mailbox) const;

private:
    void addChildNode(const MailboxHierarchyNodePtr& node, const MailboxHierarchyNodePtr& parent);
    void insertFlattened(const MailboxHierarchyNodePtr& node, std::vector<vyra::MailboxUidPtr>& into, int64_t level);

    MailboxHierarchyNodePtr m_rootMailboxNode;
    std::map<vyra::MailboxUidPtr, MailboxHierarchyNodePtr> m_nodesByMailbox;
};
