/*
 * Exercises the secret store with generic passwords: the basic operations, the bytes on disk,
 * recovery from damaged files, and several processes writing at once. The shared store and the
 * stores that tests open themselves work on files named "items" and "key", which the tests also
 * read, damage or replace directly. Small helpers build items and queries, fork writers and
 * collect files that were moved aside. Child processes store each account name as its own secret,
 * so a count can also check that every secret belongs to its item.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/security/SecretItemStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using vyra::Data;
using vyra::Dictionary;
using vyra::SecretItemStore;
using vyra::Value;

namespace {

Data bytes(const std::string& text)
{
    return Data(text.begin(), text.end());
}

// The label has a default because it plays no part in telling items apart; service and account do,
// within the class.
Dictionary password(const char* service, const char* account, const char* secret, const char* label = "Label")
{
    return { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value(service) }, { SecretItemStore::kAccount, Value(account) },
        { SecretItemStore::kLabel, Value(label) }, { SecretItemStore::kData, Value(bytes(secret)) } };
}

// Without an account the query matches every account of the service.
Dictionary query(const char* service, const char* account = nullptr)
{
    Dictionary found { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value(service) } };
    if (account)
        found[SecretItemStore::kAccount] = Value(account);
    return found;
}

class SecretItemStoreTest : public ::testing::Test {
protected:
    std::string secretOf(const Dictionary& match)
    {
        std::vector<Dictionary> results;
        if (store().copyMatching(match, { .data = true }, results) != SecretItemStore::kSuccess)
            return "<none>";
        auto& data = results.front().at(SecretItemStore::kData).data();
        return std::string(data.begin(), data.end());
    }
    SecretItemStore& store() { return SecretItemStore::shared(); }
    // Has to be the folder the shared store uses, since tests inspect its files here and open
    // further stores on it.
    std::filesystem::path folder() { return vyra::ContainerPaths::root() / "var/vyra/secrets"; }

    vyra::testing::ScopedRoot m_root;
};

}

TEST_F(SecretItemStoreTest, AddCopyUpdateDelete)
{
    EXPECT_EQ(store().add(password("svc", "alice", "one")), SecretItemStore::kSuccess);
    EXPECT_EQ(store().add(password("svc", "bob", "two")), SecretItemStore::kSuccess);
    // Secret and label both differ from the first item, yet it collides: class, service and
    // account are the same.
    EXPECT_EQ(store().add(password("svc", "alice", "again", "Other label")), SecretItemStore::kDuplicateItem);
    EXPECT_EQ(store().add({ { SecretItemStore::kService, Value("no class") } }), SecretItemStore::kParam);

    EXPECT_EQ(secretOf(query("svc", "alice")), "one");
    std::vector<Dictionary> results;
    EXPECT_EQ(
        store().copyMatching(query("svc"), { .attributes = true, .all = true }, results), SecretItemStore::kSuccess);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].contains(SecretItemStore::kData)) << "attributes only";
    EXPECT_EQ(results[0].at(SecretItemStore::kLabel), Value("Label"));
    // The vector still holds two items from the previous call; a size of one shows that results
    // are replaced and not appended.
    EXPECT_EQ(store().copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kSuccess);
    EXPECT_EQ(results.size(), 1u) << "a limit of one";
    // A failed lookup must also clear the item left by the call before.
    EXPECT_EQ(store().copyMatching(query("other"), { .data = true }, results), SecretItemStore::kItemNotFound);
    EXPECT_TRUE(results.empty());

    // Found by class, service and account whatever label it was written with.
    EXPECT_EQ(store().update(query("svc", "alice"),
                  { { SecretItemStore::kData, Value(bytes("new")) }, { SecretItemStore::kLabel, Value("Étiquette") } }),
        SecretItemStore::kSuccess);
    EXPECT_EQ(secretOf(query("svc", "alice")), "new");
    // Renaming alice to bob would give two items the same service and account, so the update is
    // refused as a whole.
    EXPECT_EQ(store().update(query("svc", "alice"), { { SecretItemStore::kAccount, Value("bob") } }),
        SecretItemStore::kDuplicateItem);
    EXPECT_EQ(secretOf(query("svc", "bob")), "two") << "the refused update changed nothing";
    EXPECT_EQ(
        store().update(query("none"), { { SecretItemStore::kLabel, Value("x") } }), SecretItemStore::kItemNotFound);

    EXPECT_EQ(store().remove(query("svc", "alice")), SecretItemStore::kSuccess);
    EXPECT_EQ(store().remove(query("svc", "alice")), SecretItemStore::kItemNotFound);
    EXPECT_EQ(secretOf(query("svc", "alice")), "<none>");
    // With alice removed, the query by service alone can only reach bob.
    EXPECT_EQ(secretOf(query("svc")), "two");
}

TEST_F(SecretItemStoreTest, EncryptedAtRestWithAPrivateKey)
{
    ASSERT_EQ(store().add(password("svc", "alice", "plain-secret-text")), SecretItemStore::kSuccess);
    std::ifstream in(folder() / "items", std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("plain-secret-text"), std::string::npos);
    EXPECT_EQ(stored.find("alice"), std::string::npos) << "attributes are sealed too";
    struct stat info { };
    ASSERT_EQ(::stat((folder() / "key").c_str(), &info), 0);
    // The mask keeps the permission bits; 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another store on the same folder (a relaunch) reads the items.
    SecretItemStore again(folder());
    std::vector<Dictionary> results;
    EXPECT_EQ(again.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kSuccess);

    // A changed byte fails the seal: never a wrong secret.
    stored[stored.size() / 2] ^= 1;
    std::ofstream(folder() / "items", std::ios::binary | std::ios::trunc) << stored;
    // This same store read the items successfully a moment ago, so the result shows that it goes
    // back to the file and does not answer from an earlier read.
    EXPECT_EQ(again.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kItemNotFound);
    EXPECT_TRUE(results.empty());
}

namespace {

// A file that cannot be read gives an empty string, the same as an empty file.
std::string readText(const std::filesystem::path& path)
{
    auto bytes = vyra::FileUtilities::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// The contents of the files kept aside in `folder`, by their original name.
std::multimap<std::string, std::string> keptAside(const std::filesystem::path& folder)
{
    // A multimap, because one file can be set aside more than once under different suffixes, and
    // tests check the exact number.
    std::multimap<std::string, std::string> kept;
    for (auto& entry : std::filesystem::directory_iterator(folder)) {
        auto name = entry.path().filename().string();
        auto at = name.find(".unreadable-");
        // Cuts the name at the marker, so "items.unreadable-1" is filed under "items"; other files
        // in the folder are skipped.
        if (at != std::string::npos)
            kept.emplace(name.substr(0, at), readText(entry.path()));
    }
    return kept;
}

// Adds `count` items as a process of its own would, from a child; its exit status is the number of adds that
// failed.
pid_t addInChild(const std::filesystem::path& folder, const std::string& account, int count, int notify = -1)
{
    // Only the parent returns from here. The child leaves through _exit, so it never runs the rest
    // of the test, the fixture's destructors or exit handlers, which would act on the folder the
    // parent is still using.
    pid_t child = ::fork();
    if (child != 0)
        return child;
    SecretItemStore store(folder);
    // An exit status carries eight bits, so a count of failures comes through intact up to 255;
    // the finite runs here add 100.
    int failed = 0;
    // A negative count keeps adding until the process is killed or the notify pipe fails.
    for (int i = 0; count < 0 || i < count; ++i) {
        auto name = account + "-" + std::to_string(i);
        failed += store.add(password("svc", name.c_str(), name.c_str())) != SecretItemStore::kSuccess;
        // Sent after add has returned, so each byte the reader gets stands for one finished add.
        if (notify >= 0 && ::write(notify, "+", 1) != 1)
            break;
    }
    ::_exit(failed);
}

// Folds both endings into one number: the exit code, or 128 plus the signal, so a child killed by
// SIGKILL (9) gives 137. A failed wait gives -1.
int exitStatusOf(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Accepts "not found" as a count of zero. Valid only for items whose secret equals their account,
// as addInChild writes them.
size_t itemCount(SecretItemStore& store)
{
    std::vector<Dictionary> results;
    auto status = store.copyMatching(query("svc"), { .data = true, .attributes = true, .all = true }, results);
    EXPECT_TRUE(status == SecretItemStore::kSuccess || status == SecretItemStore::kItemNotFound) << status;
    for (auto& item : results)
        EXPECT_EQ(item.at(SecretItemStore::kData).data(), bytes(item.at(SecretItemStore::kAccount).string()));
    return results.size();
}

}

TEST_F(SecretItemStoreTest, UnreadableFilesAreMovedAsideLoggedOnceAndTheStoreStartsAnew)
{
    // Each damage function runs after one item has been stored, so both files exist and the store
    // that wrote them is still open.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> damage;
    } cases[] = {
        { "a changed byte in the items",
            [](auto& folder) {
                auto items = readText(folder / "items");
                items[items.size() / 2] ^= 1;
                std::ofstream(folder / "items", std::ios::binary | std::ios::trunc) << items;
            } },
        { "items cut short", [](auto& folder) { std::filesystem::resize_file(folder / "items", 10); } },
        { "a key of the wrong size", [](auto& folder) { std::ofstream(folder / "key", std::ios::trunc) << "short"; } },
        { "another key of the right size",
            [](auto& folder) { std::ofstream(folder / "key", std::ios::trunc) << std::string(32, 'k'); } },
        { "the key gone", [](auto& folder) { std::filesystem::remove(folder / "key"); } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps one case's damage and kept files out of the next.
        auto caseFolder = folder() / c.name;
        SecretItemStore store(caseFolder);
        ASSERT_EQ(store.add(password("svc", "alice", "one")), SecretItemStore::kSuccess);
        auto before = readText(caseFolder / "items");
        c.damage(caseFolder);
        // Read again after the damage: the key cases leave the items as they were, the other two
        // change them, and the file set aside must equal whatever was there at this point.
        auto damaged = readText(caseFolder / "items");

        std::vector<Dictionary> results;
        EXPECT_EQ(store.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kItemNotFound);
        // The second lookup finds the loss already dealt with and must not log it again; the count
        // at the end depends on this.
        EXPECT_EQ(store.copyMatching(query("svc"), { .data = true }, results), SecretItemStore::kItemNotFound);
        // Storing must work straight after a loss, without reopening the store.
        EXPECT_EQ(store.add(password("svc", "device", "token")), SecretItemStore::kSuccess);
        EXPECT_EQ(store.copyMatching(query("svc", "device"), { .data = true }, results), SecretItemStore::kSuccess);

        auto kept = keptAside(caseFolder);
        ASSERT_EQ(kept.count("items"), 1u) << "nothing deleted";
        EXPECT_EQ(kept.find("items")->second, damaged);
        EXPECT_NE(readText(caseFolder / "items"), before);
    }
    // Read after the loop, so it gathers all cases: five losses must give exactly five reports.
    auto log = readText(vyra::SystemConsoleLog::logFilePath());
    size_t reports = 0;
    for (auto at = log.find("are lost"); at != std::string::npos; at = log.find("are lost", at + 1))
        ++reports;
    EXPECT_EQ(reports, std::size(cases)) << "once for each loss, never silently: " << log;
}

TEST_F(SecretItemStoreTest, ADamagedKeyThatSealedNothingIsReplacedWithoutALoss)
{
    // No store has written here yet, so the folder has to exist before the stream can create the
    // key file.
    std::filesystem::create_directories(folder());
    std::ofstream(folder() / "key") << "not a key";
    EXPECT_EQ(store().add(password("svc", "alice", "one")), SecretItemStore::kSuccess);
    EXPECT_EQ(secretOf(query("svc", "alice")), "one");
    EXPECT_EQ(keptAside(folder()).count("key"), 1u);
}

TEST_F(SecretItemStoreTest, TwoProcessesAddingAtOnceLoseNothingAndShareOneKey)
{
    // Neither finds a key: both make one at the same time, and one of them is used by both.
    auto first = addInChild(folder(), "first", 100);
    // Started before the first child is waited for, so that the two can overlap.
    auto second = addInChild(folder(), "second", 100);
    EXPECT_EQ(exitStatusOf(first), 0);
    EXPECT_EQ(exitStatusOf(second), 0);
    // Account names run from "first-0" to "second-99" without a clash, so a total below 200 means
    // one process overwrote the other's items. Items sealed under a key that was then replaced
    // would be set aside instead, which the next check rules out.
    EXPECT_EQ(itemCount(store()), 200u);
    EXPECT_TRUE(keptAside(folder()).empty());
}

TEST_F(SecretItemStoreTest, AWriterKilledMidWriteLeavesEveryItemItReportedAdded)
{
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    // The parent closes its write end right after the fork. If it stayed open, a child that died
    // early would leave the read below waiting forever instead of returning 0.
    auto writer = addInChild(folder(), "writer", -1, pipe[1]);
    ::close(pipe[1]);
    char added[20];
    size_t got = 0;
    // A read may return fewer bytes than asked for, so it repeats until 20 adds are confirmed.
    while (got < sizeof added) {
        auto n = ::read(pipe[0], added + got, sizeof added - got);
        ASSERT_GT(n, 0);
        got += size_t(n);
    }
    ::kill(writer, SIGKILL);
    // Confirms that the signal ended the writer and that it had not stopped by itself before.
    EXPECT_EQ(exitStatusOf(writer), 128 + SIGKILL);
    ::close(pipe[0]);

    // At least 20, not exactly: the writer goes on adding between the twentieth byte and the kill.
    EXPECT_GE(itemCount(store()), sizeof added);
    // A writer's sudden death must not keep others from writing.
    EXPECT_EQ(store().add(password("svc", "after", "after")), SecretItemStore::kSuccess);
    EXPECT_TRUE(keptAside(folder()).empty()) << "nothing was damaged";
}
