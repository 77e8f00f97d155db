/*
 * Exercises PrefsDomainStore against real property-list files under a ScopedRoot, which is set up
 * before the first store is asked for. Results are checked from two sides: through the store's
 * getters, and by decoding the file directly, because a store may answer from memory while the
 * file says something else. Forked children play the part of other processes, through runInChild()
 * where the parent can simply wait, and by hand where parent and child must run at the same time.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/testing/FileIdentity.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vyra;
using vyra::testing::identityOf;

namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process and waits for it; true when it exited with 0.
template <typename Body> bool runInChild(Body body)
{
    // The child leaves through _exit, which runs no destructors or exit handlers, so it cannot
    // clean up the parent's root or carry on with the test run. Just the exit status comes back:
    // changes the body makes in memory, and expectations that fail there, stay in the child.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so WIFEXITED is tested first and such an end
    // counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A missing file, an unreadable one and an empty domain all come back as an empty dictionary.
// Tests that must tell these apart also ask fs::exists or PropertyListCodec::readFile.
Dictionary fileContents(const fs::path& path)
{
    auto value = PropertyListCodec::readFile(path);
    return value.ok() ? value->dictionary() : Dictionary {};
}

}

TEST(PrefsDomainStore, EveryTypedReadRoundTrips)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.types");
    ASSERT_TRUE(store->valid());
    EXPECT_EQ(store->filePath(), root.path() / "var/user/Library/Preferences/com.quelm.test.types.plist");

    // The values 0 and 255 would expose a path that treats the bytes as text or stops at a NUL.
    Data bytes { 0, 1, 2, 255 };
    Array list { "a", 2, true };
    Dictionary map { { "x", 1.5 } };
    ASSERT_TRUE(store->setBoolForKey(true, "bool").ok());
    ASSERT_TRUE(store->setIntegerForKey(-42, "integer").ok());
    ASSERT_TRUE(store->setDoubleForKey(2.25, "double").ok());
    ASSERT_TRUE(store->setObjectForKey("text", "string").ok());
    ASSERT_TRUE(store->setObjectForKey(bytes, "data").ok());
    ASSERT_TRUE(store->setObjectForKey(list, "array").ok());
    ASSERT_TRUE(store->setObjectForKey(map, "dictionary").ok());
    ASSERT_TRUE(store->setObjectForKey(Date { 1000 }, "date").ok());

    // Taking the store as a parameter lets the same expectations run on the store that wrote the
    // values and on one that has to load them.
    auto check = [&](const PrefsDomainStore& s) {
        EXPECT_TRUE(s.boolForKey("bool"));
        EXPECT_EQ(s.integerForKey("integer"), -42);
        EXPECT_EQ(s.doubleForKey("double"), 2.25);
        EXPECT_EQ(s.stringForKey("string"), "text");
        EXPECT_EQ(s.dataForKey("data"), bytes);
        EXPECT_EQ(s.arrayForKey("array"), list);
        EXPECT_EQ(s.dictionaryForKey("dictionary"), map);
        EXPECT_EQ(s.objectForKey("date"), Value(Date { 1000 }));
        // The type has to survive as well as the value: a boolean stored as the number 1 would
        // still pass the boolForKey check above.
        EXPECT_TRUE(s.objectForKey("bool").isBool());
    };
    check(*store);

    // A second store object over the same file (as a new process would have) reads the same.
    PrefsDomainStore fresh("com.quelm.test.types", store->filePath(), true);
    check(fresh);
    // One entry for each of the eight setter calls, so nothing extra was written beside them.
    EXPECT_EQ(fileContents(store->filePath()).size(), 8u);
}

TEST(PrefsDomainStore, MissingKeysAndExistsForms)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.exists");
    ASSERT_TRUE(store->setObjectForKey("YES", "yesText").ok());
    ASSERT_TRUE(store->setObjectForKey("12", "numberText").ok());
    ASSERT_TRUE(store->setObjectForKey(Array {}, "list").ok());
    ASSERT_TRUE(store->setBoolForKey(false, "off").ok());

    // The bool and integer answers are listed separately because they can differ in value while
    // agreeing that the key exists.
    struct Case {
        const char* key;
        bool boolExists;
        bool boolValue;
        bool integerExists;
        int64_t integerValue;
    };
    // Text converts where it can: "YES" reads as true and 1, "12" as true and 12. An array
    // converts to neither, so it answers like a missing key. The "off" row is false yet exists,
    // which the flag alone can tell apart from absence.
    const Case cases[] = {
        { "missing", false, false, false, 0 },
        { "yesText", true, true, true, 1 },
        { "numberText", true, true, true, 12 },
        { "list", false, false, false, 0 },
        { "off", true, false, true, 0 },
    };
    for (auto& c : cases) {
        // The flag starts as the opposite of what is expected, so a getter that never writes to it
        // fails. For "missing" it starts true and has to come back false.
        bool exists = !c.boolExists;
        EXPECT_EQ(store->boolForKey(c.key, &exists), c.boolValue) << c.key;
        EXPECT_EQ(exists, c.boolExists) << c.key;
        exists = !c.integerExists;
        EXPECT_EQ(store->integerForKey(c.key, &exists), c.integerValue) << c.key;
        EXPECT_EQ(exists, c.integerExists) << c.key;
    }
    bool exists = true;
    EXPECT_EQ(store->doubleForKey("missing", &exists), 0);
    EXPECT_FALSE(exists);
    EXPECT_TRUE(store->objectForKey("missing").isNull());
    // The string and array getters do not convert between the two types: a value of the other type
    // reads as nullopt, though the key is present.
    EXPECT_EQ(store->stringForKey("list"), std::nullopt);
    EXPECT_EQ(store->arrayForKey("yesText"), std::nullopt);
    EXPECT_FALSE(store->hasValueForKey("missing"));

    ASSERT_TRUE(store->removeObjectForKey("off").ok());
    EXPECT_FALSE(store->hasValueForKey("off"));
    // Read from the file, since the store's own answer could come from memory alone.
    EXPECT_FALSE(fileContents(store->filePath()).contains("off"));
}

TEST(PrefsDomainStore, RegisteredDefaultsAnswerUntilAValueIsSet)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.Bridge");
    // Neither key has been set at this point, so the reads that follow can be answered by the
    // registered values alone.
    store->registerDefaults(
        Dictionary { { "kPreferenceTimeoutLimitKey", 480 }, { "kPreferencePositionKey", "bridge:" } });
    EXPECT_EQ(store->doubleForKey("kPreferenceTimeoutLimitKey"), 480);
    EXPECT_EQ(store->stringForKey("kPreferencePositionKey"), "bridge:");
    bool exists = false;
    // A registered default counts as existing, so the flag does not show whether a value was
    // really set.
    EXPECT_EQ(store->integerForKey("kPreferenceTimeoutLimitKey", &exists), 480);
    EXPECT_TRUE(exists);

    // A set value hides the registered one, and removing it uncovers the default again instead of
    // leaving the key missing.
    ASSERT_TRUE(store->setObjectForKey("", "kPreferencePositionKey").ok());
    EXPECT_EQ(store->stringForKey("kPreferencePositionKey"), "");
    ASSERT_TRUE(store->removeObjectForKey("kPreferencePositionKey").ok());
    EXPECT_EQ(store->stringForKey("kPreferencePositionKey"), "bridge:");

    // Defaults stay in memory: the file holds only what was set.
    EXPECT_TRUE(fileContents(store->filePath()).empty());
    // The two views differ by exactly the defaults: persistentDomain() counts 0 set keys, while
    // dictionaryRepresentation() merges in the 2 registered ones.
    EXPECT_EQ(store->persistentDomain().size(), 0u);
    EXPECT_EQ(store->dictionaryRepresentation().size(), 2u);
    // The same domain is the same store in this process.
    EXPECT_EQ(PrefsDomainStore::forDomain("com.quelm.Bridge"), store);
}

TEST(PrefsDomainStore, StandardStoreIsTheApplicationDomain)
{
    vyra::testing::ScopedRoot root;
    // The application domain is set through a static call and is not tied to this test's root, so
    // it is set again at the end to keep this name from reaching later tests.
    PrefsDomainStore::setApplicationDomain("com.quelm.feedback");
    auto store = PrefsDomainStore::standard();
    EXPECT_EQ(store->domain(), "com.quelm.feedback");
    // Pointer equality, not just an equal name: values and defaults set through either route are
    // seen through the other.
    EXPECT_EQ(store, PrefsDomainStore::forDomain("com.quelm.feedback"));
    PrefsDomainStore::setApplicationDomain("");
}

TEST(PrefsDomainStore, UsersAndHostsHaveTheirOwnFiles)
{
    vyra::testing::ScopedRoot root;
    // Just the computed paths are compared here; no values are written. The current-host form adds
    // a ByHost folder below the user's preferences.
    auto byHost = PrefsDomainStore::forDomain("com.quelm.CrashLog", "user", PrefsDomainStore::Host::Current);
    EXPECT_EQ(byHost->filePath(), root.path() / "var/user/Library/Preferences/ByHost/com.quelm.CrashLog.plist");
    // "user" is the phone's user: the same file as the default.
    EXPECT_EQ(PrefsDomainStore::forDomain("com.quelm.CrashLog", "user")->filePath(),
        PrefsDomainStore::forDomain("com.quelm.CrashLog")->filePath());
    // Another user's name takes the place of "user" in the path, while kAnyUser drops the user's
    // folder altogether.
    auto otherUser = PrefsDomainStore::forDomain("com.quelm.CrashLog", "guest");
    EXPECT_EQ(otherUser->filePath(), root.path() / "var/guest/Library/Preferences/com.quelm.CrashLog.plist");
    auto anyUser = PrefsDomainStore::forDomain("com.quelm.da", PrefsDomainStore::kAnyUser);
    EXPECT_EQ(anyUser->filePath(), root.path() / "Library/Preferences/com.quelm.da.plist");
    // The global domain has a fixed file name of its own instead of one built from the domain
    // constant.
    auto global = PrefsDomainStore::forDomain(PrefsDomainStore::kGlobalDomain);
    EXPECT_EQ(global->filePath(), root.path() / "var/user/Library/Preferences/.GlobalPreferences.plist");
    // A given directory is used as it stands, with no Library/Preferences added below it.
    auto container = PrefsDomainStore::forDomainInDirectory("com.quelm.teshmail", root.path() / "Containers/Mail");
    EXPECT_EQ(container->filePath(), root.path() / "Containers/Mail/com.quelm.teshmail.plist");
}

TEST(PrefsDomainStore, PersistentDomainReadAndReplacedWhole)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.companionappd");
    // Reading a domain that has no file yet gives an empty dictionary.
    EXPECT_TRUE(store->persistentDomain().empty());
    ASSERT_TRUE(store->setObjectForKey(1, "old").ok());
    // This is a copy, so erasing and adding keys leaves the store untouched until
    // setPersistentDomain() hands the whole dictionary back.
    Dictionary domain = store->persistentDomain();
    domain.erase("old");
    domain["ZVAlwaysInstallKey"] = true;
    ASSERT_TRUE(store->setPersistentDomain(domain).ok());
    // A replacement is not a merge: "old" disappears from the file just because the new dictionary
    // lacks it.
    EXPECT_EQ(fileContents(store->filePath()), domain);
    EXPECT_EQ(store->allKeys(), (std::vector<std::string> { "ZVAlwaysInstallKey" }));
    ASSERT_TRUE(store->removePersistentDomain().ok());
    // Removing the domain deletes the file, where storing an empty dictionary would leave one
    // behind.
    EXPECT_FALSE(fs::exists(store->filePath()));
    EXPECT_TRUE(store->persistentDomain().empty());
}

TEST(PrefsDomainStore, AnotherProcessWriteShowsAfterSynchronize)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.shared");
    ASSERT_TRUE(store->setObjectForKey("mine", "local").ok());
    ASSERT_TRUE(store->setObjectForKey("before", "theirs").ok());

    // The child starts from a copy of this process's store, as a second process that read the domain earlier.
    bool childOk = runInChild([&] {
        // The fork copied the parent's memory, so what the child writes reaches the parent through
        // the file alone.
        auto child = PrefsDomainStore::forDomain("com.quelm.test.shared");
        return child->setObjectForKey("after", "theirs").ok() && child->setObjectForKey(7, "added").ok();
    });
    ASSERT_TRUE(childOk);

    // Not seen until synchronize...
    EXPECT_EQ(store->stringForKey("theirs"), "before");
    EXPECT_FALSE(store->hasValueForKey("added"));
    // ...a change made here meanwhile keeps its value and merges with theirs...
    ASSERT_TRUE(store->setObjectForKey("changed", "local").ok());
    // Had the write above saved the parent's whole remembered dictionary, "theirs" would be back
    // at "before" and "added" would be gone. Passing needs each process to write just the keys it
    // changed.
    ASSERT_TRUE(store->synchronize().ok());
    EXPECT_EQ(store->stringForKey("theirs"), "after");
    EXPECT_EQ(store->integerForKey("added"), 7);
    EXPECT_EQ(store->stringForKey("local"), "changed");
    // ...and the file holds both processes' keys.
    auto onDisk = fileContents(store->filePath());
    EXPECT_EQ(onDisk["theirs"], Value("after"));
    EXPECT_EQ(onDisk["added"], Value(7));
    EXPECT_EQ(onDisk["local"], Value("changed"));
}

TEST(PrefsDomainStore, StaleTemporaryFileLeavesTheOldValue)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.crash");
    ASSERT_TRUE(store->setObjectForKey("old", "key").ok());
    // What a writer that died before its rename leaves behind: a half-written temporary beside the file.
    fs::path stale = store->filePath();
    // The += operator joins text without a separator, so the temporary is a sibling of the file;
    // /= would have made it a child path.
    stale += ".tmp.999999999.0";
    // The text breaks off inside a key, so a reader that picked up this file instead of the real
    // one could not parse it.
    ASSERT_TRUE(
        FileUtilities::writeFileAtomically(stale, std::string_view("<?xml version=\"1.0\"?><plist><dict><key>key"))
            .ok());

    // Built directly instead of through forDomain(), which would hand back the store that already
    // knows the value; this one has to read the file.
    PrefsDomainStore reader("com.quelm.test.crash", store->filePath(), true);
    EXPECT_EQ(reader.stringForKey("key"), "old");
    // The next write tidies it away.
    ASSERT_TRUE(reader.setObjectForKey("new", "key").ok());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(fileContents(store->filePath())["key"], Value("new"));
}

TEST(PrefsDomainStore, WriterKilledMidWriteLeavesAWholeFile)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.killed");
    // Each blob is 1 << 20 = 1048576 bytes, which stretches the write so that the kill has a good
    // chance of landing inside one. Equal sizes with different fill bytes mean a mixture shows in
    // the content, not in the length.
    const Data big(1 << 20, 0xAB);
    const Data other(1 << 20, 0xCD);
    ASSERT_TRUE(store->setObjectForKey(big, "blob").ok());

    // The pipe tells the parent that the child has begun writing. A kill sent straight after the
    // fork could arrive before there was any write to interrupt.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        auto child = PrefsDomainStore::forDomain("com.quelm.test.killed");
        bool first = true;
        // Even rounds write other and odd rounds big. The first round therefore differs from the
        // stored big, and each later one differs from the round before, which matters because a
        // write of equal values leaves the file alone. The loop has no end of its own; the signal
        // stops it.
        for (int i = 0;; ++i) {
            (void)child->setObjectForKey(i % 2 ? big : other, "blob");
            // One byte is sent, after the first complete write, so the parent knows the child is
            // in its stride.
            if (first) {
                char byte = 1;
                (void)!::write(ready[1], &byte, 1);
                first = false;
            }
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // This blocks until the child reports. The parent closed its own write end first, so a child
    // that died early gives end of file and a failed assertion instead of a hang.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);

    // readFile() is used here because fileContents() would turn a damaged file into an empty
    // dictionary and hide the parse error.
    auto onDisk = PropertyListCodec::readFile(store->filePath());
    ASSERT_TRUE(onDisk.ok()) << onDisk.error();
    auto blob = (*onDisk)["blob"].data();
    // Timing decides which blob was last finished, so either is accepted, but it must be whole.
    EXPECT_TRUE(blob == big || blob == other);
    ASSERT_TRUE(store->synchronize().ok());
    EXPECT_EQ(store->dataForKey("blob")->size(), big.size());
}

TEST(PrefsDomainStore, HostileDomainNamesAreRefused)
{
    vyra::testing::ScopedRoot root;
    // The length argument keeps the NUL inside the name; without it the string would end at "x"
    // and be an acceptable domain. The last entry is refused for its length alone.
    const std::string cases[]
        = { "", "/", "a/b", "..", "../../etc/passwd", "a..b", std::string("x\0y", 3), std::string(300, 'd') };
    for (auto& name : cases) {
        EXPECT_FALSE(PrefsDomainStore::validateDomainName(name).ok()) << name;
        // A refused name still gives a store object, not a null pointer. Callers find out through
        // valid() or through the error of the first write.
        auto store = PrefsDomainStore::forDomain(name);
        EXPECT_FALSE(store->valid()) << name;
        auto status = store->setObjectForKey(1, "key");
        // This has to stop the test on success, since the next line reads the error that a
        // successful status does not have.
        ASSERT_FALSE(status.ok()) << name;
        EXPECT_TRUE(status.error().is(PrefsDomainStore::kErrorDomain, PrefsDomainStore::kErrorBadName)) << name;
        EXPECT_FALSE(store->synchronize().ok()) << name;
        EXPECT_FALSE(store->setPersistentDomain({ { "k", 1 } }).ok()) << name;
        EXPECT_FALSE(store->removePersistentDomain().ok()) << name;
        // Reads report no error for a bad name; they answer as if the key were missing.
        EXPECT_TRUE(store->objectForKey("key").isNull()) << name;
    }
    // The user name becomes a folder in the path, so it is checked too: a good domain does not
    // make up for a bad user.
    auto badUser = PrefsDomainStore::forDomain("com.quelm.ok", "../../etc");
    EXPECT_FALSE(badUser->valid());
    EXPECT_FALSE(badUser->setObjectForKey(1, "key").ok());
    // Nothing was written anywhere.
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(PrefsDomainStore, ValuesWithNullsAreRefusedWithoutLosingOthers)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.nulls");
    ASSERT_TRUE(store->setObjectForKey(1, "good").ok());
    // Property lists have no null type, so an array with a null inside cannot be written even
    // though its other element could.
    EXPECT_FALSE(store->setObjectForKey(Array { Value(), 1 }, "bad").ok());
    EXPECT_FALSE(store->hasValueForKey("bad"));
    // If the refused array had stayed pending in the store, this later write would meet it again
    // and fail.
    ASSERT_TRUE(store->setObjectForKey(2, "also").ok());
    // The two entries are "good" and "also", so the value stored before the refusal survived it.
    EXPECT_EQ(fileContents(store->filePath()).size(), 2u);
}

TEST(PrefsDomainStore, CorruptFileReadsEmptyAndIsReported)
{
    vyra::testing::ScopedRoot root;
    fs::path path = ContainerPaths::preferencesDirectory() / "com.quelm.test.corrupt.plist";
    // The bad file is in place before the store is created, so the store's first load already
    // meets it.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(path, std::string_view("garbage")).ok());
    auto store = PrefsDomainStore::forDomain("com.quelm.test.corrupt");
    EXPECT_TRUE(store->objectForKey("anything").isNull());
    // The read above hides the problem behind a null; synchronize() is the call that reports it.
    EXPECT_FALSE(store->synchronize().ok());
    // A write replaces the unreadable file with a proper one, after which synchronize() succeeds.
    ASSERT_TRUE(store->setObjectForKey(true, "fresh").ok());
    EXPECT_TRUE(store->synchronize().ok());
    EXPECT_TRUE(store->boolForKey("fresh"));
}

TEST(PrefsDomainStore, ConcurrentWritersLoseNothing)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.threads");
    // The child is forked before the threads start, so it inherits no lock held by one of them.
    pid_t pid = ::fork();
    if (pid == 0) {
        auto child = PrefsDomainStore::forDomain("com.quelm.test.threads");
        // The child's keys start with "child_" and the threads' with "k" and their number, so no
        // two writers share a key and an overwritten one shows up as a missing entry.
        for (int i = 0; i < 10; ++i) {
            if (!child->setObjectForKey(i, "child_" + std::to_string(i)).ok())
                ::_exit(1);
        }
        ::_exit(0);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads are running; a
        // reference could give two threads the same key names.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(store->setObjectForKey(i, "k" + std::to_string(t) + "_" + std::to_string(i)).ok());
        });
    }
    for (auto& thread : threads)
        thread.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Picks up the child's keys, which this process may not have read yet.
    ASSERT_TRUE(store->synchronize().ok());
    // 4 threads with 10 keys each, plus 10 from the child, make 50. A write that replaced the file
    // from an outdated view would leave fewer.
    EXPECT_EQ(store->persistentDomain().size(), 50u);
}

TEST(PrefsDomainStore, AWriteOfEqualValuesLeavesTheFileAlone)
{
    // One value of each of several types, with a nested one, so that equality is tested both
    // across types and below the top level.
    const Dictionary initial { { "flag", true }, { "count", 1 }, { "name", "a" }, { "ratio", 1.5 },
        { "list", Array { 1, "x", Dictionary { { "deep", false } } } } };
    struct Case {
        const char* name;
        std::function<Status(PrefsDomainStore&)> write;
        bool rewritten;
        Dictionary expected;
    };
    // Builds an expected dictionary from initial, applying changes first and removals after:
    // with({ { "count", 2 } }) is initial with count at 2, and with({}, { "name" }) is initial
    // without name.
    auto with = [&](std::initializer_list<std::pair<const std::string, Value>> changes,
                    std::initializer_list<std::string> removed = {}) {
        Dictionary values = initial;
        for (auto& [key, value] : changes)
            values.insert_or_assign(key, value);
        for (auto& key : removed)
            values.erase(key);
        return values;
    };
    // The cases that change nothing come first, then those that do. Type is part of equality: 1,
    // true and 1.0 would compare equal as plain C++ numbers, yet storing one over another has to
    // rewrite the file.
    const Case cases[] = {
        { "the same bool", [](auto& s) { return s.setBoolForKey(true, "flag"); }, false, initial },
        { "the same integer", [](auto& s) { return s.setIntegerForKey(1, "count"); }, false, initial },
        { "the same nested array",
            [](auto& s) {
                return s.setObjectForKey(Array { 1, "x", Dictionary { { "deep", false } } }, "list");
            },
            false, initial },
        { "several keys, all equal",
            [](auto& s) {
                return s.setObjectsForKeys({ { "name", "a" }, { "ratio", 1.5 } });
            },
            false, initial },
        { "removing a key that is not there", [](auto& s) { return s.removeObjectForKey("absent"); }, false, initial },
        { "the same whole domain", [&](auto& s) { return s.setPersistentDomain(initial); }, false, initial },
        { "integer 1 over bool true", [](auto& s) { return s.setIntegerForKey(1, "flag"); }, true,
            with({ { "flag", 1 } }) },
        { "bool true over integer 1", [](auto& s) { return s.setBoolForKey(true, "count"); }, true,
            with({ { "count", true } }) },
        { "real 1.0 over integer 1", [](auto& s) { return s.setDoubleForKey(1.0, "count"); }, true,
            with({ { "count", 1.0 } }) },
        { "a change deep in an array",
            [](auto& s) {
                return s.setObjectForKey(Array { 1, "x", Dictionary { { "deep", true } } }, "list");
            },
            true, with({ { "list", Array { 1, "x", Dictionary { { "deep", true } } } } }) },
        { "one equal key beside one changed",
            [](auto& s) {
                return s.setObjectsForKeys({ { "name", "a" }, { "count", 2 } });
            },
            true, with({ { "count", 2 } }) },
        { "removing a key that is there", [](auto& s) { return s.removeObjectForKey("name"); }, true,
            with({}, { "name" }) },
        { "the whole domain less one key", [&](auto& s) { return s.setPersistentDomain(with({}, { "ratio" })); }, true,
            with({}, { "ratio" }) },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so it starts from initial and not from what the case before it
        // left.
        vyra::testing::ScopedRoot root;
        auto store = PrefsDomainStore::forDomain("com.quelm.test.unchanged");
        ASSERT_TRUE(store->setPersistentDomain(initial).ok());
        // Taken after the setup write and before the one under test, so any difference comes from
        // that write alone.
        auto before = identityOf(store->filePath());
        // A real file has a nonzero inode, which makes sure the comparison below starts from a
        // file that exists.
        ASSERT_NE(before.inode, 0u);

        ASSERT_TRUE(c.write(*store).ok());
        // A rewrite puts a new file in place by renaming, so the identity changes even when the
        // size stays the same.
        EXPECT_EQ(identityOf(store->filePath()) != before, c.rewritten);
        EXPECT_EQ(fileContents(store->filePath()), c.expected);
        EXPECT_EQ(store->persistentDomain(), c.expected);
        // Nothing left half-written or pending beside the file.
        for (auto& entry : fs::directory_iterator(store->filePath().parent_path()))
            EXPECT_EQ(entry.path(), store->filePath());
        // Checked once more after synchronizing, since a change left pending or a dropped one
        // would show here and not before.
        ASSERT_TRUE(store->synchronize().ok());
        EXPECT_EQ(store->persistentDomain(), c.expected);
    }
}

TEST(PrefsDomainStore, EqualityIsJudgedAgainstTheFileNotTheLastValueSeen)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.unchanged.shared");
    ASSERT_TRUE(store->setObjectForKey("mine", "key").ok());
    // Another process changed the key since this one last read it.
    ASSERT_TRUE(runInChild([] {
        return PrefsDomainStore::forDomain("com.quelm.test.unchanged.shared")->setObjectForKey("theirs", "key").ok();
    }));
    // The store still remembers "mine" while the file now holds "theirs".
    EXPECT_EQ(store->stringForKey("key"), "mine");
    auto before = identityOf(store->filePath());
    // The value equals the one in memory but not the one on disk. Skipping the write on the
    // strength of memory would leave "theirs" in the file and lose this call's value.
    ASSERT_TRUE(store->setObjectForKey("mine", "key").ok());
    EXPECT_NE(identityOf(store->filePath()), before);
    EXPECT_EQ(fileContents(store->filePath())["key"], Value("mine"));
}

TEST(PrefsDomainStore, AFirstWriteCreatesTheFileEvenWhenItSetsNothing)
{
    vyra::testing::ScopedRoot root;
    auto store = PrefsDomainStore::forDomain("com.quelm.test.unchanged.first");
    // The same removal leaves an existing file alone in the test of equal values; here there is no
    // file yet, so it creates one.
    ASSERT_TRUE(store->removeObjectForKey("absent").ok());
    EXPECT_TRUE(fs::exists(store->filePath()));
    // The existence check above is needed too, because fileContents() is also empty for a missing
    // file.
    EXPECT_TRUE(fileContents(store->filePath()).empty());
    // An unreadable file is replaced even by values it might have held.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(store->filePath(), std::string_view("garbage")).ok());
    ASSERT_TRUE(store->removeObjectForKey("absent").ok());
    // Asks whether the file parses, since an empty dictionary from fileContents() would not tell a
    // repaired file from a broken one.
    EXPECT_TRUE(PropertyListCodec::readFile(store->filePath()).ok());
}

TEST(PrefsDomainStore, ADomainGivenAsAFilePath)
{
    vyra::testing::ScopedRoot root;
    // A name that starts with a slash is taken as the path of the file without its extension,
    // where a relative "a/b" is refused. It is a device path, so it resolves below the root and
    // gains ".plist".
    auto store = PrefsDomainStore::forDomain(
        "/var/containers/Data/Application/com.quelm.teshbrivel/Library/Preferences/com.quelm.teshbrivel");
    ASSERT_TRUE(store->valid());
    EXPECT_EQ(store->filePath(),
        vyra::ContainerPaths::resolve(
            "/var/containers/Data/Application/com.quelm.teshbrivel/Library/Preferences/com.quelm.teshbrivel.plist"));
    ASSERT_TRUE(store->setBoolForKey(true, "PrivateBrowsing").ok());
    EXPECT_TRUE(std::filesystem::exists(store->filePath()));
    // Sharing the last part of the path is not enough to share a store; the location counts.
    EXPECT_NE(store, PrefsDomainStore::forDomain("com.quelm.teshbrivel")) << "not the user's domain of that name";
    // The path form is checked as well: it may not end in "..", and it must name a file after the
    // last slash.
    EXPECT_FALSE(PrefsDomainStore::forDomain("/var/containers/..")->valid());
    EXPECT_FALSE(PrefsDomainStore::forDomain("/var/containers/")->valid());
}
