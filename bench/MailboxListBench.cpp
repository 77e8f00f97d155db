// The mail pickers' mailbox order on a large account: 100 top-level folders of 100 folders each (10,000), as
// the flat list, as the tree, and the tree's flattening.
#include "MailboxSorting.h"
#include "platform/mail/MailAccount.h"

#include <benchmark/benchmark.h>

namespace {

vyra::MailAccountPtr largeAccount()
{
    auto account = std::make_shared<vyra::MailAccount>("bench", "Bench", false, true);
    account->rootMailbox()->setAccount(account);
    account->addMailbox("Inbox", vyra::MailboxUid::kInbox);
    account->addMailbox("Sent", vyra::MailboxUid::kSent);
    account->addMailbox("Trash", vyra::MailboxUid::kTrash);
    // Names in reverse order, so the tree's sorted insert has work to do.
    for (int i = 99; i >= 0; --i) {
        auto folder = account->addMailbox("Folder " + std::to_string(i), vyra::MailboxUid::kGeneric);
        for (int j = 99; j >= 0; --j)
            account->addMailbox("Sub " + std::to_string(j), vyra::MailboxUid::kGeneric, folder);
    }
    return account;
}

void BM_FlatList(benchmark::State& state)
{
    auto account = largeAccount();
    for (auto _ : state) {
        auto list = MailboxSorting::allMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account, true, nullptr);
        benchmark::DoNotOptimize(list.data());
    }
}
BENCHMARK(BM_FlatList)->Unit(benchmark::kMillisecond);

void BM_Tree(benchmark::State& state)
{
    auto account = largeAccount();
    for (auto _ : state) {
        auto tree = MailboxSorting::treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(
            account, true, nullptr, nullptr);
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(BM_Tree)->Unit(benchmark::kMillisecond);

void BM_TreeFlattening(benchmark::State& state)
{
    auto account = largeAccount();
    auto tree
        = MailboxSorting::treeOfAllMailboxUidsSortedWithSpecialsAtTopIncludingLocals(account, true, nullptr, nullptr);
    for (auto _ : state) {
        auto flat = tree->flattenedMailboxTreeRepresentation();
        benchmark::DoNotOptimize(flat.data());
    }
}
BENCHMARK(BM_TreeFlattening)->Unit(benchmark::kMillisecond);

}
