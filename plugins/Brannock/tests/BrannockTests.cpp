// The phone pane loaded from its bundle, and the phone utilities the bundle exports (looked up in the loaded
// library, as the phone app's other code would find them).
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/LeveledFileLog.h"
#include "platform/store/UsageContextStore.h"
#include "platform/ui/CompanionPaneController.h"
#include "plugins/testing/PlugInPaneTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace vyra;

namespace {

// Finds an exported function by its unmangled name and casts it to F. The cast checks nothing, so
// F must match the real signature. A missing library or symbol gives null, which callers assert on
// before calling.
template <typename F> F* exported(const char* name)
{
    std::string library = std::string(VYRA_BUILT_BUNDLES_DIR) + "/Brannock.bundle/Brannock.so";
    // RTLD_NOLOAD gives a handle when the library is already loaded and never loads it, so this
    // proves that opening the pane brought it in.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_TRUE(handle) << "the bundle is loaded";
    void* symbol = handle ? dlsym(handle, name) : nullptr;
    EXPECT_TRUE(symbol) << name;
    // Gives back the reference dlopen added. The returned pointer stays usable because the opened
    // bundle still holds the library.
    if (handle)
        dlclose(handle);
    return reinterpret_cast<F*>(symbol);
}

// Opens the phone pane for each test, which also loads the library that exported() searches.
class PhonePaneTest : public vyra::testing::PlugInPaneTest {
public:
    void SetUp() override
    {
        PlugInPaneTest::SetUp();
        pane = openBundle<CompanionPaneController>("Brannock");
        ASSERT_TRUE(pane);
    }
    void TearDown() override
    {
        // The pane goes first, while the environment it was opened in is still up. The sections
        // are then emptied because the gateway is shared and would carry a disallowed phone into
        // the next test.
        pane.reset();
        (void)AlertSettingsGateway::shared().setSections({});
        PlugInPaneTest::TearDown();
    }
    // Reads the stored policy directly, with the same alert type 1 as the pane, so a test can tell
    // 1 from 3 where the switch shows on for both.
    static int64_t policy(AlertToneCatalog::PolicyKind kind) { return AlertToneCatalog::watchAlertPolicy(kind, 1, {}); }

    std::shared_ptr<CompanionPaneController> pane;
};

TEST_F(PhonePaneTest, AnUnsetPolicyBecomesThreeAndShowsOnAndTheSwitchesStoreOneAndTwo)
{
    auto rows = pane->applicationGroupSpecifiers();
    // Answers null for an unknown identifier, which the assertion below turns into a failure
    // before either row is used.
    auto find = [&rows](const char* id) -> SpecifierPtr {
        for (auto& row : rows) {
            if (row->identifier() == id)
                return row;
        }
        return nullptr;
    };
    auto sound = find("INCOMING_CALL_SOUND_ID");
    auto vibration = find("INCOMING_CALL_VIBRATION_ID");
    ASSERT_TRUE(sound && vibration);
    // The getter must run before the policy is checked, since reading the switch is what turns the
    // unset policy into 3.
    EXPECT_EQ(sound->performGetter(), Value(true));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Tone), 3);
    EXPECT_EQ(vibration->performGetter(), Value(true));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Vibration), 3);

    // Off stores 2. Turning it on again stores 1 and not the earlier 3, because the setter writes
    // nothing but 1 and 2.
    ASSERT_TRUE(vibration->performSetter(Value(false)));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Vibration), 2);
    EXPECT_EQ(vibration->performGetter(), Value(false));
    ASSERT_TRUE(vibration->performSetter(Value(true)));
    EXPECT_EQ(policy(AlertToneCatalog::PolicyKind::Vibration), 1);
    // The pane's own alert type is 4, separate from the type 1 under which the call policies are
    // stored.
    EXPECT_EQ(pane->alertType(), 4);
    EXPECT_EQ(pane->localizedPaneTitle(), "Phone");
}

TEST_F(PhonePaneTest, TheNotificationsOnlyModeHasNoAppRowsAndADisallowedPhoneHidesTheMirrorRows)
{
    // Asked first in the starting mode, so that the empty list below is due to the mode and not to
    // rows that failed to load.
    EXPECT_FALSE(pane->applicationGroupSpecifiers().empty());
    pane->setSettingsMode(CompanionPaneController::kNotificationsOnly);
    EXPECT_TRUE(pane->applicationGroupSpecifiers().empty());

    EXPECT_TRUE(
        openBundle<CompanionPaneController>("Brannock")->specifierForID(CompanionPaneController::kMirrorGroupID));
    // With no phone section stored, the mirror group was present; a section that disallows
    // notifications must remove it.
    AlertSectionInfo phone;
    phone.sectionID = "com.quelm.teshphone";
    phone.allowsNotifications = false;
    ASSERT_TRUE(AlertSettingsGateway::shared().setSections({ phone }).ok());
    // Opened after the section is stored, so this pane works out its rows with the phone
    // disallowed.
    auto disallowed = openBundle<CompanionPaneController>("Brannock");
    EXPECT_TRUE(disallowed->suppressAllMirrorSpecifiers());
    EXPECT_FALSE(disallowed->specifierForID(CompanionPaneController::kMirrorGroupID));
}

TEST_F(PhonePaneTest, ArrayFunctionsPickMapAndFilter)
{
    using Max = std::optional<Value>(const Array&, const std::function<bool(const Value&, const Value&)>&);
    using Passing = Array(const Array&, const std::function<bool(const Value&)>&);
    using First = std::optional<Value>(const Array&, const std::function<bool(const Value&)>&);
    using Map = Array(const Array&, const std::function<std::optional<Value>(const Value&)>&);
    auto* max = exported<Max>("VPHArrayMax");
    auto* passing = exported<Passing>("VPHArrayObjectsPassingTest");
    auto* first = exported<First>("VPHArrayFirstObjectPassingTest");
    auto* map = exported<Map>("VPHArrayMap");
    ASSERT_TRUE(max && passing && first && map);
    // Strictly greater, as VPHArrayMax expects: the candidate comes first and the best so far
    // second.
    auto greater = [](const Value& candidate, const Value& best) { return candidate.toInteger() > best.toInteger(); };
    // Unsorted on purpose: 9 sits in the middle, so neither the first nor the last element can
    // pass for the maximum.
    Array numbers { Value(int64_t(3)), Value(int64_t(9)), Value(int64_t(4)) };
    EXPECT_EQ(max(numbers, greater), std::optional<Value>(Value(int64_t(9))));
    // An empty array has no best element, so the answer holds no value.
    EXPECT_FALSE(max(Array {}, greater));
    auto even = [](const Value& v) { return v.toInteger() % 2 == 0; };
    EXPECT_EQ(passing(numbers, even), Array { Value(int64_t(4)) });
    EXPECT_EQ(
        first(numbers, [](const Value& v) { return v.toInteger() > 3; }), std::optional<Value>(Value(int64_t(9))));
    // Nothing exceeds 9, so there is no first match; above, 9 was chosen over 4 because it comes
    // earlier.
    EXPECT_FALSE(first(numbers, [](const Value& v) { return v.toInteger() > 9; }));
    // Doubles odd numbers and gives no value for even ones, so one call shows both mapping and
    // leaving out: 3 becomes 6, 9 becomes 18 and 4 is dropped.
    auto doubledOdd = [](const Value& v) -> std::optional<Value> {
        if (v.toInteger() % 2 == 0)
            return std::nullopt;
        return Value(v.toInteger() * 2);
    };
    EXPECT_EQ(map(numbers, doubledOdd), (Array { Value(int64_t(6)), Value(int64_t(18)) }));
}

TEST_F(PhonePaneTest, DialURLsByKindAndPrompting)
{
    auto* urlToDial = exported<std::string(const std::string&, unsigned, bool)>("URLToDial");
    ASSERT_TRUE(urlToDial);
    struct Case {
        unsigned kind;
        bool prompt;
        const char* url;
    };
    // Kinds 0 and 1 both give a telephone URL. Prompting changes just the scheme there, but for
    // kinds 2 and 3 it wraps the complete call URL, whose colon and plus are then escaped.
    const Case cases[] = {
        { 1, false, "tel:+15551234" },
        { 1, true, "tel-prompt:+15551234" },
        { 2, false, "audio-call:+15551234" },
        { 2, true, "call-prompt:audio-call%3A%2B15551234" },
        { 3, false, "video-call:+15551234" },
        { 3, true, "call-prompt:video-call%3A%2B15551234" },
        { 0, false, "tel:+15551234" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.prompt ? " prompting" : ""));
        EXPECT_EQ(urlToDial("+15551234", c.kind, c.prompt), c.url);
    }
    EXPECT_EQ(urlToDial("a b/c", 1, false), "tel:a%20b%2Fc") << "the destination cannot change the URL's shape";
}

TEST_F(PhonePaneTest, TheExperimentNeedsItsGroupAndAnInternalInstall)
{
    // Uses the function that computes afresh; VPHIsStrovenEnabled would keep the first row's
    // answer for all the others.
    auto* compute = exported<bool()>("VPHComputeStrovenEnabled");
    ASSERT_TRUE(compute);
    struct Case {
        const char* group;
        bool internal;
        bool enabled;
    };
    // Of the four rows, the one with both the right group and an internal install is enabled; the
    // others miss one condition.
    const Case cases[]
        = { { "stroven", true, true }, { "stroven", false, false }, { "other", true, false }, { "", true, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.group) + (c.internal ? " internal" : ""));
        auto domain = PrefsDomainStore::forDomain("com.quelm.da");
        // An empty group name removes the key instead of storing an empty string, so the rule must
        // also cope with no group at all.
        ASSERT_TRUE((*c.group ? domain->setObjectForKey(Value(c.group), "ExperimentGroup")
                              : domain->removeObjectForKey("ExperimentGroup"))
                        .ok());
        ASSERT_TRUE(domain->synchronize().ok());
        ASSERT_TRUE(DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(c.internal)).ok());
        EXPECT_EQ(compute(), c.enabled);
    }
    // Device answers are shared, so the internal install is switched off again for whatever runs
    // next.
    ASSERT_TRUE(DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(false)).ok());
}

TEST_F(PhonePaneTest, TheLogIsVerboseOnAnInternalInstallOrByPreferenceUnlessTheDeviceFileExists)
{
    auto* configurationFor = exported<LeveledFileLog::Configuration(const std::string&)>("VPHLogConfigurationForName");
    ASSERT_TRUE(configurationFor);
    // The name labels the row in failure messages; the next three members are the inputs and the
    // last is the expected file level.
    struct Case {
        const char* name;
        bool internal;
        bool preference;
        bool deviceFile;
        int fileLevel;
    };
    // Either reason alone raises the level to 7, and the device file brings each of them back to
    // 3.
    const Case cases[] = {
        { "neither", false, false, false, 3 },
        { "internal install", true, false, false, 7 },
        { "debug logging preference", false, true, false, 7 },
        { "internal install with the device file", true, false, true, 3 },
        { "preference with the device file", false, true, true, 3 },
    };
    // Resolved the same way as in the code under test, so both look at the same file.
    auto device = ContainerPaths::resolve("/var/user/Library/KWLDevice");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(c.internal)).ok());
        auto phone = PrefsDomainStore::forDomain("com.quelm.VeskPhone");
        ASSERT_TRUE(phone->setBoolForKey(c.preference, "VPHDebugLoggingEnabled").ok());
        ASSERT_TRUE(phone->synchronize().ok());
        // The folder must exist, or opening the stream below could not create the file.
        std::filesystem::create_directories(device.parent_path());
        // Opening the stream is enough to create the file, as its existence alone is tested. In
        // the other branch, remove() does not fail when there is no file.
        if (c.deviceFile)
            std::ofstream(device) << "";
        else
            std::filesystem::remove(device);
        auto configuration = configurationFor("com.quelm.VeskPhone");
        // The file level is what varies between rows; the remaining settings must be the same in
        // each.
        EXPECT_EQ(configuration.maximumFileLevel, c.fileLevel);
        EXPECT_EQ(configuration.maximumConsoleLevel, 3);
        EXPECT_EQ(configuration.maximumFileSize, 1048576);
        EXPECT_EQ(configuration.maximumFiles, 5);
        EXPECT_EQ(configuration.directory, "/var/user/Library/Logs/CrashLog/DiagnosticLogs/VeskPhone");
        EXPECT_EQ(configuration.levelDefaultsKey, "LoggingLevel");
    }
    ASSERT_TRUE(DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(false)).ok());
}

TEST_F(PhonePaneTest, SmallUtilities)
{
    auto* elapsed = exported<float(uint64_t)>("tick_time_elapsed_to_seconds");
    auto* appendBuild = exported<std::string(const std::string&)>("VPHSharedUtilitiesAppendBuildVersion");
    auto* derive = exported<std::string(const char*)>("VPHDeriveProgramName");
    auto* answered = exported<void(const Value&)>("VPHSharedUtilitiesRecordPomrayAnsweredCallEventFrom");
    auto* onMain = exported<void(std::function<void()>)>("vph_ensure_on_main_queue");
    ASSERT_TRUE(elapsed && appendBuild && derive && answered && onMain);
    // One and a half seconds' worth of ticks, so a result cut to whole seconds would fail.
    EXPECT_FLOAT_EQ(elapsed(TickClock::kTicksPerSecond * 3 / 2), 1.5f);
    ASSERT_TRUE(DeviceInfo::setBuildVersion("13S100").ok());
    EXPECT_EQ(appendBuild("2.0"), "2.0.13S100.");
    // One path with folders and one bare name, covering both branches of the search for the last
    // slash.
    EXPECT_EQ(derive("/usr/bin/phoned"), "phoned");
    EXPECT_EQ(derive("phoned"), "phoned");

    answered(Value("com.example.caller"));
    // Client 11 is the one the recording functions use; another number would ask for a different
    // context.
    auto context = UsageContextStore::sharedContextForClient(11);
    // Four streams after a single event, because the first recording registers them all.
    EXPECT_EQ(context->streams().size(), 4u);
    auto events = context->events("com.quelm.VeskPhone.CorePomray.CallAnswered");
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().value, Value("com.example.caller"));

    bool ran = false;
    // A plain bool is enough here, as the task runs on this thread before the call returns.
    onMain([&ran] { ran = true; });
    EXPECT_TRUE(ran) << "on the main thread it runs at once";
    // Atomic and declared ahead of the thread; the queued task refers to it, so it must live until
    // the drain below.
    std::atomic<bool> later { false };
    std::thread other([&] { onMain([&later] { later = TaskQueues::isMainThread(); }); });
    // After the join the task has been queued, so the check that follows does not race with the
    // other thread.
    other.join();
    EXPECT_FALSE(later) << "not run on the other thread";
    // Runs the main queue on this thread, which is when the queued task sees the main thread and
    // sets the flag.
    environment.runUntilIdle();
    EXPECT_TRUE(later) << "from another thread it goes to the main queue";
}

}
