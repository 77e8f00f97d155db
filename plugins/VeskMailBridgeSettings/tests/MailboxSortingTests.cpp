/*
 * Checks the order in which an account's mailboxes are listed, both as a flat list and as a tree
 * that can be edited. The sorter takes an account, a flag for local mailboxes and an optional
 * client that may hide the inbox or the notes and that hears later about a filled outbox. That
 * last step runs as a queued task, so a test must run the environment until idle before looking at
 * what the client heard. The last two tests work on bare nodes without an account and pin down the
 * comparison that the ordering rests on. The outbox and the task queue are shared by the whole
 * process, so the outbox test clears them around each case.
 */
#include "MailTestSupport.h"

#include "MailboxSorting.h"
#include "platform/mail/MailOutboxStore.h"

using namespace mailtest;
using vyra::MailboxUid;

namespace {

// A list client with fixed answers that records each outbox it is told of, so a test can count the
// calls and compare the mailbox passed.
class HidingClient : public MailboxListClient {
public:
    HidingClient(bool hideInbox, bool hideNotes)
        : m_hideInbox(hideInbox)
        , m_hideNotes(hideNotes)
    {
    }
    bool shouldHideInbox() override { return m_hideInbox; }
    bool shouldHideNotesForAccount(const vyra::MailAccountPtr&) override { return m_hideNotes; }
    void shouldReloadMailboxesWithOutbox(const vyra::MailboxUidPtr& outbox) override { outboxes.push_back(outbox); }
    std::vector<vyra::MailboxUidPtr> outboxes;

private:
    bool m_hideInbox;
    bool m_hideNotes;
};

// Reduces a list to the mailboxes' own display names. A name set on a tree node does not show up
// here.
std::vector<std::string> names(const std::vector<vyra::MailboxUidPtr>& list)
{
    std::vector<std::string> out;
    for (const auto& mailbox : list)
        out.push_back(mailbox->displayName());
    return out;
}

class MailboxSortingTest : public MailTest {
protected:
    // Looked up at each call, so a test gets the directory's present account after adding
    // mailboxes.
    vyra::MailAccountPtr account() { return vyra::MailboxDirectory::shared().accountWithUniqueIdentifier("acct-1"); }
    // Inbox, drafts, sent, trash, archive, junk; Work holding Projects; "Notes".
    void addFullAccount()
    {
        // Added in an order unlike the expected one, so a list that merely kept the order of
        // adding would fail.
        addAccount("acct-1", "Work account");
        addMailbox("acct-1", "Work", MailboxUid::kGeneric);
        addMailbox("acct-1", "Junk", MailboxUid::kJunk);
        addMailbox("acct-1", "Notes", MailboxUid::kGeneric);
        addMailbox("acct-1", "Drafts", MailboxUid::kDrafts);
        addMailbox("acct-1", "Work/Projects", MailboxUid::kGeneric);
        addMailbox("acct-1", "Sent", MailboxUid::kSent);
        addMailbox("acct-1", "Archive", MailboxUid::kArchive);
        addMailbox("acct-1", "Trash", MailboxUid::kTrash);
    }
};

TEST_F(MailboxSortingTest, FlatListPutsTheSpecialsFirstThenTheFoldersDepthFirst)
{
    addFullAccount();
    struct Case {
        const char* name;
        bool hideNotes;
        std::vector<std::string> expected;
    };
    // Projects stands right after its parent Work and before Notes, which shows the walk goes down
    // into a folder before moving on to the next one.
    const Case cases[] = {
        { "notes hidden", true, { "Inbox", "Drafts", "Sent", "Trash", "Archive", "Junk", "Work", "Projects" } },
        { "notes listed in child order", false,
            { "Inbox", "Drafts", "Sent", "Trash", "Archive", "Junk", "Work", "Projects", "Notes" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<HidingClient>(false, c.hideNotes);
        EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), true, client)),
            c.expected);
    }
}

TEST_F(MailboxSortingTest, FoldersInsideTheInboxFollowItAndKeepItWhenHidden)
{
    addAccount("acct-1", "Work account");
    addMailbox("acct-1", "Work", MailboxUid::kGeneric);
    auto hide = std::make_shared<HidingClient>(true, false);
    // With no folder inside it, the inbox is left out as the client asks.
    EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), true, hide)),
        (std::vector<std::string> { "Work" }));
    // A folder inside the inbox overrides the client's wish: without its parent in the list,
    // Receipts would have nothing to hang from.
    addMailbox("acct-1", "Inbox/Receipts", MailboxUid::kGeneric);
    EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), true, hide)),
        (std::vector<std::string> { "Inbox", "Receipts", "Work" }));
    // A null client is allowed and hides nothing.
    EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), true, nullptr)),
        (std::vector<std::string> { "Inbox", "Receipts", "Work" }));
}

TEST_F(MailboxSortingTest, TheOutboxLookupTellsTheClientOnlyOfAnOutboxHoldingTheAccountsMail)
{
    addAccount("acct-1", "Work account");
    auto& outbox = vyra::MailOutboxStore::shared();
    outbox.removeAllMessages();
    vyra::MailTaskQueue::shared().clearAddedTaskNames();
    struct Case {
        const char* name;
        bool includeLocals;
        bool withClient;
        const char* messageOf;
        size_t tasks;
        size_t heard;
    };
    // The task count and the heard count are separate. A message of acct-9 still costs one load,
    // since the outbox must be read to learn whose mail it holds, but the client of acct-1 is not
    // told. Without locals or without a client no load is queued.
    const Case cases[] = {
        { "a message of the account", true, true, "acct-1", 1, 1 },
        { "a message of another account", true, true, "acct-9", 1, 0 },
        { "without locals", false, true, "acct-1", 0, 0 },
        { "without a client", true, false, "acct-1", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outbox outlives each case, so the last case's message has to go first. The task
        // names are cleared after the outbox is filled, so the count covers the sorter call alone.
        outbox.removeAllMessages();
        outbox.addMessage(c.messageOf);
        vyra::MailTaskQueue::shared().clearAddedTaskNames();
        auto client = c.withClient ? std::make_shared<HidingClient>(false, false) : nullptr;
        MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), c.includeLocals, client);
        // The client hears of the outbox from queued work, so its list is read only after the
        // queue has drained.
        environment.runUntilIdle();
        EXPECT_EQ(vyra::MailTaskQueue::shared().addedTaskNames().size(), c.tasks);
        if (c.tasks) {
            EXPECT_EQ(vyra::MailTaskQueue::shared().addedTaskNames().front(), "LoadOutboxTask");
        }
        if (client) {
            // Stops the test on a wrong count, because front() on an empty list is undefined.
            ASSERT_EQ(client->outboxes.size(), c.heard);
            if (c.heard) {
                EXPECT_EQ(client->outboxes.front(), outbox.mailbox());
            }
        }
    }
    // A tree given its outbox lists it after the drafts and asks for nothing.
    vyra::MailTaskQueue::shared().clearAddedTaskNames();
    addMailbox("acct-1", "Drafts", MailboxUid::kDrafts);
    addMailbox("acct-1", "Sent", MailboxUid::kSent);
    auto client = std::make_shared<HidingClient>(false, false);
    // The fourth argument is the outbox itself. Given one, the tree places it between Drafts and
    // Sent and has no reason to queue a load.
    auto tree = MailboxSorting::treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
        account(), true, client, outbox.mailbox());
    EXPECT_EQ(names(tree->flattenedMailboxTreeRepresentation()),
        (std::vector<std::string> { "Inbox", "Drafts", "Outbox", "Sent" }));
    EXPECT_TRUE(vyra::MailTaskQueue::shared().addedTaskNames().empty());
    // The store is shared by the process, so a message left here would reach later tests.
    outbox.removeAllMessages();
}

TEST_F(MailboxSortingTest, WithoutLocalsDraftsSentAndTrashNeedAnotherLocalAccount)
{
    // The account has its own Drafts, Sent and Trash, yet the first list leaves them out; Archive
    // and Junk stay.
    addFullAccount();
    EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), false, nullptr)),
        (std::vector<std::string> { "Inbox", "Archive", "Junk", "Work", "Projects", "Notes" }));
    // The third argument is true here and false in the fixture's addAccount. Once this account
    // exists, the same call for acct-1 lists Drafts, Sent and Trash again.
    ASSERT_TRUE(vyra::MailboxDirectory::shared().addAccount("local", "On My Phone", true, true).ok());
    EXPECT_EQ(names(MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), false, nullptr)),
        (std::vector<std::string> {
            "Inbox", "Drafts", "Sent", "Trash", "Archive", "Junk", "Work", "Projects", "Notes" }));
}

TEST_F(MailboxSortingTest, TreeSortsFoldersByNameAndFlattensWithLevels)
{
    addAccount("acct-1", "Work account");
    addMailbox("acct-1", "b", MailboxUid::kGeneric);
    addMailbox("acct-1", "A", MailboxUid::kGeneric);
    addMailbox("acct-1", "A/child", MailboxUid::kGeneric);
    addMailbox("acct-1", "Trash", MailboxUid::kTrash);
    addMailbox("acct-1", "Drafts", MailboxUid::kDrafts);
    auto tree
        = MailboxSorting::treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account(), true, nullptr, nullptr);
    auto flat = tree->flattenedMailboxTreeRepresentation();
    // Trash was added before Drafts but comes after it: special mailboxes follow a fixed order
    // here, while the folders A and b go by name, with child directly below A.
    EXPECT_EQ(names(flat), (std::vector<std::string> { "Inbox", "Drafts", "Trash", "A", "child", "b" }));
    std::vector<int64_t> levels;
    for (const auto& mailbox : flat)
        levels.push_back(tree->levelForMailbox(mailbox));
    EXPECT_EQ(levels, (std::vector<int64_t> { 0, 0, 0, 0, 1, 0 }));

    // Renaming re-sorts; moving re-parents; a folder cannot move below itself.
    auto b = flat[5];
    auto a = flat[3];
    // "0 first" sorts ahead of "A", so b moves from position 5 to 3. The check still reads "b"
    // because the new name belongs to the tree and leaves the mailbox untouched.
    tree->setDisplayName("0 first", b);
    EXPECT_EQ(names(tree->flattenedMailboxTreeRepresentation())[3], "b");
    // The moved folder takes its subfolders along, so the branch is now b, then A, then child.
    tree->moveMailbox(a, b);
    EXPECT_EQ(tree->parentForMailbox(a), b);
    EXPECT_TRUE(tree->mailboxHasSubMailboxes(b));
    // A already lies below b, so this move would close a loop. The tree ignores it and b stays
    // under the root.
    tree->moveMailbox(b, a);
    EXPECT_EQ(tree->parentForMailbox(b), account()->rootMailbox());
    auto moved = tree->flattenedMailboxTreeRepresentation();
    EXPECT_EQ(names(moved), (std::vector<std::string> { "Inbox", "Drafts", "Trash", "b", "A", "child" }));
    // flat[4] is child: b is at level 0, A at 1 and child at 2.
    EXPECT_EQ(tree->levelForMailbox(flat[4]), 2);
    // Removing A takes child away too, leaving b without subfolders.
    tree->removeNodeForMailbox(a);
    EXPECT_EQ(names(tree->flattenedMailboxTreeRepresentation()),
        (std::vector<std::string> { "Inbox", "Drafts", "Trash", "b" }));
    // A mailbox without a node also reports level 0, so the level cannot tell a top-level folder
    // from one that is not in the tree.
    EXPECT_EQ(tree->levelForMailbox(a), 0);
}

TEST_F(MailboxSortingTest, GenericTreeHidesTopLevelNotesOfANotesAccount)
{
    addAccount("acct-1", "Work account");
    addMailbox("acct-1", "Notes", MailboxUid::kGeneric);
    addMailbox("acct-1", "Work", MailboxUid::kGeneric);
    addMailbox("acct-1", "Work/Notes", MailboxUid::kGeneric);
    // The account's inbox is missing because this tree takes generic mailboxes alone.
    EXPECT_EQ(names(MailboxSorting::treeOfAllGenericMailboxes(account())->flattenedMailboxTreeRepresentation()),
        (std::vector<std::string> { "Notes", "Work", "Notes" }));
    // The switch hides the Notes folder at the top level, while Work/Notes stays: the name alone
    // is not enough to hide a folder.
    ASSERT_TRUE(vyra::MailboxDirectory::shared().setAccountEnabledForNotes("acct-1", true).ok());
    EXPECT_EQ(names(MailboxSorting::treeOfAllGenericMailboxes(account())->flattenedMailboxTreeRepresentation()),
        (std::vector<std::string> { "Work", "Notes" }));
}

// Standard sorting needs a strict weak ordering, and a comparison that breaks it gives undefined
// behaviour rather than just a bad order. The test tries each triple of the ten nodes, 1000 in
// total, for irreflexivity, asymmetry and transitivity.
TEST(MailboxNodeOrder, IsAStrictWeakOrderingOverMixedNodes)
{
    std::vector<MailboxHierarchyNodePtr> nodes;
    for (int64_t kind : { 1, 3, 5, 7, 6 })
        nodes.push_back(std::make_shared<MailboxHierarchyNode>(std::make_shared<MailboxUid>("special", kind)));
    // Pairs that differ in case alone, a with A and B with b, are mixed with specials that share
    // one name, since ties are where an ordering most easily breaks.
    for (const char* name : { "a", "B", "b", "c", "A" })
        nodes.push_back(std::make_shared<MailboxHierarchyNode>(std::make_shared<MailboxUid>(name, 0)));
    auto less = [](const MailboxHierarchyNodePtr& x, const MailboxHierarchyNodePtr& y) {
        return CompareMailboxNodes(*x, *y);
    };
    // Equivalent means that neither node sorts before the other. This relation must be transitive
    // too, or groups of ties would overlap.
    auto equivalent = [&](const auto& x, const auto& y) { return !less(x, y) && !less(y, x); };
    for (const auto& x : nodes) {
        EXPECT_FALSE(less(x, x));
        for (const auto& y : nodes) {
            if (less(x, y)) {
                EXPECT_FALSE(less(y, x));
            }
            for (const auto& z : nodes) {
                if (less(x, y) && less(y, z)) {
                    EXPECT_TRUE(less(x, z));
                }
                if (equivalent(x, y) && equivalent(y, z)) {
                    EXPECT_TRUE(equivalent(x, z));
                }
            }
        }
    }
}

// Sorting by name would put Drafts before Inbox, so the specials' order here comes from adding.
// The folders go by name without regard to case: byte order would give Beta, Zed, alpha instead of
// alpha, Beta, Zed.
TEST(MailboxNodeOrder, SpecialsKeepTheirOrderOfAddingBeforeTheFolders)
{
    auto root = std::make_shared<MailboxHierarchyNode>(std::make_shared<MailboxUid>("root", MailboxUid::kRoot));
    for (auto [name, kind] : std::vector<std::pair<const char*, int64_t>> {
             { "Zed", 0 }, { "Inbox", 7 }, { "alpha", 0 }, { "Drafts", 5 }, { "Sent", 4 }, { "Beta", 0 } })
        root->addChild(std::make_shared<MailboxHierarchyNode>(std::make_shared<MailboxUid>(name, kind)));
    std::vector<std::string> order;
    for (const auto& child : root->children())
        order.push_back(child->mailbox()->displayName());
    EXPECT_EQ(order, (std::vector<std::string> { "Inbox", "Drafts", "Sent", "alpha", "Beta", "Zed" }));
}

}
