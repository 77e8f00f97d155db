// The journal of a background URL session, as a process that ended left it: a session made again with any journal
// delivers each outcome that waited once, then the end of those events, without a crash; and a task it makes next
// never takes the identifier of one the journal held. Journals that hold a transfer as still running are left
// out: the session would start it again over the network.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <mutex>
#include <set>

using namespace vyra;

namespace {

constexpr const char* kIdentifier = "com.vyra.fuzz.uploads";

struct Recorder : UrlSessionDelegate {
    void urlSessionTaskDidCompleteWithError(
        UrlSession&, const UrlSessionTaskPtr& task, const std::optional<Error>&) override
    {
        std::lock_guard lock(mutex);
        VYRA_FUZZ_CHECK(task && task->isFinished());
        VYRA_FUZZ_CHECK(completed.insert(task->taskIdentifier()).second);
        // An outcome that waited comes before the end of those events.
        if (finishedEvents == 0)
            ++beforeTheEnd;
    }
    void urlSessionDidFinishEventsForBackgroundSession(UrlSession&) override
    {
        std::lock_guard lock(mutex);
        ++finishedEvents;
    }
    std::mutex mutex;
    std::set<uint64_t> completed;
    size_t beforeTheEnd = 0;
    int finishedEvents = 0;
};

bool holdsARunningTransfer(const Data& bytes)
{
    auto parsed = PropertyListCodec::parse(bytes);
    if (!parsed || !parsed->isDictionary() || !(*parsed)["tasks"].isDictionary())
        return false;
    for (const auto& [key, item] : (*parsed)["tasks"].dictionary()) {
        if (item.isDictionary() && !item["completed"].toBool())
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto* environment = new vyra::testing::TaskEnvironment;
    static auto* root = new vyra::testing::ScopedRoot;
    (void)root;
    Data bytes(data, data + size);
    if (holdsARunningTransfer(bytes))
        return 0;
    auto path = UrlSession::journalPath(kIdentifier);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    if (!fuzz::writeFile(path, fuzz::bytesText(bytes)))
        return 0;
    auto file = path.parent_path() / "body";
    (void)fuzz::writeFile(file, "body");
    {
        auto recorder = std::make_shared<Recorder>();
        // One delegate queue for the run: a queue of its own per session would end a thread after each input,
        // racing the leak check that follows it.
        static auto* delegateQueue = new TaskQueuePtr(TaskQueues::createSerial("UrlSessionJournalFuzz.delegate"));
        auto session = UrlSession::sessionWithConfiguration(
            UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(kIdentifier), recorder,
            *delegateQueue);
        environment->runUntilIdle();
        {
            std::lock_guard lock(recorder->mutex);
            VYRA_FUZZ_CHECK(recorder->finishedEvents == (recorder->completed.empty() ? 0 : 1));
            VYRA_FUZZ_CHECK(recorder->beforeTheEnd == recorder->completed.size());
        }
        UrlRequest request("https://feedback.vyra.local/upload");
        request.setHttpMethod("POST");
        auto next = session->uploadTaskWithRequestFromFile(request, file);
        VYRA_FUZZ_CHECK(next);
        {
            std::lock_guard lock(recorder->mutex);
            VYRA_FUZZ_CHECK(!recorder->completed.count(next->taskIdentifier()));
        }
        next->cancel();
        environment->runUntilIdle();
    }
    UrlSession::endBackgroundTransfersForTesting();
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Journals as the session writes them: outcomes of finished uploads, an answer and a failure, in both forms.
    Dictionary tasks {
        { "3",
            Value(Dictionary { { "url", Value("https://feedback.vyra.local/upload") }, { "method", Value("POST") },
                { "headers", Value(Array { Value(Array { Value("Form_Response_ID"), Value("7") }) }) },
                { "file", Value("/var/mobile/Library/Plexa/report.tar.gz") }, { "completed", Value(true) },
                { "sent", Value(int64_t(4096)) }, { "expected", Value(int64_t(4096)) },
                { "status", Value(int64_t(200)) } }) },
        { "9",
            Value(Dictionary { { "url", Value("https://feedback.vyra.local/upload") }, { "method", Value("POST") },
                { "headers", Value(Array {}) }, { "file", Value("") }, { "completed", Value(true) },
                { "sent", Value(int64_t(0)) }, { "expected", Value(int64_t(100)) },
                { "error",
                    Value(Dictionary { { "domain", Value("vyra.UrlSession") }, { "code", Value(int64_t(-1009)) },
                        { "details",
                            Value(Dictionary {
                                { "failingURL", Value("https://feedback.vyra.local/upload") } }) } }) } }) },
    };
    Value journal(Dictionary { { "next", Value(int64_t(10)) }, { "tasks", Value(tasks) } });
    std::vector<std::string> result;
    for (auto format : { PropertyListCodec::Format::Binary, PropertyListCodec::Format::Xml }) {
        if (auto written = PropertyListCodec::serialize(journal, format))
            result.push_back(fuzz::bytesText(*written));
    }
    return result;
}
