// The report archive's upload on the background client against the test portal's submission host: the bytes
// and headers sent, the upload notifications, and an upload that outlives the client that started it.
#include "feedback/core/tests/PortalFixture.h"
#include "platform/foundation/FileUtilities.h"

#include <chrono>
#include <condition_variable>

namespace {

constexpr const char* kSubmitPath = "/CusSeedSub/submit";
// How long a test waits for an upload still in flight to arrive before it fails (a bound, not a pace).
constexpr auto kEventBound = std::chrono::seconds(20);

// The upload notifications in the order posted.
class UploadNotifications {
public:
    // Each handler captures this, so the destructor has to remove every token before the members
    // go. The mutex covers the handlers' writes and the accessors' reads, whichever thread a
    // notification is posted on.
    UploadNotifications()
    {
        // The dispatched notification is watched as well, though no expected outline lists it, so
        // a stray one would make an exact outline comparison fail.
        for (auto name : { PLXHTTPClient::kUploadProgressNotification, PLXHTTPClient::kUploadSucceededNotification,
                 PLXHTTPClient::kUploadFailedNotification, PLXHTTPClient::kBackgroundTasksDispatchedNotification }) {
            m_tokens.push_back(vyra::EventCenter::defaultCenter().observe(name, [this](const vyra::Notification& n) {
                std::lock_guard lock(m_mutex);
                m_names.push_back(n.name);
                if (n.name == PLXHTTPClient::kUploadFailedNotification)
                    m_error = n.userInfo.at("error");
                // A notification whose object is not a session task leaves the count alone.
                // Otherwise the latest one wins, so after the outcome is posted this holds the
                // task's final byte count.
                if (auto task = std::dynamic_pointer_cast<vyra::UrlSessionTask>(n.object))
                    m_sent = task->countOfBytesSent();
            }));
        }
    }
    ~UploadNotifications()
    {
        for (auto& token : m_tokens)
            token->remove();
    }
    // The names, with runs of progress reports folded into one.
    std::vector<std::string> outline()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> folded;
        for (auto& name : m_names) {
            // Only repeated progress names are dropped: progress, progress, succeeded becomes
            // progress, succeeded. Two successes in a row both stay, so an outcome posted twice
            // still shows.
            if (folded.empty() || folded.back() != name || name != PLXHTTPClient::kUploadProgressNotification)
                folded.push_back(name);
        }
        return folded;
    }
    Value error()
    {
        std::lock_guard lock(m_mutex);
        return m_error;
    }
    int64_t sent()
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_names;
    Value m_error;
    int64_t m_sent = 0;
    std::vector<vyra::EventCenter::TokenPtr> m_tokens;
};

class BackgroundUploadTest : public FeedbackPortalTest {
protected:
    BackgroundUploadTest()
    {
        // Because 13 is odd, the pattern runs through all 256 byte values before repeating, zero
        // bytes included (i = 20 gives 260 % 256 = 4). A body cut at a zero byte or altered as
        // text would therefore not match.
        for (int i = 0; i < 200000; ++i)
            m_bytes += char(i * 13 % 256);
        m_archive = vyra::ContainerPaths::resolve("/var/user/report.tar.gz");
        std::filesystem::create_directories(m_archive.parent_path());
        EXPECT_TRUE(vyra::FileUtilities::writeFileAtomically(m_archive, m_bytes).ok());
    }
    std::string m_bytes;
    std::filesystem::path m_archive;
    // These three values come back in the request as Form_Response_ID, Auth_Token and
    // DS_Person_ID, in that order.
    PLXFilerToken m_token { 31, "upload-token", 4242 };
};

}

TEST_F(BackgroundUploadTest, TheArchiveArrivesWithItsHeadersAndTheOutcomeIsPosted)
{
    using Outline = std::vector<std::string>;
    // The 299 row sits at the upper edge of the success range. An HTTP error status still expects
    // progress first, since the body is sent before the portal answers.
    struct Case {
        const char* name;
        int status;
        Outline outline;
    } cases[] = {
        { "accepted", 200, Outline { "PLXUploadProgressNotification", "PLXUploadSucceededNotification" } },
        { "299 is a success", 299, Outline { "PLXUploadProgressNotification", "PLXUploadSucceededNotification" } },
        { "500 is a failure", 500, Outline { "PLXUploadProgressNotification", "PLXUploadFailedNotification" } },
        { "404 is a failure", 404, Outline { "PLXUploadProgressNotification", "PLXUploadFailedNotification" } },
    };
    auto api = makeAPI();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_portal.answer("POST", kSubmitPath, TestPortal::json(c.status, ""));
        // One API object and one portal serve all the cases, so earlier requests must be dropped
        // for the count of exactly one below to hold.
        m_portal.clearRequests();
        // Made fresh for each case and before the upload begins, so no early notification is
        // missed and no earlier case's names or error carry over.
        UploadNotifications notifications;
        auto task = api->beginFileUploadToFilerWithToken(m_archive, m_token);
        ASSERT_TRUE(task);
        // The test never resumes the task itself; it must come back already started.
        EXPECT_NE(task->state(), vyra::UrlSessionTaskState::Suspended);
        m_environment.runUntilIdle();

        EXPECT_EQ(notifications.outline(), c.outline);
        EXPECT_EQ(notifications.sent(), int64_t(m_bytes.size()));
        auto sent = m_portal.requestsTo(kSubmitPath);
        ASSERT_EQ(sent.size(), 1u);
        auto& request = sent[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.query, "version=1");
        EXPECT_EQ(request.header("Host"), "submit.quelm.test");
        // Compared as a plain boolean so that a mismatch does not print 200000 bytes of binary.
        EXPECT_TRUE(request.body == m_bytes);
        EXPECT_EQ(request.header("Auth_Token"), "upload-token");
        EXPECT_EQ(request.header("DS_Person_ID"), "4242");
        EXPECT_EQ(request.header("Form_Response_ID"), "31");
        EXPECT_EQ(request.header("Content-Type"), "application/gzip");
        EXPECT_EQ(request.header("X-SP-API"), "1");
        EXPECT_EQ(request.header("User-Agent"), "Plexa/1.0 (Vyra 9.0 (Build 13A340))");
        if (c.status >= 300) {
            EXPECT_EQ(notifications.error()["domain"], Value("HTTPErrorDomain"));
            EXPECT_EQ(notifications.error()["code"], Value(int64_t(c.status)));
        }
    }
}

TEST_F(BackgroundUploadTest, AnUnreadableArchiveFailsWithTheURLError)
{
    auto api = makeAPI();
    UploadNotifications notifications;
    // A task is returned even for a missing file. The failure arrives only through the
    // notification, with no progress before it and no request reaching the portal.
    EXPECT_TRUE(api->beginFileUploadToFilerWithToken(m_archive.string() + ".missing", m_token));
    m_environment.runUntilIdle();
    EXPECT_EQ(notifications.outline(), std::vector<std::string> { "PLXUploadFailedNotification" });
    EXPECT_EQ(notifications.error()["domain"], Value(vyra::UrlSession::kErrorDomain));
    EXPECT_TRUE(m_portal.requestsTo(kSubmitPath).empty());
}

TEST_F(BackgroundUploadTest, AClientMadeAgainGetsTheOutcome)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false, open = false;
    // Holds the portal's answer back until the test sets open, which keeps the upload in flight
    // while the first client is destroyed.
    m_portal.server().on("POST", kSubmitPath, [&](auto&) {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        // Waiting releases the mutex, which lets the test see arrived and later set open.
        changed.wait(lock, [&] { return open; });
        return TestPortal::json(200, "");
    });
    UploadNotifications notifications;
    uint64_t identifier = 0;
    {
        auto api = makeAPI();
        identifier = api->beginFileUploadToFilerWithToken(m_archive, m_token)->taskIdentifier();
        // Declared after api, so the lock is released before the client is torn down at the end of
        // this scope.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kEventBound, [&] { return arrived; }));
    }
    // The portal client (and its background client) went away mid-upload; the app makes it again.
    auto api = makeAPI();
    std::mutex listMutex;
    std::condition_variable listed;
    // Empty until the callback runs, which tells "not called yet" apart from "called with no
    // tasks".
    std::optional<std::vector<uint64_t>> ongoing;
    api->getOngoingUploadTasks([&](std::vector<vyra::UrlSessionTaskPtr> tasks) {
        std::lock_guard lock(listMutex);
        ongoing.emplace();
        for (auto& task : tasks)
            ongoing->push_back(task->taskIdentifier());
        listed.notify_all();
    });
    {
        std::unique_lock lock(listMutex);
        ASSERT_TRUE(listed.wait_for(lock, kEventBound, [&] { return ongoing.has_value(); }));
        // The new client must report the same single task, under the identifier the first client
        // gave it.
        EXPECT_EQ(*ongoing, std::vector<uint64_t> { identifier });
    }
    {
        // The answer is released only once the second client has listed the task, so the success
        // can only be posted after the first client is gone.
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    m_environment.runUntilIdle();
    auto outline = notifications.outline();
    ASSERT_FALSE(outline.empty());
    // Only the last name is checked, so progress reports before it may vary.
    EXPECT_EQ(outline.back(), "PLXUploadSucceededNotification");
}
