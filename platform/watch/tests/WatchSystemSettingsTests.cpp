/*
 * Drives a WatchSystemSettings channel against a simulated watch and checks what its completions
 * deliver, how the watch's own state changes, and how the static readers decode reply
 * dictionaries. A typical test arranges the simulated watch first, sends a request through the
 * channel, moves the environment's clock with env.advance, and only then looks at the shared
 * Answer that the completion filled in. Failures are armed on the simulated watch by request kind,
 * so arming has to come before the request it should hit. The later tests feed the readers
 * hand-built dictionaries and run text commands that alter the simulated watch's answers.
 */
#include "WatchTestFixture.h"

#include "platform/watch/SimulatedWatchScript.h"
#include "platform/watch/WatchSystemSettings.h"

#include <limits>

using namespace vyra;

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;

// Pairs one simulated watch before every test. The channel is a member initializer, so it exists
// before SetUp pairs anything and cannot be given a watch when it is created.
class WatchSystemSettingsTest : public vyra::testing::WatchTest {
protected:
    // Record of one request's outcome. It is held by shared_ptr and captured by value in the
    // completion, so a completion that runs after the test has dropped its own pointer still
    // writes to live memory. The counter is what lets a test tell a second completion from a
    // single one.
    struct Answer {
        int calls = 0;
        std::optional<Dictionary> reply;
        std::optional<Error> error;
    };
    void SetUp() override
    {
        // The base set-up comes first because adding and pairing a watch rely on what the base
        // fixture prepares.
        WatchTest::SetUp();
        watch = addWatch();
        device = pairByMagicCode(watch);
    }
    std::shared_ptr<Answer> requestUsage()
    {
        auto answer = std::make_shared<Answer>();
        channel->requestUsage([answer](std::optional<Dictionary> reply, std::optional<Error> error) {
            // The channel was created with the main queue as its reply queue, so the completion
            // has to arrive on the main thread.
            EXPECT_TRUE(TaskQueues::isMainThread());
            ++answer->calls;
            answer->reply = std::move(reply);
            answer->error = std::move(error);
        });
        return answer;
    }
    // Adapter for the requests that report only an optional error. It calls send before returning,
    // which is why callers can pass lambdas that capture their locals by reference. The reply
    // field of the Answer stays empty here.
    std::shared_ptr<Answer> track(std::function<void(WatchSystemSettings::Completion)> send)
    {
        auto answer = std::make_shared<Answer>();
        send([answer](std::optional<Error> error) {
            ++answer->calls;
            answer->error = std::move(error);
        });
        return answer;
    }

    SimulatedWatchPtr watch;
    PairedWatchDevicePtr device;
    std::shared_ptr<WatchSystemSettings> channel = WatchSystemSettings::create(TaskQueues::main());
};

TEST_F(WatchSystemSettingsTest, TheUsageRequestAnswersTheWatchsFiguresOnTheReplyQueue)
{
    // 2^40 is 1099511627776, which does not fit in 32 bits, so a narrowing anywhere between the
    // watch and byteCount would show up as a different number.
    watch->systemSettings().setUsageValue(WatchSystemSettings::kUsedStorageKey, Value(int64_t(1) << 40));
    auto answer = requestUsage();
    env.advance(2);
    ASSERT_EQ(answer->calls, 1);
    ASSERT_TRUE(answer->reply.has_value());
    EXPECT_FALSE(answer->error.has_value());
    EXPECT_EQ(WatchSystemSettings::byteCount(*answer->reply, WatchSystemSettings::kUsedStorageKey), uint64_t(1) << 40);
    auto bundles = WatchSystemSettings::bundleUsages(*answer->reply);
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].bundleIdentifier, "com.quelm.VeskSettings");
    EXPECT_TRUE(bundles[0].purgeable);
    EXPECT_EQ(bundles[0].categories.size(), 2u);
    // By now the request has been answered, and moving on by the full time-out passes the moment
    // at which a timer left running would fire.
    env.advance(WatchSystemSettings::kRequestTimeout);
    EXPECT_EQ(answer->calls, 1) << "the time-out passing later adds no second completion";
}

TEST_F(WatchSystemSettingsTest, EachRequestEndsOnceWithAnErrorWhenTheWatchCannotAnswer)
{
    // One way for a request to fail: arrange puts the watch in that state, wait is how far the
    // clock must move before the answer is due, and code is the error expected.
    struct Case {
        const char* name;
        std::function<void(SimulatedWatch&)> arrange;
        double wait;
        int64_t code;
    };
    // The refusal is armed with 7 here and with 3 in a later test, yet both expect kErrorRefused,
    // so the reported code does not follow the number passed in.
    const Case cases[] = {
        { "unreachable before the request", [](SimulatedWatch& w) { w.setReachable(false); }, 0,
            WatchSystemSettings::kErrorWatchUnreachable },
        { "refused once by the watch", [](SimulatedWatch& w) { w.systemSettings().failNextRequest(Kind::Usage, 7); }, 1,
            WatchSystemSettings::kErrorRefused },
        { "silent past the time-out", [](SimulatedWatch& w) { w.systemSettings().silenceNextRequest(Kind::Usage); },
            WatchSystemSettings::kRequestTimeout, WatchSystemSettings::kErrorTimedOut },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*watch);
        auto answer = requestUsage();
        // Only the silent case has a lower bound to check: 0.01 short of the time-out there must
        // be no completion yet. The full wait that follows then carries the clock well past the
        // limit.
        if (c.code == WatchSystemSettings::kErrorTimedOut) {
            env.advance(c.wait - 0.01);
            EXPECT_EQ(answer->calls, 0) << "no answer before the time-out";
        }
        env.advance(c.wait);
        // The unreachable case waits 0, so its completion depends on queued work being run here
        // rather than on the clock moving.
        env.runUntilIdle();
        ASSERT_EQ(answer->calls, 1);
        EXPECT_FALSE(answer->reply.has_value());
        ASSERT_TRUE(answer->error.has_value());
        EXPECT_EQ(answer->error->domain, WatchSystemSettings::kErrorDomain);
        EXPECT_EQ(answer->error->code, c.code);
        env.advance(WatchSystemSettings::kRequestTimeout);
        EXPECT_EQ(answer->calls, 1);
        // The first case leaves the watch unreachable. Without this reset the next case would fail
        // for that reason instead of its own.
        watch->setReachable(true);
    }
    auto next = requestUsage();
    env.advance(2);
    EXPECT_TRUE(next->reply.has_value()) << "an injected failure strikes only once";
}

TEST_F(WatchSystemSettingsTest, AWatchThatGoesOutOfReachDuringTheRequestTimesOut)
{
    auto answer = requestUsage();
    // The watch is still reachable when the request is sent and drops out before the clock moves.
    // The expected error is therefore the time-out, not the unreachable code given when the watch
    // is away beforehand.
    watch->setReachable(false);
    env.advance(WatchSystemSettings::kRequestTimeout);
    ASSERT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->error->code, WatchSystemSettings::kErrorTimedOut);
}

TEST_F(WatchSystemSettingsTest, NoPairedWatchIsUnreachable)
{
    registry->resetForTesting();
    auto answer = requestUsage();
    env.runUntilIdle();
    ASSERT_EQ(answer->calls, 1);
    EXPECT_EQ(answer->error->code, WatchSystemSettings::kErrorWatchUnreachable);
}

TEST_F(WatchSystemSettingsTest, PurgeRemovesOnlyThatBundle)
{
    // Taken before the purge and kept as a copy, so the same record can be sent a second time once
    // the watch no longer lists the bundle.
    auto bundle = WatchSystemSettings::bundleUsages(watch->systemSettings().usage()).at(0);
    auto purged = track([&](auto done) { channel->purgeUsageBundle(bundle, done); });
    env.advance(2);
    ASSERT_EQ(purged->calls, 1);
    EXPECT_FALSE(purged->error.has_value());
    EXPECT_TRUE(WatchSystemSettings::bundleUsages(watch->systemSettings().usage()).empty());
    EXPECT_EQ(watch->systemSettings().purgedBundles(), std::vector<std::string> { "com.quelm.VeskSettings" });

    auto again = track([&](auto done) { channel->purgeUsageBundle(bundle, done); });
    env.advance(2);
    ASSERT_TRUE(again->error.has_value());
    EXPECT_EQ(again->error->code, WatchSystemSettings::kErrorNoSuchBundle);
}

TEST_F(WatchSystemSettingsTest, RenameChangesTheWatchOnlyWithANameThatIsNotBlank)
{
    for (const char* blank : { "", "   ", "\t\n" }) {
        SCOPED_TRACE(std::string("name '") + blank + "'");
        auto renamed = track([&](auto done) { channel->renameWatch(blank, done); });
        env.advance(2);
        ASSERT_EQ(renamed->calls, 1);
        ASSERT_TRUE(renamed->error.has_value());
        EXPECT_EQ(renamed->error->code, WatchSystemSettings::kErrorInvalidArgument);
        EXPECT_EQ(watch->identity().name, "Watch");
    }
    // A valid name with a refused request: the name must stay "Watch", which shows that the change
    // depends on the request succeeding and not just on the argument check.
    watch->systemSettings().failNextRequest(Kind::Rename, 3);
    auto refused = track([&](auto done) { channel->renameWatch("Kitchen", done); });
    env.advance(2);
    EXPECT_TRUE(refused->error.has_value());
    EXPECT_EQ(watch->identity().name, "Watch");

    auto renamed = track([&](auto done) { channel->renameWatch("Kitchen", done); });
    env.advance(2);
    EXPECT_FALSE(renamed->error.has_value());
    EXPECT_EQ(watch->identity().name, "Kitchen");
}

TEST_F(WatchSystemSettingsTest, EraseUnpairsThroughTheRegistryAndAFailedOneLeavesThePairing)
{
    watch->systemSettings().failNextRequest(Kind::Erase, 9);
    auto failed = track([&](auto done) { channel->eraseWatch(done); });
    // Waits as long as a successful erase would need, so an unpairing wrongly started by the
    // failed request would have had time to finish before the registry is checked.
    env.advance(PairedWatchRegistry::kUnpairDelay + 2);
    EXPECT_TRUE(failed->error.has_value());
    EXPECT_EQ(registry->pairedDevices().size(), 1u);

    auto erased = track([&](auto done) { channel->eraseWatch(done); });
    env.advance(PairedWatchRegistry::kUnpairDelay + 2);
    EXPECT_FALSE(erased->error.has_value());
    EXPECT_TRUE(registry->pairedDevices().empty());
}

TEST_F(WatchSystemSettingsTest, ReplyValuesOfTheWrongTypeReadAsMissing)
{
    // Each entry is a near miss for some reader. For instance, -1 cast to an unsigned 64-bit value
    // would read as 18446744073709551615, and an integer 1 could pass for true, but both must come
    // back as nullopt.
    const Dictionary reply { { "text", Value("12") }, { "negative", Value(int64_t(-1)) }, { "real", Value(2.5) },
        { "big", Value(std::numeric_limits<int64_t>::max()) }, { "flag", Value(int64_t(1)) },
        { "records", Value("not a list") } };
    EXPECT_EQ(WatchSystemSettings::byteCount(reply, "text"), std::nullopt);
    EXPECT_EQ(WatchSystemSettings::byteCount(reply, "negative"), std::nullopt);
    EXPECT_EQ(WatchSystemSettings::byteCount(reply, "real"), std::nullopt);
    EXPECT_EQ(WatchSystemSettings::byteCount(reply, "absent"), std::nullopt);
    // The upper edge of the range: 9223372036854775807 is the largest signed value and must come
    // through unchanged.
    EXPECT_EQ(WatchSystemSettings::byteCount(reply, "big"), uint64_t(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(WatchSystemSettings::boolean(reply, "flag"), std::nullopt);
    EXPECT_EQ(WatchSystemSettings::real(reply, "text"), std::nullopt);
    EXPECT_EQ(WatchSystemSettings::real(reply, "real"), 2.5);
    EXPECT_TRUE(WatchSystemSettings::appUsages({ { WatchSystemSettings::kAppUsagesKey, Value("x") } }).empty());
}

TEST_F(WatchSystemSettingsTest, LegalLocalesAndAccountRequestsAnswerTheWatchsValuesOrFailByKind)
{
    using Request = void (WatchSystemSettings::*)(WatchSystemSettings::ReplyCompletion);
    // Pairs a request method with the kind used to arm its failure. The two must match, since a
    // failure armed for another kind would leave the second request of the loop to succeed.
    struct Case {
        const char* name;
        Request request;
        Kind kind;
        std::function<void(const Dictionary&)> check;
    };
    // Passing nullopt takes the document out of the reply, so the check below expects the reader
    // to find no string under this key.
    watch->systemSettings().setLegalDocument(WatchSystemSettings::kRFExposureKey, std::nullopt);
    watch->systemSettings().setCloudAccountPersonIDs({ "1001", "2002" });
    const Case cases[] = {
        { "legal documents", &WatchSystemSettings::requestLegalDocuments, Kind::LegalDocuments,
            [](const Dictionary& reply) {
                EXPECT_TRUE(WatchSystemSettings::string(reply, WatchSystemSettings::kLicenseKey).has_value());
                EXPECT_TRUE(WatchSystemSettings::string(reply, WatchSystemSettings::kLegalNoticesKey).has_value());
                EXPECT_FALSE(WatchSystemSettings::string(reply, WatchSystemSettings::kRFExposureKey).has_value());
            } },
        { "locales info", &WatchSystemSettings::requestLocalesInfo, Kind::LocalesInfo,
            [](const Dictionary& reply) {
                auto calendars = WatchSystemSettings::strings(reply, WatchSystemSettings::kSupportedCalendarsKey);
                EXPECT_NE(std::find(calendars.begin(), calendars.end(), "gregorian"), calendars.end());
                EXPECT_FALSE(WatchSystemSettings::strings(reply, WatchSystemSettings::kSystemLanguagesKey).empty());
                // A missing "*_TH" entry makes at() throw, which also fails the test.
                EXPECT_EQ(
                    WatchSystemSettings::stringDictionary(reply, WatchSystemSettings::kDefaultCalendarsKey).at("*_TH"),
                    "buddhist");
            } },
        { "cloud accounts", &WatchSystemSettings::requestCloudAccountInfo, Kind::CloudAccountInfo,
            [](const Dictionary& reply) {
                EXPECT_EQ(WatchSystemSettings::accountPersonIDs(reply), (std::vector<std::string> { "1001", "2002" }));
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto good = std::make_shared<Answer>();
        // Builds a completion bound to the Answer it is given, so the good and the bad request of
        // a case are counted separately.
        auto record = [](std::shared_ptr<Answer> answer) {
            return [answer](std::optional<Dictionary> reply, std::optional<Error> error) {
                ++answer->calls;
                answer->reply = std::move(reply);
                answer->error = std::move(error);
            };
        };
        (channel.get()->*c.request)(record(good));
        env.advance(2);
        ASSERT_EQ(good->calls, 1);
        ASSERT_TRUE(good->reply.has_value());
        c.check(*good->reply);

        // Armed only after the good request has been answered, because it strikes the next request
        // of this kind.
        watch->systemSettings().failNextRequest(c.kind, 3);
        auto bad = std::make_shared<Answer>();
        (channel.get()->*c.request)(record(bad));
        env.advance(2);
        ASSERT_EQ(bad->calls, 1);
        ASSERT_TRUE(bad->error.has_value());
        EXPECT_EQ(bad->error->code, WatchSystemSettings::kErrorRefused);
    }
}

TEST_F(WatchSystemSettingsTest, ListReadersSkipEntriesOfAnotherType)
{
    // The list keeps "a" and "b" and drops the 1, and the map keeps x and drops the boolean n. Of
    // the three accounts, the first has an integer personID and the second is not a dictionary, so
    // only "7" is left.
    const Dictionary reply { { "list", Array { "a", int64_t(1), "b" } },
        { "map", Dictionary { { "x", "y" }, { "n", true } } },
        { WatchSystemSettings::kAccountsKey,
            Array { Dictionary { { "personID", int64_t(5) } }, "junk", Dictionary { { "personID", "7" } } } } };
    EXPECT_EQ(WatchSystemSettings::strings(reply, "list"), (std::vector<std::string> { "a", "b" }));
    EXPECT_TRUE(WatchSystemSettings::strings(reply, "map").empty());
    EXPECT_EQ(
        WatchSystemSettings::stringDictionary(reply, "map"), (std::map<std::string, std::string> { { "x", "y" } }));
    EXPECT_EQ(WatchSystemSettings::accountPersonIDs(reply), (std::vector<std::string> { "7" }));
}

TEST_F(WatchSystemSettingsTest, WatchCommandsSetTheLegalLocalesAndAccountAnswers)
{
    // One command line, whether it should be accepted, and a look at the resulting state. Rejected
    // lines carry a null check.
    struct Case {
        const char* line;
        bool ok;
        std::function<void(SimulatedWatchSystemSettings&)> check;
    };
    // The rows run in order against the same watch and their effects add up. The "*_IL" row
    // expects "*_TH" to be present still, so it has to stay ahead of the row that removes "*_TH".
    const Case cases[] = {
        { "watch legal license <p>Short</p>", true,
            [](auto& s) { EXPECT_EQ(s.legalDocuments().at("license"), Value("<p>Short</p>")); } },
        { "watch legal rfExposure none", true, [](auto& s) { EXPECT_FALSE(s.legalDocuments().count("rfExposure")); } },
        { "watch legal warranty <p/>", false, nullptr },
        { "watch locales supportedCalendars gregorian japanese", true,
            [](auto& s) {
                EXPECT_EQ(WatchSystemSettings::strings(s.localesInfo(), WatchSystemSettings::kSupportedCalendarsKey),
                    (std::vector<std::string> { "gregorian", "japanese" }));
            } },
        { "watch locales calendars gregorian", false, nullptr },
        { "watch default-calendar *_IL hebrew", true,
            [](auto& s) {
                auto calendars
                    = WatchSystemSettings::stringDictionary(s.localesInfo(), WatchSystemSettings::kDefaultCalendarsKey);
                EXPECT_EQ(calendars.at("*_IL"), "hebrew");
                EXPECT_EQ(calendars.at("*_TH"), "buddhist") << "the others stay";
            } },
        { "watch default-calendar *_TH none", true,
            [](auto& s) {
                EXPECT_FALSE(
                    WatchSystemSettings::stringDictionary(s.localesInfo(), WatchSystemSettings::kDefaultCalendarsKey)
                        .count("*_TH"));
            } },
        { "watch cloud-accounts 7 8", true,
            [](auto& s) {
                // The numbers typed in the command must be stored as strings, since
                // accountPersonIDs skips integer IDs.
                EXPECT_EQ(WatchSystemSettings::accountPersonIDs(s.cloudAccountInfo()),
                    (std::vector<std::string> { "7", "8" }));
            } },
        { "watch fail-settings locales silent", true, [](auto& s) { EXPECT_TRUE(s.takeInjected(Kind::LocalesInfo)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The command is given no watch, yet its effect is looked for on the fixture's watch, the
        // only one this test adds.
        auto result = SimulatedWatchScript::execute(c.line);
        EXPECT_EQ(result.ok(), c.ok);
        if (c.ok && c.check)
            c.check(watch->systemSettings());
    }
}

}
