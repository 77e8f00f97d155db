// The network activity counter, percent encoding for HTTP and the portal's error objects.
#include "feedback/core/net/PLXFilerToken.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/net/PLXStringUtilities.h"
#include "feedback/core/tests/FeedbackStoreFixture.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Writes through a reference, so the vector has to outlive the delegate. The fixture passes its
// own m_calls, which the burst observer also fills, so one list shows the order across both.
class RecordingDelegate : public PLXNetworkActivityDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& calls)
        : m_calls(calls)
    {
    }
    void showNetworkActivityIndicator() override { record("show"); }
    void hideNetworkActivityIndicator() override { record("hide"); }
    void record(const char* call)
    {
        // show and hide both pass through here, so one check covers both. The vector has no lock
        // and relies on these calls staying on the main thread.
        EXPECT_TRUE(vyra::TaskQueues::isMainThread());
        m_calls.push_back(call);
    }

private:
    std::vector<std::string>& m_calls;
};

class ActivityIndicatorTest : public ::testing::Test {
protected:
    ActivityIndicatorTest()
    {
        // The indicator is reached through static functions, so a counter left over from an
        // earlier test would shift the expected calls.
        PLXNetworkActivityIndicator::resetForTesting();
        PLXNetworkActivityIndicator::setDelegate(std::make_shared<RecordingDelegate>(m_calls));
        m_burst = vyra::EventCenter::defaultCenter().observe(
            PLXNetworkActivityIndicator::kBurstDidEndNotification, [this](const vyra::Notification&) {
                EXPECT_TRUE(vyra::TaskQueues::isMainThread());
                m_calls.push_back("burst");
            });
    }
    ~ActivityIndicatorTest() override
    {
        // Changes still queued would call the delegate and write to m_calls. They have to run
        // while the members still exist.
        m_environment.runUntilIdle();
        PLXNetworkActivityIndicator::resetForTesting();
    }

    // Declared first, so it is built before the other members and destroyed after them.
    vyra::testing::TaskEnvironment m_environment;
    std::vector<std::string> m_calls;
    vyra::EventCenter::TokenPtr m_burst;
};

}

// The counter goes 1, 2, 1, 0. Each of the four changes reports the state it left, so the first
// end still shows because the counter is 1. The counter is already 0 when the queue runs, so the
// state must be taken at the change and not when the task runs.
TEST_F(ActivityIndicatorTest, SequencesOnTheMainQueue)
{
    PLXNetworkActivityIndicator::startActivity();
    PLXNetworkActivityIndicator::startActivity();
    EXPECT_TRUE(PLXNetworkActivityIndicator::isActive());
    PLXNetworkActivityIndicator::endActivity();
    PLXNetworkActivityIndicator::endActivity();
    EXPECT_FALSE(PLXNetworkActivityIndicator::isActive());
    EXPECT_TRUE(m_calls.empty()) << "nothing runs before the main queue does";
    m_environment.runUntilIdle();
    EXPECT_EQ(m_calls, (std::vector<std::string> { "show", "show", "show", "hide", "burst" }));

    // An end without a start goes below 0 and hides; the next start only reaches 0 and hides again.
    m_calls.clear();
    PLXNetworkActivityIndicator::endActivity();
    EXPECT_EQ(PLXNetworkActivityIndicator::sharedManager()->activityCounter(), -1);
    EXPECT_FALSE(PLXNetworkActivityIndicator::isActive());
    PLXNetworkActivityIndicator::startActivity();
    EXPECT_FALSE(PLXNetworkActivityIndicator::isActive());
    m_environment.runUntilIdle();
    // Both -1 and 0 count as inactive, and each hide brings its own burst.
    EXPECT_EQ(m_calls, (std::vector<std::string> { "hide", "burst", "hide", "burst" }));
}

TEST_F(ActivityIndicatorTest, ChangesFromOtherThreadsArriveInOrder)
{
    std::atomic<bool> done = false;
    auto worker = vyra::TaskQueues::createSerial("activity");
    worker->async([&] {
        PLXNetworkActivityIndicator::startActivity();
        PLXNetworkActivityIndicator::endActivity();
        done = true;
    });
    // The worker may not have posted anything yet when a run returns, so this loops until the
    // worker is finished.
    while (!done)
        m_environment.runUntilIdle();
    // The last changes can be posted after the loop's final run but before it reads done, so one
    // more run collects them.
    m_environment.runUntilIdle();
    EXPECT_EQ(m_calls, (std::vector<std::string> { "show", "hide", "burst" }));
}

TEST(PercentEncodingTest, EverythingButTheUnreservedSet)
{
    // Encoding works on bytes with uppercase hex: the two UTF-8 bytes C3 A9 give %C3%A9. A space
    // becomes %20, not a plus, and a percent sign is encoded too, so encoding twice changes the
    // text again.
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        { "", "" },
        { "AZaz09-._~", "AZaz09-._~" },
        { ":/?#[]@", "%3A%2F%3F%23%5B%5D%40" },
        { "!$&'()*+,;=", "%21%24%26%27%28%29%2A%2B%2C%3B%3D" },
        { "a b%c", "a%20b%25c" },
        { "\xC3\xA9", "%C3%A9" },
        { "\r\n", "%0D%0A" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PLXStringByPercentEncodingForHTTP(c.text), c.encoded);
    }
}

TEST(PortalErrorsTest, ErrorObjectsAndErrorArrays)
{
    // Only a top-level object whose "errors" is an array counts, and the array may be empty.
    struct HasErrors {
        const char* json;
        bool has;
    } arrays[] = { { R"({"errors":[]})", true }, { R"({"errors":null})", false }, { R"({"errors":{}})", false },
        { R"({})", false }, { R"([{"errors":[]}])", false } };
    for (auto& c : arrays) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(PLXJSONHasErrors(json(c.json)), c.has);
    }

    // The code must be a number and the message must be present and not null. A message of another
    // type, such as 42, still makes an error, but with empty text.
    struct Record {
        const char* json;
        bool made;
        int64_t code;
        const char* message;
    } records[] = {
        { R"({"code":16,"message":"Session expired"})", true, 16, "Session expired" },
        { R"({"code":3,"message":42})", true, 3, "" },
        { R"({"code":5})", false, 0, "" },
        { R"({"code":5,"message":null})", false, 0, "" },
        { R"({"code":"16","message":"text code"})", false, 0, "" },
        { R"(["code",16])", false, 0, "" },
    };
    for (auto& c : records) {
        SCOPED_TRACE(c.json);
        auto error = PLXErrorFromJSONError(json(c.json));
        // Has to be an ASSERT, since the lines below read the error on the strength of c.made.
        ASSERT_EQ(error.has_value(), c.made);
        if (!error)
            continue;
        EXPECT_EQ(error->domain, "com.quelm.ondrel.Plexa");
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->details["message"], Value(c.message));
    }
}

TEST(FilerTokenTest, TokenReplies)
{
    // An error_code of 7 is passed on as it is, while 0 or null counts as no error. A reply
    // refused for its shape gives code 0.
    struct Case {
        const char* reply;
        int64_t code; // -1: a token
        const char* token;
        int64_t dsid;
    } cases[] = {
        { R"({"token":"abc","dsid":42})", -1, "abc", 42 },
        { R"({"token":"abc","dsid":"42","error_code":0})", -1, "abc", 42 },
        { R"({"token":"abc","dsid":42,"error_code":null})", -1, "abc", 42 },
        { R"({"error_code":7})", 7, "", 0 },
        { R"([])", 0, "", 0 },
        { R"("token")", 0, "", 0 },
        // Refused: the token becomes a header, the dsid a decimal header.
        { R"({"token":"","dsid":42})", 0, "", 0 },
        { R"({"token":null,"dsid":42})", 0, "", 0 },
        { R"({"token":5,"dsid":42})", 0, "", 0 },
        { R"({"token":"a\r\nX-Extra: 1","dsid":42})", 0, "", 0 },
        { R"({"token":"a\tb","dsid":42})", 0, "", 0 },
        { R"({"token":"abc","dsid":"4x2"})", 0, "", 0 },
        { R"({"token":"abc","dsid":4.5})", 0, "", 0 },
        { R"({"token":"abc"})", 0, "", 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // The response ID comes from the caller, not from the reply, and the token keeps it.
        auto token = PLXFilerToken::fromReply(json(c.reply), 77);
        if (c.code == -1) {
            ASSERT_TRUE(token) << token.error();
            EXPECT_EQ(token->formResponseID(), 77);
            EXPECT_EQ(token->token(), c.token);
            EXPECT_EQ(token->dsid(), c.dsid);
            continue;
        }
        ASSERT_FALSE(token);
        EXPECT_EQ(token.error().domain, "PLXFilerErrorDomain");
        EXPECT_EQ(token.error().code, c.code);
    }
}
