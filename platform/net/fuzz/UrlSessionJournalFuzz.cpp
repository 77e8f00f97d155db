// The journal of a background URL session, as a process that ended left it: a session made again with any journal
// delivers each outcome that waited once, before the end of those events, and starts again each transfer the
// journal holds as running, which ends once too; nothing else is delivered, nothing crashes, and a task the
// session makes next never takes the identifier of one the journal held. Transfers started again reach a local
// server whatever host they name, and only ever upload the input's own body file.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionJournal.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

using namespace vyra;

namespace {

constexpr const char* kIdentifier = "com.vyra.fuzz.uploads";
// Upload files are named relative to the root, the current folder while an input runs.
constexpr const char* kBodyFile = "body";
constexpr const char* kServiceHost = "feedback.vyra.local";

struct Recorder : UrlSessionDelegate {
    void urlSessionTaskDidCompleteWithError(
        UrlSession&, const UrlSessionTaskPtr& task, const std::optional<Error>&) override
    {
        std::lock_guard lock(mutex);
        VYRA_FUZZ_CHECK(task && task->isFinished());
        VYRA_FUZZ_CHECK(completed.insert(task->taskIdentifier()).second);
        if (finishedEvents == 0)
            beforeTheEnd.insert(task->taskIdentifier());
        changed.notify_all();
    }
    void urlSessionDidFinishEventsForBackgroundSession(UrlSession&) override
    {
        std::lock_guard lock(mutex);
        ++finishedEvents;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::set<uint64_t> completed;
    std::set<uint64_t> beforeTheEnd;
    int finishedEvents = 0;
};

// The run's world: a root, and one local server every host name reaches.
struct World {
    World()
    {
        (void)fuzz::writeFile(root.path() / kBodyFile, "body");
        server.on("POST", "/upload", [](const auto&) { return vyra::testing::HttpsTestServer::Reply(200, "", ""); });
        UrlSession::addResolveOverride("", "127.0.0.1", server.port());
    }
    vyra::testing::TaskEnvironment environment;
    vyra::testing::ScopedRoot root;
    vyra::testing::HttpsTestServer server { { kServiceHost } };
    // One delegate queue for the run: a queue of its own per session would end a thread after each input, racing
    // the leak check that follows it.
    TaskQueuePtr delegateQueue = TaskQueues::createSerial("UrlSessionJournalFuzz.delegate");
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* world = new World;
    // The root is the current folder while the input runs; libFuzzer reads its next inputs from where it started.
    struct InRoot {
        explicit InRoot(const std::filesystem::path& root)
            : previous(std::filesystem::current_path())
        {
            std::filesystem::current_path(root);
        }
        ~InRoot() { std::filesystem::current_path(previous); }
        std::filesystem::path previous;
    } inRoot(world->root.path());
    Data bytes(data, data + size);
    // What the session will take from the file, as its own decoder reads it.
    std::set<uint64_t> waited, running, held;
    if (auto parsed = PropertyListCodec::parse(bytes); parsed && parsed->isDictionary()) {
        for (const auto& task : UrlSessionJournal::fromValue(*parsed).tasks) {
            // A transfer started again uploads no file but the input's own.
            if (!task.second.completed && !task.second.file.empty() && task.second.file != kBodyFile)
                return 0;
            held.insert(task.first);
            (task.second.completed ? waited : running).insert(task.first);
        }
    }
    auto path = UrlSession::journalPath(kIdentifier);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!fuzz::writeFile(path, fuzz::bytesText(bytes)))
        return 0;
    {
        auto recorder = std::make_shared<Recorder>();
        auto session = UrlSession::sessionWithConfiguration(
            UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(kIdentifier), recorder,
            world->delegateQueue);
        world->environment.runUntilIdle();
        {
            // Transfers started again end on their own time; a local server answers or refuses them at once.
            std::unique_lock lock(recorder->mutex);
            bool ended = recorder->changed.wait_for(lock, std::chrono::seconds(20),
                [&] { return recorder->completed.size() >= waited.size() + running.size(); });
            VYRA_FUZZ_CHECK(ended);
        }
        world->environment.runUntilIdle();
        {
            std::lock_guard lock(recorder->mutex);
            VYRA_FUZZ_CHECK(recorder->completed.size() == waited.size() + running.size());
            for (auto identifier : recorder->completed)
                VYRA_FUZZ_CHECK(waited.count(identifier) || running.count(identifier));
            VYRA_FUZZ_CHECK(recorder->finishedEvents == (waited.empty() ? 0 : 1));
            for (auto identifier : waited)
                VYRA_FUZZ_CHECK(recorder->beforeTheEnd.count(identifier));
        }
        UrlRequest request(std::string("https://") + kServiceHost + "/upload");
        request.setHttpMethod("POST");
        auto next = session->uploadTaskWithRequestFromFile(request, kBodyFile);
        VYRA_FUZZ_CHECK(next);
        VYRA_FUZZ_CHECK(!held.count(next->taskIdentifier()));
        next->cancel();
        world->environment.runUntilIdle();
    }
    UrlSession::endBackgroundTransfersForTesting();
    world->server.clearRequests();
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Journals as the session's journal writes them: outcomes of finished uploads (an answer and a failure), and
    // transfers still running (an upload of a file whose header fields the secret item store keeps, and a data
    // task), in both forms.
    UrlSessionJournal journal;
    journal.next = 12;
    UrlSessionJournalEntry answered;
    answered.url = "https://feedback.vyra.local/upload";
    answered.method = "POST";
    answered.file = "/var/mobile/Library/Plexa/report.tar.gz";
    answered.completed = true;
    answered.sent = answered.expected = 4096;
    answered.status = 200;
    journal.tasks[3] = answered;
    UrlSessionJournalEntry failed;
    failed.url = "https://feedback.vyra.local/upload";
    failed.method = "POST";
    failed.completed = true;
    failed.expected = 100;
    failed.error = Error("vyra.UrlSession", -1009,
        Dictionary { { UrlSession::kFailingUrlKey, Value("https://feedback.vyra.local/upload") } });
    journal.tasks[9] = failed;
    UrlSessionJournalEntry uploading;
    uploading.url = "https://feedback.vyra.local/upload";
    uploading.method = "POST";
    uploading.file = kBodyFile;
    uploading.headersItem = UrlSessionJournal::headersItemName(kIdentifier, 10);
    uploading.expected = 4;
    journal.tasks[10] = uploading;
    UrlSessionJournalEntry loading;
    loading.url = "https://feedback.vyra.local/status";
    loading.method = "GET";
    journal.tasks[11] = loading;
    std::vector<std::string> result;
    for (auto format : { PropertyListCodec::Format::Binary, PropertyListCodec::Format::Xml }) {
        if (auto written = PropertyListCodec::serialize(journal.asValue(), format))
            result.push_back(fuzz::bytesText(*written));
    }
    return result;
}
