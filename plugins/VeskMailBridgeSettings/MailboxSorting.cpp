/*
 * Turns an account's mailboxes into a flat list or a tree, with the special ones added first and
 * the generic folders after them. Both builders skip special mailboxes while walking folders,
 * since those are added by type beforehand, and both use the same options and eligibility test.
 * Neither waits for the outbox: a queued task tells the client, which can then ask for the tree
 * with the outbox passed in. The icon and level helpers stand apart from this.
 */
#include "MailboxSorting.h"

#include "platform/mail/MailOutboxStore.h"
#include "platform/mail/MailboxDirectory.h"

#include <map>

using vyra::MailboxUid;
using vyra::MailboxUidPtr;

namespace {

constexpr const char* kNotesFolderName = "Notes";

struct ListOptions {
    bool includeLocals = false;
    bool hideInbox = false;
    bool hideNotes = false;
};

// Compares the display name exactly, case included, so a folder called "notes" is still listed.
bool isHiddenNotes(const MailboxUidPtr& mailbox, bool hideNotes)
{
    return hideNotes && mailbox->displayName() == kNotesFolderName;
}

void putMailboxesRootedAt(const MailboxUidPtr& parent, std::vector<MailboxUidPtr>& into, bool hideNotes)
{
    for (const auto& child : parent->children()) {
        // A skipped child takes its whole subtree with it, because the walk does not go into it.
        if (child->isSpecial() || isHiddenNotes(child, hideNotes))
            continue;
        into.push_back(child);
        // The flag is dropped below the first level: a "Notes" folder inside another folder is
        // listed.
        if (child->hasChildren())
            putMailboxesRootedAt(child, into, false);
    }
}

void addSpecialMailbox(const MailboxUidPtr& mailbox, std::vector<MailboxUidPtr>& into)
{
    // An account without a mailbox of the wanted type simply adds nothing, so callers need not
    // check.
    if (!mailbox)
        return;
    into.push_back(mailbox);
    if (mailbox->hasChildren())
        putMailboxesRootedAt(mailbox, into, false);
}

// Drafts, sent and trash: with locals included, or for an account other than the local one.
bool localEligible(const vyra::MailAccountPtr& account, const ListOptions& options)
{
    if (options.includeLocals)
        return true;
    // When locals are left out and no local account is known, the answer is false for whichever
    // account is asked about.
    auto local = vyra::MailboxDirectory::shared().localAccount();
    return local && local != account;
}

ListOptions optionsFor(const vyra::MailAccountPtr& account, bool includeLocals, const MailboxListClientPtr& client)
{
    ListOptions options;
    options.includeLocals = includeLocals;
    if (client) {
        options.hideInbox = client->shouldHideInbox();
        options.hideNotes = client->shouldHideNotesForAccount(account);
    }
    return options;
}

void addGenericChildren(MailboxHierarchyTree& tree, const MailboxHierarchyNodePtr& node, bool hideNotes)
{
    // The tree sorts generic folders by name as they are added, so the order of children() shows
    // only between equal names. The flat list, in contrast, keeps the order children() gives.
    for (const auto& child : node->mailbox()->children()) {
        if (child->isSpecial() || isHiddenNotes(child, hideNotes))
            continue;
        auto added = tree.addChildMailbox(child, node);
        addGenericChildren(tree, added, false);
    }
}

void addSpecialToTree(MailboxHierarchyTree& tree, const MailboxUidPtr& mailbox)
{
    if (!mailbox)
        return;
    // Special nodes compare as equal, so the order in which they are added under the root is the
    // order they keep.
    auto node = tree.addChildMailbox(mailbox, tree.rootMailboxNode());
    if (mailbox->hasChildren())
        addGenericChildren(tree, node, false);
}

}

namespace MailboxSorting {

void loadOutbox(const vyra::MailAccountPtr& account, const MailboxListClientPtr& client)
{
    std::weak_ptr<MailboxListClient> weakClient = client;
    // The task gets a copy of the identifier, so it does not hold on to the account. The account
    // must be non-null; both builders check that before they call.
    std::string identifier = account->uniqueIdentifier();
    vyra::MailTaskQueue::shared().addTask("LoadOutboxTask", 14, true, [weakClient, identifier] {
        auto& outbox = vyra::MailOutboxStore::shared();
        auto listener = weakClient.lock();
        if (listener && outbox.mailbox() && outbox.hasMessageOfAccount(identifier))
            listener->shouldReloadMailboxesWithOutbox(outbox.mailbox());
    });
}

std::vector<MailboxUidPtr> allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
    const vyra::MailAccountPtr& account, bool includeLocals, const MailboxListClientPtr& client)
{
    std::vector<MailboxUidPtr> list;
    if (!account)
        return list;
    if (includeLocals && client)
        loadOutbox(account, client);
    ListOptions options = optionsFor(account, includeLocals, client);
    bool eligible = localEligible(account, options);
    auto inbox = account->primaryMailboxUid();
    // The inbox is dropped only when hiding is asked for and it has no children. With subfolders
    // it stays, and they follow it.
    if (inbox && !(options.hideInbox && !inbox->hasChildren()))
        addSpecialMailbox(inbox, list);
    if (eligible)
        addSpecialMailbox(account->mailboxUidOfType(MailboxUid::kDrafts), list);
    if (eligible) {
        addSpecialMailbox(account->mailboxUidOfType(MailboxUid::kSent), list);
        addSpecialMailbox(account->mailboxUidOfType(MailboxUid::kTrash), list);
    }
    addSpecialMailbox(account->mailboxUidOfType(MailboxUid::kArchive), list);
    addSpecialMailbox(account->mailboxUidOfType(MailboxUid::kJunk), list);
    // This comes last so that the user's folders follow the specials, whose own subfolders are
    // already listed behind each of them.
    putMailboxesRootedAt(account->rootMailbox(), list, options.hideNotes);
    return list;
}

std::shared_ptr<MailboxHierarchyTree> treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
    const vyra::MailAccountPtr& account, bool includeLocals, const MailboxListClientPtr& client,
    const MailboxUidPtr& outbox)
{
    if (!account)
        return nullptr;
    // A caller that passes the outbox queues no new task, so building the tree again from the
    // client's callback does not start another round.
    if (!outbox && includeLocals && client)
        loadOutbox(account, client);
    auto tree = std::make_shared<MailboxHierarchyTree>(account->rootMailbox());
    ListOptions options = optionsFor(account, includeLocals, client);
    bool eligible = localEligible(account, options);
    auto inbox = account->primaryMailboxUid();
    if (inbox && !(options.hideInbox && !inbox->hasChildren()))
        addSpecialToTree(*tree, inbox);
    if (eligible)
        addSpecialToTree(*tree, account->mailboxUidOfType(MailboxUid::kDrafts));
    // Added between drafts and sent as a single node; unlike the other specials, its children are
    // not walked.
    if (outbox)
        tree->addChildMailbox(outbox, tree->rootMailboxNode());
    if (eligible)
        addSpecialToTree(*tree, account->mailboxUidOfType(MailboxUid::kSent));
    addSpecialToTree(*tree, account->mailboxUidOfType(MailboxUid::kJunk));
    if (eligible)
        addSpecialToTree(*tree, account->mailboxUidOfType(MailboxUid::kTrash));
    addSpecialToTree(*tree, account->mailboxUidOfType(MailboxUid::kArchive));
    addGenericChildren(*tree, tree->rootMailboxNode(), options.hideNotes);
    return tree;
}

std::shared_ptr<MailboxHierarchyTree> treeOfAllGenericMailboxes(const vyra::MailAccountPtr& account)
{
    if (!account)
        return nullptr;
    auto tree = std::make_shared<MailboxHierarchyTree>(account->rootMailbox());
    addGenericChildren(*tree, tree->rootMailboxNode(), account->isEnabledForNotes());
    return tree;
}

}

namespace MailboxUtilities {

vyra::ImagePtr iconFromBundle(const std::shared_ptr<vyra::ResourceBundle>& bundle, int64_t kind)
{
    static const char* const names[]
        = { "mailbox", "JunkMbox", "ArchiveMbox", "trashmbox", "sentmbox", "draftsmbox", "inmbox", "inmbox" };
    static std::map<int64_t, vyra::ImagePtr> icons;
    // Any kind outside 1 to 7 becomes 0 before the cache and the name table are used: 9 gives the
    // same icon as 0, and the index stays within the eight names.
    if (kind < 1 || kind > 7)
        kind = 0;
    if (auto found = icons.find(kind); found != icons.end())
        return found->second;
    auto owner = bundle ? bundle : vyra::ResourceBundle::mainBundle();
    vyra::ImagePtr image = owner ? vyra::Image::named(names[kind], owner->bundlePath()) : nullptr;
    if (image)
        image = image->imageWithTintColor(vyra::Color::rgb255(0, 122, 255));
    icons[kind] = image;
    return image;
}

uint32_t level(const vyra::MailboxUidPtr& mailbox)
{
    uint32_t steps = 0;
    // The walk stops at the root without counting it. A folder right under the root gives 0, and B
    // inside a top-level A counts only A and gives 1. A null mailbox also gives 0.
    for (auto parent = mailbox ? mailbox->parent() : nullptr; parent && parent->mailboxType() != MailboxUid::kRoot;
         parent = parent->parent())
        ++steps;
    return steps;
}

}
