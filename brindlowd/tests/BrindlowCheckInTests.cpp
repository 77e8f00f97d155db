/*
 * Tests the daemon's check-in path with real processes and sockets. The daemon runs inside the
 * test, and each client is this same binary started again with a filter for
 * BrindlowCheckInHelper.Client and a mode in its environment. A test usually posts a launch for
 * the helper's pid, lets it send, then drives the main run loop until the table or the log shows
 * the result. send() returning means only that the message is out, not that the daemon has handled
 * it, so a wait has to follow. The helper holds its connection until its input closes, which makes
 * ending it a disconnect for the daemon to notice.
 */
#include "brindlowd/BrindlowDaemon.h"
#include "brindlowd/client/BrindlowCheckInClient.h"
#include "brindlowd/tests/BrindlowTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/testing/TestProcess.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/RunLoop.h"
#include "platform/system/AppStateService.h"
#include "platform/system/ProcessInspector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace brindlowd;
using brindlowd::testing::logged;
using brindlowd::testing::loggedStartingWith;
using vyra::AppStateService;
using vyra::Dictionary;
using vyra::ServiceIpcMessage;
using vyra::Value;

namespace {

// Also the switch that tells a helper from a normal run: without it the Client test skips itself.
constexpr const char* kHelperModeVariable = "BRINDLOW_HELPER_MODE";
// Real processes and sockets: every wait is bounded, on the real clock.
constexpr double kWaitSeconds = 20;

// This test binary run again as a client of the daemon (see BrindlowCheckInHelper.Client): it waits for a
// byte on its input, sends what its mode says, writes "sent" and keeps its connection until its input closes.
class HelperProcess : public vyra::testing::TestProcess {
public:
    // The child gets the test's root through VYRA_ROOT, so it looks for the service where this
    // test's daemon offers it. The root must therefore be set before a helper is made.
    explicit HelperProcess(const std::string& mode)
        : TestProcess(
            { std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=BrindlowCheckInHelper.Client" },
            { std::string(kHelperModeVariable) + "=" + mode, "VYRA_ROOT=" + vyra::ContainerPaths::root().string() })
    {
    }
    // Lets it send, and waits until it has.
    bool send() { return write('g') && waitForOutput("sent\n"); }
};

void waitForInput()
{
    char byte;
    // Only an interrupted read is repeated. A byte, a closed input or another error ends the wait,
    // so the same function serves both as the start signal and as the wait for the end.
    while (::read(0, &byte, 1) < 0 && errno == EINTR) { }
}

// A check-in whose region is made as `kind` says.
ServiceIpcMessage checkInWithRegion(const std::string& kind)
{
    ServiceIpcMessage message(Dictionary { { kCommandKey, Value(int64_t { BRINDRLOW_CMD_KEEPALIVE }) },
        { kAbsoluteTimeKey, Value(int64_t { 1 }) }, { kNameKey, Value("Helper") } });
    // Stays -1 for a kind not handled below, such as "none", and the message then carries no
    // descriptor.
    int fd = -1;
    if (kind == "regular") {
        auto path = vyra::ContainerPaths::resolve("/var/tmp/helper-region");
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        (void)!::ftruncate(fd, 4096);
    } else if (kind == "unsealed" || kind == "small") {
        // MFD_ALLOW_SEALING is needed for "small": a memfd made without it refuses new seals.
        fd = ::memfd_create("helper", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        (void)!::ftruncate(fd, kind == "small" ? 16 : 4096);
        // "small" gets the shrink seal, leaving its 16 bytes as the reason to refuse it.
        // "unsealed" is the reverse: 4096 bytes, but without the seal.
        if (kind == "small")
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
    }
    if (fd >= 0)
        message.setDescriptor(kSharedMemoryKey, fd);
    return message;
}

// The preferences are written in the constructor and the daemon starts in SetUp, so it starts with
// the log level these tests' lines need. SetUp is also where ASSERT can be used, which a
// constructor doesn't allow.
class BrindlowCheckInTest : public ::testing::Test {
protected:
    BrindlowCheckInTest()
    {
        vyra::SystemConsoleLog::clearRecentLines();
        auto domain = vyra::PrefsDomainStore::forDomain(kPreferencesDomain);
        (void)domain->setObjectsForKeys({ { kEnabledKey, Value(true) }, { kLogLevelKey, Value(2) } });
    }
    void SetUp() override { ASSERT_TRUE(m_daemon.start().ok()); }

    BrindlowStateFile& table() { return m_daemon.stateFile(); }
    // Drives the main run loop instead of sleeping, because the daemon lives in this process and
    // needs the loop to receive messages and disconnects.
    bool waitFor(const std::function<bool()>& done) { return vyra::RunLoop::main().runUntil(done, kWaitSeconds); }
    bool waitForLine(const std::string& line)
    {
        return waitFor([&] { return logged(line); });
    }
    // What the app-state service posts when it sees the app start.
    void launch(pid_t pid, bool extension = false)
    {
        // Tests read the table right after launch() without waiting, so they rely on the daemon
        // handling this notification during the post.
        vyra::EventCenter::defaultCenter().post(AppStateService::kProcessStateChangedNotification, nullptr,
            AppStateService::processChange(
                AppStateService::kProcessStateLaunching, pid, "com.quelm.helper", extension));
    }
    // The helper runs the same binary, so its process name equals this process's. The daemon names
    // slots by it, not by the "Helper" the client sends in its message.
    std::string helperName() const { return *vyra::ProcessInspector::processName(::getpid()); }

    vyra::testing::ScopedRoot m_root;
    BrindlowDaemon m_daemon;
};

}

// Only does something when started by HelperProcess.
TEST(BrindlowCheckInHelper, Client)
{
    const char* mode = std::getenv(kHelperModeVariable);
    if (!mode)
        GTEST_SKIP() << "helper of the check-in tests";
    std::string kind = mode;
    bool otherUser = kind == "otheruid" || kind == "stranger";
    // The group has to change first: once the user id is no longer root, the process may not
    // change its group. Both happen before connecting, so the daemon sees the new ids as the
    // peer's. On failure the helper exits without writing "sent", and the test's send() fails.
    if (otherUser && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
        _exit(3);
    // Gives the test time to post the launch or prepare the table before the message arrives.
    waitForInput();
    // A refused peer may find its connection closed before its message is out.
    if (kind == "stranger") {
        auto refused = BrindlowCheckInClient::checkIn("Helper");
        std::printf("sent\n");
        // Standard output is a pipe here and so fully buffered; without the flush the test would
        // wait for "sent" until the helper exits.
        std::fflush(stdout);
        waitForInput();
        return;
    }
    // Both are declared outside the branches so that the connection stays open through the final
    // wait. Closed earlier, it would end the watch while the test is still looking at it.
    std::unique_ptr<BrindlowCheckInClient> client;
    vyra::ServiceIpcConnectionPtr connection;
    if (kind == "checkin" || kind == "checkin-twice" || kind == "stop" || kind == "otheruid") {
        auto checkedIn = BrindlowCheckInClient::checkIn("Helper");
        ASSERT_TRUE(checkedIn.ok()) << checkedIn.error().description();
        client = std::move(*checkedIn);
        if (kind == "checkin-twice") {
            ASSERT_TRUE(client->checkInAgain().ok());
        }
        if (kind == "stop") {
            ASSERT_TRUE(client->stop().ok());
        }
    } else {
        // The other modes build their message by hand, since they need regions or commands that
        // the client class isn't asked for here.
        auto connected = vyra::ServiceIpcConnection::connectToService(kServiceName);
        ASSERT_TRUE(connected.ok()) << connected.error().description();
        connection = *connected;
        auto message = kind == "command3" ? ServiceIpcMessage(Dictionary { { kCommandKey, Value(3) } })
                                          : checkInWithRegion(kind);
        ASSERT_TRUE(connection->send(message).ok());
    }
    std::printf("sent\n");
    std::fflush(stdout);
    waitForInput();
}

TEST_F(BrindlowCheckInTest, ALaunchingAppThatChecksInIsWatchedOnItsRunLoop)
{
    HelperProcess helper("checkin");
    ASSERT_GT(helper.pid(), 0);
    launch(helper.pid());
    auto slot = table().slotForPid(helper.pid());
    ASSERT_TRUE(slot);
    auto& entry = table().slot(*slot);
    EXPECT_EQ(entry.watch_state, WATCH_LAUNCHING);
    EXPECT_EQ(BrindlowStateFile::slotName(entry), helperName());
    // Fields of the packed table are copied before gtest takes references to them.
    EXPECT_EQ(double { entry.launch_timeout_ms }, 1200);
    EXPECT_EQ(table().listedSlots(), std::vector<uint32_t> { *slot });

    ASSERT_TRUE(helper.send());
    ASSERT_TRUE(waitFor([&] { return entry.watch_state == WATCH_RUN_LOOP; }));
    ASSERT_NE(table().beacon(*slot), nullptr);
    // From check-in on, the age is counted from the loop's last activity and no longer from the
    // start of the launch.
    EXPECT_EQ(uint64_t { entry.time_base }, uint64_t { table().beacon(*slot)->last_activity_time });
    EXPECT_NE(entry.beacon, 0u);
    // This line shows the name the client sent, while the slot keeps the process name checked
    // above.
    EXPECT_TRUE(logged("Launch complete now watching runloop in slot 0 | " + std::to_string(helper.pid())
        + " / Helper, interval=1200.000000"));

    // A second launch notification restarts the launch watch without a second node.
    launch(helper.pid());
    EXPECT_TRUE(
        logged("WARNING: " + helperName() + "(" + std::to_string(helper.pid()) + ") was already being watched."));
    EXPECT_EQ(table().nodeCount(), 1u);
    EXPECT_EQ(entry.watch_state, WATCH_LAUNCHING);

    // Copied before end(), because the disconnect line is looked up by pid afterwards.
    pid_t pid = helper.pid();
    helper.end();
    ASSERT_TRUE(waitForLine("Client disconnected: " + std::to_string(pid)));
    EXPECT_EQ(table().nodeCount(), 0u);
    // The slot stays in the table with no pid and in the idle state; only its node leaves the
    // list.
    EXPECT_EQ(entry.pid, INVALID_PID);
    EXPECT_EQ(entry.watch_state, WATCH_IDLE);
}

// A reader may still hold the first beacon when the second arrives. The old mapping must therefore
// outlive the replacement and go only when the reads end, which is why the count is 2 and then 1.
TEST_F(BrindlowCheckInTest, ASecondCheckInOnlyReplacesTheBeacon)
{
    HelperProcess helper("checkin-twice");
    launch(helper.pid());
    // As if a capture sequence were reading beacons meanwhile.
    table().beginBeaconReads();
    ASSERT_TRUE(helper.send());
    std::string resumed = "Resume/unlock shared memory offer from pid " + std::to_string(helper.pid());
    ASSERT_TRUE(waitForLine(resumed));
    auto slot = table().slotForPid(helper.pid());
    ASSERT_TRUE(slot);
    EXPECT_EQ(table().slot(*slot).watch_state, WATCH_RUN_LOOP);
    // The first mapping waits for the capture thread's sweep.
    EXPECT_EQ(table().mappingCount(), 2u);
    table().endBeaconReads();
    EXPECT_EQ(table().mappingCount(), 1u);
}

TEST_F(BrindlowCheckInTest, ACheckInBeforeAnyLaunchTakesASlotByNameAndANode)
{
    // An earlier instance of the same app left its slot behind.
    uint32_t old = table().appendSlot().value();
    BrindlowStateFile::setSlotName(table().slot(old), helperName());
    // A second slot without a name: it makes the scan cover 2 slots, and the count staying at 2
    // shows that the check-in reused the old slot instead of appending.
    table().appendSlot();
    HelperProcess helper("checkin");
    ASSERT_TRUE(helper.send());
    ASSERT_TRUE(waitFor([&] { return table().slot(old).watch_state == WATCH_RUN_LOOP; }));
    EXPECT_EQ(table().slot(old).pid, helper.pid());
    EXPECT_EQ(table().listedSlots(), std::vector<uint32_t> { old });
    EXPECT_EQ(table().count(), 2u);
    EXPECT_TRUE(logged(
        "Check-in from pid " + std::to_string(helper.pid()) + " beat the launch notification (2 slots scanned)"));

    // Another instance of the app takes the slot by name; its stop command ends the watch.
    helper.end();
    ASSERT_TRUE(waitFor([&] { return table().nodeCount() == 0; }));
    HelperProcess stopper("stop");
    ASSERT_TRUE(stopper.send());
    ASSERT_TRUE(waitForLine("No longer watching process " + helperName() + "(" + std::to_string(stopper.pid()) + ")"));
    EXPECT_EQ(table().nodeCount(), 0u);
    // Ending the watch clears the pid but keeps the name, which is how the next instance of the
    // app finds its slot again.
    EXPECT_EQ(table().slotForName(helperName()), old);
    EXPECT_EQ(table().slot(old).pid, INVALID_PID);
}

// The daemon reads the beacon from memory the client owns. If the client could shrink the region,
// a later read past its end would raise SIGBUS in the daemon, so a region without the shrink seal
// is refused, just as a too small one is.
TEST_F(BrindlowCheckInTest, ARegionThatCouldShrinkOrIsMissingEndsTheWatch)
{
    struct Case {
        const char* mode;
        const char* line;
    };
    Case cases[] = {
        { "unsealed", "Something wrong w/ shmem" },
        { "small", "Something wrong w/ shmem" },
        { "regular", "Something wrong w/ shmem" },
        { "none", "Didn't get shmem from no longer watching " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        vyra::SystemConsoleLog::clearRecentLines();
        HelperProcess helper(c.mode);
        launch(helper.pid());
        // Makes sure there is a watch to end; otherwise the zero below would prove nothing.
        ASSERT_EQ(table().nodeCount(), 1u);
        ASSERT_TRUE(helper.send());
        std::string line = c.line;
        // A trailing space marks a line that ends in the helper's pid, known only once the process
        // runs.
        if (line.back() == ' ')
            line += std::to_string(helper.pid());
        ASSERT_TRUE(waitForLine(line));
        EXPECT_EQ(table().nodeCount(), 0u);
        EXPECT_EQ(table().slotForPid(helper.pid()), std::nullopt);
        // A refused region must not leave a mapping behind either.
        EXPECT_EQ(table().mappingCount(), 0u);
    }
}

TEST_F(BrindlowCheckInTest, AnUnknownCommandIsLoggedAndIgnored)
{
    HelperProcess helper("command3");
    ASSERT_TRUE(helper.send());
    // Only the start is compared, as the rest of the line depends on the message.
    ASSERT_TRUE(waitFor([] { return loggedStartingWith("Don't know how to handle 0x"); }));
    EXPECT_EQ(table().count(), 0u);
    EXPECT_EQ(table().nodeCount(), 0u);
}

TEST_F(BrindlowCheckInTest, OnlyTheDaemonsUserAndTheAppsUserMayCheckIn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a client of another user needs root to be made (setresuid)";
    // The other user must reach the socket to be refused by the daemon rather than by the folders.
    std::filesystem::permissions(m_root.path(),
        std::filesystem::perms::owner_all | std::filesystem::perms::group_exec | std::filesystem::perms::others_exec);
    {
        // The inner scope ends the refused helper before the allowed one is started.
        HelperProcess stranger("stranger");
        ASSERT_TRUE(stranger.send());
        ASSERT_TRUE(
            waitForLine("Refusing check-in connection from pid " + std::to_string(stranger.pid()) + " of uid 65534"));
        EXPECT_EQ(table().count(), 0u);
    }
    // The user apps run as, once set, is let in.
    ASSERT_TRUE(vyra::PrefsDomainStore::forDomain(kPreferencesDomain)->setIntegerForKey(65534, kAppUserIdKey).ok());
    // Called directly so that the running daemon takes over the new user id before the helper
    // connects.
    m_daemon.settings().refreshPreferences(table());
    HelperProcess app("otheruid");
    ASSERT_TRUE(app.send());
    ASSERT_TRUE(waitFor([&] { return table().nodeCount() == 1; }));
    // Slot 0 is still free at this point because the refused client was given none.
    EXPECT_EQ(table().slot(0).pid, app.pid());
}

TEST_F(BrindlowCheckInTest, ExtensionsAndPeersWithoutAPidAreNeverWatched)
{
    launch(::getpid(), true);
    EXPECT_EQ(table().count(), 0u);
    EXPECT_TRUE(logged("Ignoring extension pid " + std::to_string(::getpid())));

    // A descriptor that is no socket has no peer credentials.
    int fd = ::memfd_create("not-a-socket", MFD_CLOEXEC);
    auto connection = vyra::ServiceIpcConnection::adoptSocket(fd);
    vyra::ServiceIpcEvent event;
    event.message = ServiceIpcMessage(Dictionary { { kCommandKey, Value(1) } });
    m_daemon.checkInService().handleClientMessage(connection, event);
    EXPECT_TRUE(logged("-1 is not a valid pid to watch"));
    EXPECT_EQ(table().count(), 0u);
}

TEST_F(BrindlowCheckInTest, AppStateChangesEndTheWatchAndAFullTableIgnoresANewName)
{
    // Takes all 131 slots under other names. A launch then finds neither its own name nor room to
    // append, and is logged and dropped with the table unchanged.
    for (uint32_t i = 0; i < kStateFileCapacity; ++i) {
        uint32_t slot = table().appendSlot().value();
        BrindlowStateFile::setSlotName(table().slot(slot), "Other" + std::to_string(i));
    }
    launch(::getpid());
    EXPECT_EQ(table().nodeCount(), 0u);
    EXPECT_EQ(table().count(), kStateFileCapacity);
    EXPECT_TRUE(logged("Unable to watch " + helperName() + "(" + std::to_string(::getpid())
        + "): all 131 slots of the state file are handed out"));

    // A name the table holds is still watched, and ended by the app's end or its going to the background.
    struct Case {
        const char* name;
        int64_t state;
        bool ends;
    };
    Case cases[] = {
        { "terminated", AppStateService::kProcessStateTerminated, true },
        { "background", AppStateService::kProcessStateBackground, true },
        { "another state", 1, false },
    };
    // Giving one slot the app's name is enough to make launches work again in the full table; they
    // take slot 7 and append nothing.
    BrindlowStateFile::setSlotName(table().slot(7), helperName());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch(::getpid());
        ASSERT_EQ(table().slotForPid(::getpid()), 7u);
        vyra::EventCenter::defaultCenter().post(AppStateService::kProcessStateChangedNotification, nullptr,
            AppStateService::processChange(c.state, ::getpid(), "com.quelm.helper"));
        EXPECT_EQ(table().nodeCount(), c.ends ? 0u : 1u);
        // Ends the watch that "another state" leaves running, so that no case starts with one from
        // the case before.
        table().stopWatchingPid(::getpid());
    }
    // Changes without the keys they need are ignored.
    vyra::EventCenter::defaultCenter().post(AppStateService::kProcessStateChangedNotification, nullptr,
        Dictionary {
            { AppStateService::kProcessStateKey, Value(8) }, { AppStateService::kProcessIsExtensionKey, Value(0) } });
    EXPECT_TRUE(logged("Ignoring app state change because couldn't get pid"));
}

// A full table is treated differently here than for a launch: the check-in moves the state file to
// its .bad path instead of only logging, and the client is not watched.
TEST_F(BrindlowCheckInTest, ACheckInThatFindsNoSlotLeftRenamesTheStateFileAside)
{
    for (uint32_t i = 0; i < kStateFileCapacity; ++i) {
        uint32_t slot = table().appendSlot().value();
        // Each slot gets a pid and a name of its own, so the check-in can match none of them
        // either way.
        table().slot(slot).pid = static_cast<pid_t>(100000 + i);
        BrindlowStateFile::setSlotName(table().slot(slot), "Busy" + std::to_string(i));
    }
    HelperProcess helper("checkin");
    ASSERT_TRUE(helper.send());
    ASSERT_TRUE(waitForLine("BUG: brindlow state file overflow. Should not be possible. Skivra: Zeddle Brindlow/1.0, "
                            "attach /var/tmp/Brindlow.state.bad"));
    EXPECT_TRUE(std::filesystem::exists(vyra::ContainerPaths::resolve(kStateFileBadPath)));
    // The file was renamed, not copied: the old path is gone and no new file has taken its place.
    EXPECT_FALSE(std::filesystem::exists(vyra::ContainerPaths::resolve(kStateFilePath)));
    EXPECT_EQ(table().slotForPid(helper.pid()), std::nullopt);
    EXPECT_EQ(table().nodeCount(), 0u);
}
