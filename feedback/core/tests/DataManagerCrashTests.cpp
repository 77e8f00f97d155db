#include "feedback/core/model/PLXManagedFeedbackObject.h"
#include "feedback/core/store/PLXData.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using vyra::Value;

namespace {

constexpr int64_t kSavedBatch = 400;
constexpr int64_t kSavedBatches = 2;
// Large enough that its save writes well past the file-size limit the child sets itself.
constexpr int64_t kKilledBatch = 4000;

std::string nameOf(int64_t id)
{
    return "build-" + std::to_string(id);
}

void useTheFeedbackApp()
{
    vyra::ResourceBundle::setMainBundle(vyra::ResourceBundle::bundleWithHostPath(PLEXA_RESOURCE_DIR));
    vyra::PrefsDomainStore::setApplicationDomain("com.quelm.ondrel.Plexa");
}

vyra::Array builds(int64_t first, int64_t count)
{
    vyra::Array list;
    for (int64_t id = first; id < first + count; ++id)
        list.push_back(Value(vyra::Dictionary { { "id", Value(id) }, { "build_number", Value(nameOf(id)) } }));
    return list;
}

uintmax_t largestStoreFile()
{
    uintmax_t largest = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PLXData::storePath().parent_path()))
        if (entry.is_regular_file())
            largest = std::max(largest, entry.file_size());
    return largest;
}

void tell(int fd, char what)
{
    if (write(fd, &what, 1) != 1)
        _exit(4);
}

// The child: saves kSavedBatches batches (telling 's' after each), then limits the size of the files it may write
// to a page past the store's and saves a large batch (telling 'w' just before): the kernel kills it with SIGXFSZ
// as that save's transaction outgrows the store file. Never returns.
[[noreturn]] void saveUntilKilled(int fd)
{
    vyra::testing::TaskEnvironment environment;
    useTheFeedbackApp();
    auto data = PLXData::sharedInstance();
    auto context = data->privateQueueContext();
    bool failed = false;
    auto importAndSave = [&](int64_t first, int64_t count, char before) {
        context->performAndWait([&] {
            auto imported
                = PLXManagedFeedbackObject::importFromJSONArrayIntoContext("Build", builds(first, count), *context);
            failed = failed || !imported || imported->size() != static_cast<size_t>(count);
            if (before)
                tell(fd, before);
            failed = failed || !context->save().ok();
        });
    };
    for (int64_t batch = 0; batch < kSavedBatches; ++batch) {
        importAndSave(1 + batch * kSavedBatch, kSavedBatch, 0);
        if (failed)
            _exit(2);
        environment.runUntilIdle();
        tell(fd, 's');
    }
    signal(SIGXFSZ, SIG_DFL);
    rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    rlim_t limit = largestStoreFile() + 4096;
    rlimit fileSize { limit, limit };
    setrlimit(RLIMIT_FSIZE, &fileSize);
    importAndSave(1 + kSavedBatches * kSavedBatch, kKilledBatch, 'w');
    // The save survived the limit: the test cannot show what it means to.
    _exit(3);
}

}

TEST(DataManagerCrashTest, AChildKilledMidSaveLeavesEveryEarlierSavedObject)
{
    vyra::testing::ScopedRoot root;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        saveUntilKilled(fds[1]);
    }
    close(fds[1]);
    std::string told;
    char c = 0;
    while (read(fds[0], &c, 1) == 1)
        told += c;
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(told, std::string(kSavedBatches, 's') + "w");
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    vyra::testing::TaskEnvironment environment;
    useTheFeedbackApp();
    PLXData::resetSharedInstance();
    auto data = PLXData::sharedInstance();
    ASSERT_TRUE(data->persistentStoreCoordinator());
    std::map<int64_t, Value> names;
    auto context = data->privateQueueContext();
    context->performAndWait([&] {
        vyra::FetchRequest request;
        request.entity = "Build";
        auto found = context->executeFetchRequest(request);
        ASSERT_TRUE(found) << found.error().description();
        for (const auto& build : *found)
            names[build->valueForKey("remoteID").toInteger()] = build->valueForKey("name");
    });
    // Every object of the two saves, none of the one that died.
    ASSERT_EQ(names.size(), static_cast<size_t>(kSavedBatches * kSavedBatch));
    for (int64_t id = 1; id <= kSavedBatches * kSavedBatch; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(names.count(id));
        EXPECT_EQ(names[id], Value(nameOf(id)));
    }
    // And the store takes new saves again.
    context->performAndWait([&] {
        auto imported = PLXManagedFeedbackObject::importFromJSONArrayIntoContext("Build", builds(1, 1), *context);
        ASSERT_TRUE(imported);
        EXPECT_TRUE(context->save().ok());
    });
    PLXData::resetSharedInstance();
}
