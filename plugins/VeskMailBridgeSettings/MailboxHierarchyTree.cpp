/*
 * Holds two views of its nodes: the tree itself, which gives order and nesting, and a map from
 * mailbox to node, which answers lookups without a walk. Additions and moves go through
 * addChildNode, which writes both. The place among siblings is chosen when a node is inserted, so
 * a rename has to take the node out and insert it again.
 */
#include "MailboxHierarchyTree.h"

MailboxHierarchyTree::MailboxHierarchyTree(vyra::MailboxUidPtr rootMailbox)
    : m_rootMailboxNode(std::make_shared<MailboxHierarchyNode>(rootMailbox))
{
    // With the root at -1, addChildNode gives its direct children level 0 and their children level
    // 1.
    m_rootMailboxNode->setLevel(-1);
    // The root is in the map too, so a mailbox can be moved to the top level by naming the root
    // mailbox as its new parent.
    m_nodesByMailbox[rootMailbox] = m_rootMailboxNode;
}

MailboxHierarchyNodePtr MailboxHierarchyTree::addChildMailbox(
    const vyra::MailboxUidPtr& mailbox, const MailboxHierarchyNodePtr& parent)
{
    if (!mailbox || !parent)
        return nullptr;
    auto node = std::make_shared<MailboxHierarchyNode>(mailbox);
    addChildNode(node, parent);
    return node;
}

void MailboxHierarchyTree::addChildNode(const MailboxHierarchyNodePtr& node, const MailboxHierarchyNodePtr& parent)
{
    // The insert compares names as they are at this moment; node and parent must both be non-null
    // here.
    parent->addChild(node);
    node->setParentMailbox(parent->mailbox());
    node->setLevel(parent->level() + 1);
    m_nodesByMailbox[node->mailbox()] = node;
}

std::vector<vyra::MailboxUidPtr> MailboxHierarchyTree::flattenedMailboxTreeRepresentation()
{
    std::vector<vyra::MailboxUidPtr> flattened;
    for (const auto& child : m_rootMailboxNode->children())
        insertFlattened(child, flattened, 0);
    return flattened;
}

void MailboxHierarchyTree::insertFlattened(
    const MailboxHierarchyNodePtr& node, std::vector<vyra::MailboxUidPtr>& into, int64_t level)
{
    // A node without a mailbox is left out together with everything below it.
    if (!node->mailbox())
        return;
    node->setLevel(level);
    into.push_back(node->mailbox());
    for (const auto& child : node->children())
        insertFlattened(child, into, level + 1);
}

void MailboxHierarchyTree::removeNodeForMailbox(const vyra::MailboxUidPtr& mailbox)
{
    m_rootMailboxNode->removeNodeForMailbox(mailbox);
    m_nodesByMailbox.erase(mailbox);
}

void MailboxHierarchyTree::moveMailbox(const vyra::MailboxUidPtr& mailbox, const vyra::MailboxUidPtr& newParent)
{
    auto node = nodeForMailbox(mailbox);
    auto parent = nodeForMailbox(newParent);
    if (!node || !parent || node == m_rootMailboxNode)
        return;
    // A node cannot move below itself.
    if (node->findNodeForMailbox(newParent))
        return;
    // Only the link from the old parent is cut: the node keeps its children, so the whole branch
    // moves with it, and addChildNode writes its map entry again.
    m_rootMailboxNode->removeNodeForMailbox(mailbox);
    addChildNode(node, parent);
}

MailboxHierarchyNodePtr MailboxHierarchyTree::nodeForMailbox(const vyra::MailboxUidPtr& mailbox) const
{
    auto found = m_nodesByMailbox.find(mailbox);
    return found == m_nodesByMailbox.end() ? nullptr : found->second;
}

vyra::MailboxUidPtr MailboxHierarchyTree::parentForMailbox(const vyra::MailboxUidPtr& mailbox) const
{
    auto node = nodeForMailbox(mailbox);
    return node ? node->parentMailbox() : nullptr;
}

int64_t MailboxHierarchyTree::levelForMailbox(const vyra::MailboxUidPtr& mailbox) const
{
    auto node = nodeForMailbox(mailbox);
    return node ? node->level() : 0;
}

void MailboxHierarchyTree::setDisplayName(const std::string& name, const vyra::MailboxUidPtr& mailbox)
{
    auto node = nodeForMailbox(mailbox);
    if (!node)
        return;
    node->setDisplayName(name);
    // Moving to the same parent is what sorts the node again: with generic siblings Alpha and
    // Beta, renaming Alpha to Zed puts it after Beta. The root has no parent and is only renamed.
    if (auto parent = node->parentMailbox())
        moveMailbox(mailbox, parent);
}

std::optional<std::string> MailboxHierarchyTree::displayNameForMailbox(const vyra::MailboxUidPtr& mailbox) const
{
    auto node = nodeForMailbox(mailbox);
    return node ? node->displayName() : std::nullopt;
}

bool MailboxHierarchyTree::mailboxHasSubMailboxes(const vyra::MailboxUidPtr& mailbox) const
{
    auto node = nodeForMailbox(mailbox);
    return node && !node->children().empty();
}
