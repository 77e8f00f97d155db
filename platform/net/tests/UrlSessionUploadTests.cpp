// Upload tasks and background sessions: the file's bytes, progress and outcome to the delegate, the task list,
// and transfers that outlive their session or the process.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HostReachability.h"
#include "platform/net/UrlSession.h"
#include "platform/net/testing/HttpsTestServer.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/security/SecretItemStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <sys/stat.h>

using namespace vyra;
using vyra::testing::HttpsTestServer;

namespace {

// How long a test waits for an event of a transfer still in flight before it fails (a bound, not a pace).
constexpr auto kEventBound = std::chrono::seconds(20);

// The callbacks write these records on the session's delegate queue while the test body runs
// elsewhere, so both sides take the mutex. Outcomes are appended and never merged, which lets a
// test catch a completion that is delivered twice.
class RecordingDelegate : public UrlSessionDelegate {
public:
    // An answer fills status and leaves error empty, whatever the status: a 500 is recorded as
    // status 500 without an error. A transfer that ends before any response has no status.
    struct Completion {
        uint64_t identifier;
        std::optional<long> status;
        std::optional<Error> error;
        int64_t sent;
    };

    void urlSessionTaskDidSendBodyData(
        UrlSession& session, const UrlSessionTaskPtr& task, int64_t bytesSent, int64_t total, int64_t expected) override
    {
        std::lock_guard lock(mutex);
        // Checks on each progress call that the session keeps its promise to call the delegate on
        // its own queue.
        EXPECT_TRUE(session.delegateQueue()->isCurrent());
        progress.push_back({ bytesSent, total, expected });
        EXPECT_EQ(task->countOfBytesExpectedToSend(), expected);
    }
    void urlSessionTaskDidCompleteWithError(
        UrlSession&, const UrlSessionTaskPtr& task, const std::optional<Error>& error) override
    {
        std::lock_guard lock(mutex);
        // The response is null when the transfer failed before an answer, so it is tested before
        // its status code is read.
        auto response = task->response();
        completions.push_back({ task->taskIdentifier(),
            response ? std::optional<long>(response->statusCode) : std::nullopt, error, task->countOfBytesSent() });
        EXPECT_EQ(task->state(), UrlSessionTaskState::Completed);
        // Wakes uploadAtPace(), which waits on this condition; the other tests drain the task
        // environment instead.
        changed.notify_all();
    }
    void urlSessionDidFinishEventsForBackgroundSession(UrlSession&) override
    {
        std::lock_guard lock(mutex);
        // Nothing is notified here, so a test must drain the environment before it reads the
        // count.
        ++finishedEvents;
    }

    // Exactly one outcome was heard: that task's answer with that status.
    void expectOneAnswer(uint64_t identifier, long status)
    {
        // The mutex is not recursive, so a caller must not hold it when calling expectOneAnswer().
        std::lock_guard lock(mutex);
        // A failed ASSERT leaves only this helper and the calling test runs on, so a caller that
        // indexes completions afterwards has to check for itself that the list is not empty.
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_EQ(completions[0].identifier, identifier);
        EXPECT_EQ(completions[0].status, status);
        EXPECT_FALSE(completions[0].error);
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::array<int64_t, 3>> progress;
    std::vector<Completion> completions;
    int finishedEvents = 0;
};

// A handler that holds its answer until released, and tells when a request has arrived.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool open = false;

    HttpsTestServer::Reply pass(int status)
    {
        std::unique_lock lock(mutex);
        // The arrival is counted and announced before the wait, so a test knows the request is
        // held at the server and the answer is still to come.
        ++arrived;
        changed.notify_all();
        // The wait gives up the mutex, which lets release() and further requests in. Since open is
        // never set back to false, a request that comes after the release passes straight through.
        changed.wait(lock, [&] { return open; });
        return HttpsTestServer::Reply { status, "text/plain", "" };
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(mutex);
        // Returns false when the bound runs out. The count only grows, so an arrival before this
        // call is seen too.
        return changed.wait_for(lock, kEventBound, [&] { return arrived >= count; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

class UrlSessionUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reachability object is shared by the whole process, so its state is cleared before
        // each test to keep one test from affecting the next.
        HostReachability::shared().resetForTesting();
        std::string bytes;
        // The pattern runs 0, 7, 14 and so on, and repeats only every 251 bytes. That length does
        // not divide the usual power-of-two buffer sizes: a lost 4096-byte block shifts the
        // pattern by 80 places, so a dropped or swapped block shows up in the comparison.
        for (int i = 0; i < 300000; ++i)
            bytes += char(i * 7 % 251);
        m_bytes = bytes;
        m_file = ContainerPaths::resolve("/var/user/archive.gz");
        std::filesystem::create_directories(m_file.parent_path());
        ASSERT_TRUE(FileUtilities::writeFileAtomically(m_file, m_bytes).ok());
    }
    std::shared_ptr<UrlSession> backgroundSession(const std::shared_ptr<RecordingDelegate>& delegate)
    {
        // Every call uses the same identifier, which is what lets a later session take over the
        // tasks of an earlier one.
        auto configuration = UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier("com.quelm.uploads");
        // Set on the session and not on the request, so its arrival at the server shows that the
        // session adds its own fields.
        configuration.httpAdditionalHeaders.set("X-Session", "bg");
        return UrlSession::sessionWithConfiguration(configuration, delegate);
    }
    UrlRequest uploadRequest(const std::string& path)
    {
        UrlRequest request(m_server.url(path));
        request.setHttpMethod("POST");
        request.setValueForHttpHeaderField("application/gzip", "Content-Type");
        request.setValueForHttpHeaderField("7", "Form_Response_ID");
        return request;
    }
    std::vector<UrlSessionTaskPtr> uploadTasks(UrlSession& session)
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::vector<UrlSessionTaskPtr>> result;
        // The handler gets three lists and only the middle one, the uploads, is kept. It answers
        // asynchronously, hence the wait below.
        session.getTasksWithCompletionHandler([&](auto, std::vector<UrlSessionTaskPtr> uploads, auto) {
            std::lock_guard lock(mutex);
            result = std::move(uploads);
            done.notify_all();
        });
        std::unique_lock lock(mutex);
        EXPECT_TRUE(done.wait_for(lock, kEventBound, [&] { return result.has_value(); }));
        // When the wait ran out the expectation has already failed, and the caller gets an empty
        // list.
        return result.value_or(std::vector<UrlSessionTaskPtr> {});
    }

    // Members are built in this order and destroyed in reverse, so the root exists before the
    // environment and the server and outlives both.
    vyra::testing::ScopedRoot m_root;
    vyra::testing::TaskEnvironment m_environment;
    HttpsTestServer m_server;
    std::string m_bytes;
    std::filesystem::path m_file;
};

}

// Runs the same upload against a 201 and a 500. The delegate must hear both as a status with no
// error, because error is kept for transfers that got no answer.
TEST_F(UrlSessionUploadTest, TheFileArrivesByteForByteWithProgressAndTheAnswer)
{
    struct Case {
        const char* name;
        int status;
    } cases[] = { { "accepted", 201 }, { "refused: still an answer, not an error", 500 } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both turns use the same server, so without this the second would find two requests where
        // it expects one.
        m_server.clearRequests();
        // Copied so that the handler, which the server keeps, holds no reference into the loop.
        // The second turn relies on its handler replacing the first one.
        int status = c.status;
        m_server.on("POST", "/upload", [status](auto&) { return HttpsTestServer::Reply { status, "text/plain", "" }; });
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session
            = UrlSession::sessionWithConfiguration(UrlSessionConfiguration::defaultSessionConfiguration(), delegate);
        auto task = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
        // A new task does nothing until resume(), yet it already knows its size and is already in
        // the session's list.
        EXPECT_EQ(task->state(), UrlSessionTaskState::Suspended);
        EXPECT_TRUE(task->isUpload());
        EXPECT_EQ(task->countOfBytesExpectedToSend(), int64_t(m_bytes.size()));
        EXPECT_EQ(uploadTasks(*session).size(), 1u);
        task->resume();
        m_environment.runUntilIdle();

        auto seen = m_server.requestsTo("/upload");
        ASSERT_EQ(seen.size(), 1u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 bytes twice.
        EXPECT_TRUE(seen[0].body == m_bytes);
        EXPECT_EQ(seen[0].header("Content-Type"), "application/gzip");
        EXPECT_EQ(seen[0].header("Form_Response_ID"), "7");
        EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(m_bytes.size()));
        std::lock_guard lock(delegate->mutex);
        ASSERT_EQ(delegate->completions.size(), 1u);
        EXPECT_EQ(delegate->completions[0].identifier, task->taskIdentifier());
        EXPECT_EQ(delegate->completions[0].status, c.status);
        EXPECT_FALSE(delegate->completions[0].error);
        ASSERT_FALSE(delegate->progress.empty());
        // Adds up the increments to check each report's running total. Two reports of 200000 and
        // 100000 bytes, say, must carry totals of 200000 and 300000, both with 300000 expected.
        int64_t total = 0;
        for (auto& [sent, soFar, expected] : delegate->progress) {
            total += sent;
            EXPECT_EQ(soFar, total);
            EXPECT_EQ(expected, int64_t(m_bytes.size()));
        }
        EXPECT_EQ(total, int64_t(m_bytes.size()));
        EXPECT_EQ(task->countOfBytesSent(), int64_t(m_bytes.size()));
        // A task leaves the list once its outcome was delivered.
        EXPECT_TRUE(uploadTasks(*session).empty());
    }
}

TEST_F(UrlSessionUploadTest, AMissingFileOrACancelEndsInAnError)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session
        = UrlSession::sessionWithConfiguration(UrlSessionConfiguration::defaultSessionConfiguration(), delegate);
    // Making a task for a file that does not exist succeeds; the failure comes through the
    // delegate after resume().
    auto missing = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file.string() + ".gone");
    missing->resume();
    auto cancelled = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
    // Cancelled without ever being resumed, and still owed a completion.
    cancelled->cancel();
    m_environment.runUntilIdle();
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->completions.size(), 2u);
    for (auto& completion : delegate->completions) {
        SCOPED_TRACE(completion.identifier);
        ASSERT_TRUE(completion.error);
        EXPECT_EQ(completion.error->domain, UrlSession::kErrorDomain);
        // The two outcomes may come in either order, so the expected code is picked by task
        // identifier and not by position.
        EXPECT_EQ(completion.error->code,
            completion.identifier == missing->taskIdentifier() ? UrlSession::kErrorTransferFailed
                                                               : UrlSession::kErrorCancelled);
    }
    // Neither task may reach the server: one has no body to send and the other never started.
    EXPECT_TRUE(m_server.requests().empty());
}

TEST_F(UrlSessionUploadTest, ABackgroundUploadOutlivesItsSession)
{
    Gate gate;
    m_server.on("POST", "/upload", [&gate](auto&) { return gate.pass(200); });
    uint64_t identifier = 0;
    {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto session = backgroundSession(delegate);
        auto task = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
        identifier = task->taskIdentifier();
        task->resume();
        // The request must be at the server before the session goes away, otherwise the test would
        // not cover a transfer in flight.
        ASSERT_TRUE(gate.waitForArrivals(1));
        // The session and its delegate go away with the answer still to come.
    }
    auto delegate = std::make_shared<RecordingDelegate>();
    auto again = backgroundSession(delegate);
    auto listed = uploadTasks(*again);
    // The new session must find the running task under its old identifier, which it can only do
    // while the gate still holds the answer. Releasing earlier could let the task finish and leave
    // the list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->taskIdentifier(), identifier);
    gate.release();
    m_environment.runUntilIdle();

    delegate->expectOneAnswer(identifier, 200);
    auto seen = m_server.requestsTo("/upload");
    // A single request shows that the transfer was taken over and not started again.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("X-Session"), "bg");
}

// With no delegate, the outcome has to be kept in the journal until a session with the same
// identifier and a delegate is made. It is then delivered once and dropped.
TEST_F(UrlSessionUploadTest, AnOutcomeWithNobodyToHearItWaitsForTheSessionMadeAgain)
{
    m_server.on("POST", "/upload", [](auto&) { return HttpsTestServer::Reply { 500, "text/plain", "" }; });
    uint64_t identifier = 0;
    {
        auto session = backgroundSession(nullptr);
        auto task = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
        identifier = task->taskIdentifier();
        task->resume();
        // The transfer runs to its end here, so what the next session delivers is a stored outcome
        // and not a live one.
        m_environment.runUntilIdle();
    }
    ASSERT_EQ(m_server.requestsTo("/upload").size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(UrlSession::journalPath("com.quelm.uploads")));

    auto delegate = std::make_shared<RecordingDelegate>();
    auto again = backgroundSession(delegate);
    m_environment.runUntilIdle();
    delegate->expectOneAnswer(identifier, 500);
    {
        std::lock_guard lock(delegate->mutex);
        ASSERT_FALSE(delegate->completions.empty());
        // The second session sent nothing itself, so this count has to come with the stored
        // outcome.
        EXPECT_EQ(delegate->completions[0].sent, int64_t(m_bytes.size()));
        // The finished-events call comes once for the batch of kept outcomes; the third session
        // below, which has none, must not get it.
        EXPECT_EQ(delegate->finishedEvents, 1);
    }
    // Heard once: a third session receives nothing.
    auto thirdDelegate = std::make_shared<RecordingDelegate>();
    auto third = backgroundSession(thirdDelegate);
    m_environment.runUntilIdle();
    std::lock_guard lock(thirdDelegate->mutex);
    EXPECT_TRUE(thirdDelegate->completions.empty());
    EXPECT_EQ(thirdDelegate->finishedEvents, 0);
}

// Ends the transfers in mid-upload as a relaunch would, then checks that a new session sends the
// file again under the same identifier.
TEST_F(UrlSessionUploadTest, AfterARelaunchTheUploadResumesFromItsFileWithIdentifiersStillUnique)
{
    // The journal keeps no header field (the upload's token least of all) and only the user reads it; the
    // resumed upload still sends them.
    const std::string token = "upload-token-7f3a";
    Gate gate;
    m_server.on("POST", "/upload", [&gate](auto&) { return gate.pass(200); });
    uint64_t identifier = 0;
    auto journal = UrlSession::journalPath("com.quelm.uploads");
    {
        auto session = backgroundSession(nullptr);
        auto request = uploadRequest("/upload");
        request.setValueForHttpHeaderField(token, "Auth_Token");
        auto task = session->uploadTaskWithRequestFromFile(request, m_file);
        identifier = task->taskIdentifier();
        task->resume();
        ASSERT_TRUE(gate.waitForArrivals(1));
        // Called only after the server has the first request, so the journal is left with an
        // unfinished task and the request count starts from one.
        UrlSession::endBackgroundTransfersForTesting();
    }
    auto text = FileUtilities::readTextFile(journal);
    ASSERT_TRUE(text.ok());
    for (auto header : { token.c_str(), "Auth_Token", "Form_Response_ID", "X-Session" }) {
        SCOPED_TRACE(header);
        EXPECT_EQ(text->find(header), std::string::npos);
    }
    // The keyword struct is needed because stat is also the name of the function called below.
    struct stat info { };
    ASSERT_EQ(::stat(journal.c_str(), &info), 0);
    // The mask drops the file-type bits and keeps the permissions: a regular file's 0100600
    // becomes 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(journal.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opened before the relaunch, so the first request's handler can return and the repeated one
    // is not held.
    gate.release();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto relaunched = backgroundSession(delegate);
    m_environment.runUntilIdle();
    delegate->expectOneAnswer(identifier, 200);
    auto seen = m_server.requestsTo("/upload");
    // One request from before the relaunch and one after it. The second carries the whole body
    // again from the first byte.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].body == m_bytes);
    EXPECT_EQ(seen[1].header("Form_Response_ID"), "7");
    EXPECT_EQ(seen[1].header("Auth_Token"), token);
    EXPECT_EQ(seen[1].header("X-Session"), "bg");
    // Heard: the secret item goes with the task.
    std::vector<Dictionary> items;
    // The header fields were kept as a secret item under this service. The query asks for all
    // matches, so not-found means that no task's fields were left behind.
    EXPECT_EQ(SecretItemStore::shared().copyMatching(
                  { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
                      { SecretItemStore::kService, Value(UrlSession::kJournalHeadersService) } },
                  { .all = true }, items),
        SecretItemStore::kItemNotFound);
    auto next = relaunched->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
    // The numbering carries on from the journal. Starting again from the first number could give a
    // new task the identifier of an older one.
    EXPECT_GT(next->taskIdentifier(), identifier);
    // Never resumed, so the cancel ends it without a request; the drain lets its completion arrive
    // before the test's objects go away.
    next->cancel();
    m_environment.runUntilIdle();
}

// A journal that does not parse counts as empty: the session is still made and a new upload runs
// as usual.
TEST_F(UrlSessionUploadTest, AnUnreadableJournalStartsAfresh)
{
    auto journal = UrlSession::journalPath("com.quelm.uploads");
    std::filesystem::create_directories(journal.parent_path());
    ASSERT_TRUE(FileUtilities::writeFileAtomically(journal, std::string_view("not a property list")).ok());
    m_server.on("POST", "/upload", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "" }; });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = backgroundSession(delegate);
    auto task = session->uploadTaskWithRequestFromFile(uploadRequest("/upload"), m_file);
    task->resume();
    m_environment.runUntilIdle();
    delegate->expectOneAnswer(task->taskIdentifier(), 200);
    EXPECT_EQ(m_server.requestsTo("/upload").size(), 1u);
    // An identifier never names a file outside the journals' folder.
    for (auto identifier : { "../../escape", "a/b", ".hidden", "" }) {
        SCOPED_TRACE(identifier);
        // Used as a plain path, "../../escape" would climb two folders and "a/b" would land in a
        // subfolder; the parent must stay the journals' folder for both.
        EXPECT_EQ(UrlSession::journalPath(identifier).parent_path(), journal.parent_path());
    }
}

namespace {

// An upload to a server that reads at `pace`, with the request's time-out and the session's resource time-out;
// the outcome its delegate heard.
RecordingDelegate::Completion uploadAtPace(HttpsTestServer::Pace pace, const std::filesystem::path& file,
    double timeout, double resourceTimeout = UrlSessionConfiguration::kDefaultTimeoutIntervalForResource)
{
    // The pace is fixed when a server is built, so each call makes its own and does not use the
    // fixture's.
    HttpsTestServer slow({}, pace);
    slow.on("POST", "/upload", [](auto&) { return HttpsTestServer::Reply { 201, "text/plain", "" }; });
    auto delegate = std::make_shared<RecordingDelegate>();
    auto configuration = UrlSessionConfiguration::defaultSessionConfiguration();
    configuration.timeoutIntervalForResource = resourceTimeout;
    auto session = UrlSession::sessionWithConfiguration(configuration, delegate);
    UrlRequest request(slow.url("/upload"), UrlRequestCachePolicy::UseProtocolCachePolicy, timeout);
    request.setHttpMethod("POST");
    auto task = session->uploadTaskWithRequestFromFile(request, file);
    task->resume();
    // The predicate is checked before waiting, so a completion that came before this line is not
    // missed. As the last local, the lock is also the first released, before the session and
    // delegate go.
    std::unique_lock lock(delegate->mutex);
    EXPECT_TRUE(delegate->changed.wait_for(lock, kEventBound, [&] { return !delegate->completions.empty(); }));
    // Copied out under the lock. If nothing was heard, the result is an empty record with neither
    // status nor error.
    return delegate->completions.empty() ? RecordingDelegate::Completion {} : delegate->completions.front();
}

}

TEST_F(UrlSessionUploadTest, AnUploadThatKeepsMovingOutlastsItsTimeOutWhileAStalledOneTimesOut)
{
    // Three times the request's time-out at a steady pace; the time-out bounds each wait, not the whole. The
    // pace is quick enough for what the sockets hold when the last byte is sent (a few MiB) to be read well
    // within the time-out.
    constexpr int64_t kPace = 8 << 20;
    // 8 << 20 is 8388608 bytes a second, so these 25165824 bytes take about three seconds against
    // a time-out of one.
    std::string large(3 * kPace, 'u');
    auto file = ContainerPaths::resolve("/var/user/large.gz");
    ASSERT_TRUE(FileUtilities::writeFileAtomically(file, large).ok());
    auto steady = uploadAtPace({ .bytesPerSecond = kPace, .stallAfter = std::nullopt }, file, 1);
    // The message is evaluated only when the check fails, and then there is an error to describe.
    EXPECT_FALSE(steady.error) << steady.error->description() << " sent " << steady.sent;
    EXPECT_EQ(steady.status, 201);
    EXPECT_EQ(steady.sent, int64_t(large.size()));

    auto stalled = uploadAtPace({ .stallAfter = 64 * 1024 }, file, 1);
    ASSERT_TRUE(stalled.error);
    EXPECT_EQ(stalled.error->code, UrlSession::kErrorTimedOut);
    // The sockets can take in more than the 65536 bytes the server reads, so the count is only
    // required to fall short of the whole file.
    EXPECT_LT(stalled.sent, int64_t(large.size()));

    // The session's resource time-out is the one limit on the whole.
    auto tooLong = uploadAtPace({ .bytesPerSecond = kPace, .stallAfter = std::nullopt }, file, 60, 1);
    // The request's own limit is 60 seconds here, so the one-second resource limit must be what
    // ends this three-second transfer, with the same error code.
    ASSERT_TRUE(tooLong.error);
    EXPECT_EQ(tooLong.error->code, UrlSession::kErrorTimedOut);
}

TEST_F(UrlSessionUploadTest, AnOlderJournalsHeaderFieldsLeaveTheFileAndStillGoWithTheResumedUpload)
{
    // In the older layout the header fields are an array of pairs, each one a name followed by its
    // value.
    Array field;
    field.push_back(Value("Auth_Token"));
    field.push_back(Value("older-token"));
    Array headers;
    headers.push_back(Value(std::move(field)));
    Dictionary task { { "url", Value(m_server.url("/upload")) }, { "method", Value("POST") },
        { "headers", Value(std::move(headers)) }, { "file", Value(m_file.string()) }, { "completed", Value(false) },
        { "sent", Value(int64_t(0)) }, { "expected", Value(int64_t(m_bytes.size())) } };
    // Tasks are keyed by identifier as text, and "next" holds the following number: task 3 is
    // pending and 4 comes next.
    auto older = PropertyListCodec::serialize(
        Value(Dictionary { { "next", Value(int64_t(4)) }, { "tasks", Value(Dictionary { { "3", Value(task) } }) } }),
        PropertyListCodec::Format::Binary);
    ASSERT_TRUE(older.ok());
    auto journal = UrlSession::journalPath("com.quelm.uploads");
    ASSERT_TRUE(FileUtilities::writeFileAtomically(journal, *older).ok());
    m_server.on("POST", "/upload", [](auto&) { return HttpsTestServer::Reply { 200, "text/plain", "" }; });

    auto delegate = std::make_shared<RecordingDelegate>();
    auto session = backgroundSession(delegate);
    m_environment.runUntilIdle();
    // No resume() is called: making the session is enough to restart a task whose "completed" is
    // false, and its identifier comes from the key "3".
    delegate->expectOneAnswer(3, 200);
    auto seen = m_server.requestsTo("/upload");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Auth_Token"), "older-token");
    auto text = FileUtilities::readTextFile(journal);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text->find("older-token"), std::string::npos);
}
