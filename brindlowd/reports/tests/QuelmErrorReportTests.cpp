// The report base: identifiers, the device key with its time limit (manual clock), the guarded log and syslog
// excerpt, and the device facts that head a report.
#include "brindlowd/reports/QuelmErrorReport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <unistd.h>

using brindlowd::QuelmErrorReport;
using vyra::Value;

namespace {

// The device query and the stalled-log flag are static in QuelmErrorReport, so one test's settings
// would reach the next. The fixture clears them around each test, while answer() plays the device
// and timed() measures waits on the manual clock.
class ReportBase : public ::testing::Test {
protected:
    void SetUp() override { QuelmErrorReport::resetSystemLogStalled(); }
    void TearDown() override
    {
        // A worker may still be blocked in release.wait(), using this fixture's members. It is
        // woken and run to its end before the query is taken away; otherwise it could outlive the
        // semaphore it waits on.
        release.signal();
        environment.runUntilIdle();
        QuelmErrorReport::setDeviceQuery(nullptr);
        QuelmErrorReport::resetSystemLogStalled();
    }

    // Answers `answers`, and never answers "InverseDeviceID" when `silent` (until the test ends).
    void answer(std::map<std::string, Value> answers, bool silent = false)
    {
        // The answers are copied into the query, so a query running on another thread doesn't
        // depend on the caller's map. Only the semaphore is reached through the fixture.
        QuelmErrorReport::setDeviceQuery([this, answers, silent](std::string_view key) {
            if (silent && key == "InverseDeviceID")
                release.wait();
            // A key with no entry gives an empty Value, which is how a test says that the device
            // has no answer.
            auto found = answers.find(std::string(key));
            return found == answers.end() ? Value() : found->second;
        });
    }

    // Runs `call` on a thread of its own; whenever it waits with a deadline, the manual clock moves a tenth of a
    // second. The platform time the call took.
    double timed(const std::function<void()>& call)
    {
        std::atomic<bool> done { false };
        double start = environment.now();
        std::thread caller([&] {
            call();
            done.store(true);
        });
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done.load() && std::chrono::steady_clock::now() < deadline) {
            // The clock moves only while something waits with a deadline. A call that returns
            // without such a wait therefore measures exactly 0.0, and a two-second limit is
            // reached after about twenty steps of 0.1.
            if (environment.hasTimedWaiter())
                environment.advance(0.1);
            else
                std::this_thread::yield();
        }
        // Joining first makes whatever the call wrote through its captured references readable by
        // the test without a race.
        caller.join();
        return environment.now() - start;
    }

    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    vyra::Semaphore release;
};

}

TEST_F(ReportBase, IncidentIdentifiersAreFixedPerReport)
{
    QuelmErrorReport first("crash");
    QuelmErrorReport second("crash");
    EXPECT_EQ(first.logType(), "crash");
    std::string id = first.incidentID();
    // The pattern is a random (version 4) UUID in capitals: the third group starts with 4 and the
    // fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << id;
    EXPECT_EQ(first.incidentID(), id);
    EXPECT_NE(second.incidentID(), id);
    EXPECT_STREQ(QuelmErrorReport::xattrName(), "LogType");
}

// The limit is bounded on both sides: at least 2.0 seconds, and under 2.05, so not even one
// further clock step of 0.1 is spent. The second call has to come from the stored result, because
// the query is still silent.
TEST_F(ReportBase, ASilentDeviceQueryGivesTheTimeOutKeyAfterTwoSecondsThenAtOnce)
{
    answer({}, true);
    QuelmErrorReport report("crash");
    std::string key;
    double took = timed([&] { key = report.deviceID(); });
    EXPECT_EQ(key, QuelmErrorReport::kDeviceIDTimedOut);
    EXPECT_GE(took, 2.0);
    EXPECT_LT(took, 2.05);
    EXPECT_EQ(std::string(QuelmErrorReport::kDeviceIDTimedOut).size(), 40u);
    EXPECT_EQ(timed([&] { key = report.deviceID(); }), 0.0) << "fixed for the report, asked no more";
    EXPECT_EQ(key, QuelmErrorReport::kDeviceIDTimedOut);
}

TEST_F(ReportBase, TheDeviceKeyIsTheAnswerOrThePlaceholderForNone)
{
    struct Case {
        Value answer;
        std::string key;
    };
    // An empty string and a number are treated like no answer at all, so only a non-empty string
    // can become the key.
    const Case cases[] = {
        { Value("0123456789abcdef"), "0123456789abcdef" },
        { Value(""), QuelmErrorReport::kDeviceIDMissing },
        { Value(), QuelmErrorReport::kDeviceIDMissing },
        { Value(int64_t { 7 }), QuelmErrorReport::kDeviceIDMissing },
    };
    for (const auto& c : cases) {
        answer({ { "InverseDeviceID", c.answer } });
        // The key is fixed once a report has asked for it, so each row needs a new report to see
        // its own answer.
        QuelmErrorReport report("crash");
        std::string key;
        timed([&] { key = report.deviceID(); });
        EXPECT_EQ(key, c.key);
    }
}

TEST_F(ReportBase, TheSyslogExcerptHoldsTheProcessMessagesOnInternalDevices)
{
    QuelmErrorReport report("crash");
    answer({});
    // With no capability answered the excerpt is wholly empty, without even the heading. The same
    // report gives text further down, so this decision isn't kept in the report.
    EXPECT_EQ(report.getSyslogForPid(::getpid(), "Syslog:\n"), "") << "a customer device";

    answer({ { "CarrierInstallCapability", Value(true) } });
    vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, "test", "first line");
    vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "test", "second line");
    std::string excerpt;
    timed([&] { excerpt = report.getSyslogForPid(::getpid(), "Syslog:\n"); });
    EXPECT_EQ(excerpt.rfind("Syslog:\n", 0), 0u);
    std::string pid = "[" + std::to_string(::getpid()) + "]: ";
    EXPECT_NE(excerpt.find(pid + "<Notice> test: first line\n"), std::string::npos) << excerpt;
    EXPECT_LT(excerpt.find("first line"), excerpt.find(pid + "<Error> test: second line\n"));
    EXPECT_EQ(excerpt.substr(excerpt.size() - 2), "\n\n");

    // No line was logged under this other process number. The heading then stays and "None found"
    // takes the place of the messages, unlike the empty result for a customer device.
    timed([&] { excerpt = report.getSyslogForPid(::getpid() + 100000, "P\n"); });
    EXPECT_EQ(excerpt, "P\nNone found\n\n");
}

TEST_F(ReportBase, AfterOneStalledLogWriteTheLogStoreIsLeftAlone)
{
    answer({ { "InternalBuild", Value(true) } });
    // The closure blocks until TearDown signals, so logSafely has to give up by its time limit.
    // That sets the static flag which the rest of the test depends on.
    double took = timed([&] { QuelmErrorReport::logSafely([this] { release.wait(); }); });
    EXPECT_GE(took, 2.0);
    EXPECT_TRUE(QuelmErrorReport::systemLogStalled());

    bool ran = false;
    // With the flag set the closure is dropped, not queued: no time passes and ran stays false.
    EXPECT_EQ(timed([&] { QuelmErrorReport::logSafely([&ran] { ran = true; }); }), 0.0);
    EXPECT_FALSE(ran);
    QuelmErrorReport report("crash");
    std::string excerpt;
    timed([&] { excerpt = report.getSyslogForPid(::getpid(), "Syslog:\n"); });
    // A stalled log leaves a bare newline, which tells this case from the empty string of a
    // customer device and from "None found".
    EXPECT_EQ(excerpt, "\n");
}

TEST_F(ReportBase, TheDeviceIdentifierLineNeedsTheCarrierSettingsMarker)
{
    answer({ { "UniqueDeviceID", Value("ABCDEF") } });
    EXPECT_EQ(QuelmErrorReport::systemIDWithDescription(true), "");
    // The marker is looked up by path at each call, so creating it between two calls is enough to
    // switch the line on. A plain directory serves as the marker.
    std::filesystem::create_directories(vyra::ContainerPaths::resolve(QuelmErrorReport::kCarrierSettingsMarker));
    EXPECT_EQ(QuelmErrorReport::systemIDWithDescription(true), "UDID:                ABCDEF\n");
    EXPECT_EQ(QuelmErrorReport::systemIDWithDescription(false), "ABCDEF");
    // The argument chooses between the labelled line and the bare value. In the bare form, a value
    // of the wrong type and no value at all give two different texts.
    answer({ { "UniqueDeviceID", Value(int64_t { 5 }) } });
    EXPECT_EQ(QuelmErrorReport::systemIDWithDescription(false), "ERROR UDID was not a string");
    answer({});
    EXPECT_EQ(QuelmErrorReport::systemIDWithDescription(false), "UDID was null");
}

TEST_F(ReportBase, TheSystemVersionShowsMissingFieldsAsQuestionMarks)
{
    EXPECT_EQ(QuelmErrorReport::systemVersionDescription(), "Vyra 1.0 (1A001a)");
    // The build number is left out of this dictionary, so its place in the brackets is the one
    // that must show question marks.
    vyra::Dictionary version { { vyra::DeviceInfo::kSystemVersionProductNameKey, Value("Vyra") },
        { vyra::DeviceInfo::kSystemVersionProductVersionKey, Value("2.0") } };
    auto path = vyra::ContainerPaths::resolve(vyra::DeviceInfo::kSystemVersionPath);
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(vyra::PropertyListCodec::writeFile(Value(version), path, vyra::PropertyListCodec::Format::Xml).ok());
    // The question marks are built at run time because two of them followed by a closing bracket
    // form a trigraph, which some language modes turn into another character.
    EXPECT_EQ(QuelmErrorReport::systemVersionDescription(), "Vyra 2.0 (" + std::string(3, '?') + ")");

    QuelmErrorReport report("crash");
    EXPECT_FALSE(report.hardwareModel().empty());
    EXPECT_FALSE(report.isDromlet());
    EXPECT_TRUE(QuelmErrorReport::kernelVersionDescription().has_value());
}
