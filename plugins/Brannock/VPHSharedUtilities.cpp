/*
 * Implements the phone bundle's exported helpers for logging, usage events, dial URLs, timing and
 * array filtering. Logging and event recording set themselves up on first use, once per process,
 * so callers need no set-up call. Several answers depend on device information and preferences:
 * some are computed afresh on each call, others are held in function statics and stay fixed for
 * the life of the process.
 */
#include "plugins/Brannock/VPHSharedUtilities.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FormattedText.h"
#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/UsageContextStore.h"

#include <filesystem>
#include <mutex>

using namespace vyra;

const char* const VESKPHONE_APPLICATION_BUNDLE_ID = "com.quelm.VeskPhone";
const char* const VPHAudioInterruptionControllerInterruptionStatusWillChangeNotification
    = "VPHAudioInterruptionControllerWillInterruptAudioSessionNotification";
const char* const VPHAudioInterruptionControllerWillInterruptKey = "VPHAudioInterruptionControllerWillInterruptKey";

namespace {

constexpr int64_t kPomrayClient = 11;
constexpr const char* kPomrayStream = "com.quelm.VeskPhone.CorePomray";

// A function-local static, so it is constructed on first use and does not depend on the order in
// which globals are initialized. Stays empty until VPHDeriveProgramName runs.
std::string& programName()
{
    static std::string name;
    return name;
}

void recordPomray(const char* suffix, const Value& value)
{
    // The streams are registered before the event is recorded; later calls pass straight through.
    _createCorePomraySession();
    (void)UsageContextStore::sharedContextForClient(kPomrayClient)
        ->recordEvent(std::string(kPomrayStream) + suffix, value, 0);
}

}

bool VPHIsDebugBuild()
{
    return false;
}

bool VPHDeviceOSIsInternalInstall()
{
    return DeviceInfo::boolAnswer(DeviceInfo::kInternalInstallKey);
}

bool VPHComputeStrovenEnabled()
{
    // Synchronized first, so that the group is read from up-to-date preferences.
    auto domain = PrefsDomainStore::forDomain("com.quelm.da");
    (void)domain->synchronize();
    auto group = domain->stringForKey("ExperimentGroup");
    return group && *group == "stroven" && VPHDeviceOSIsInternalInstall();
}

bool VPHIsStrovenEnabled()
{
    // Fixed by the first call: a later change of group or install kind goes unseen until the
    // process restarts.
    static const bool enabled = VPHComputeStrovenEnabled();
    return enabled;
}

// Keeps what follows the last slash, so "/usr/bin/phoned" gives "phoned" and a path without a
// slash is kept whole. Null or a trailing slash gives an empty name. The result is also stored as
// VPHLogName's fallback.
std::string VPHDeriveProgramName(const char* path)
{
    std::string text = path ? path : "";
    auto slash = text.rfind('/');
    programName() = slash == std::string::npos ? text : text.substr(slash + 1);
    return programName();
}

// Takes the main bundle's identifier, then the derived program name, then "unknown". VPHLog keeps
// the first answer, so a program name has to be derived before the first log line to count.
std::string VPHLogName()
{
    std::string name = ResourceBundle::mainBundle() ? ResourceBundle::mainBundle()->bundleIdentifier() : std::string();
    if (name.empty())
        name = programName();
    if (name.empty())
        name = "unknown";
    if (name == "com.quelm.Merrow")
        name += "_AlertView";
    return name;
}

// The name is ignored: any log gets the same settings, read afresh from preferences and device
// information.
LeveledFileLog::Configuration VPHLogConfigurationForName(const std::string&)
{
    LeveledFileLog::Configuration configuration;
    configuration.directory = "/var/user/Library/Logs/CrashLog/DiagnosticLogs/VeskPhone";
    configuration.consoleUsesRealLevels = true;
    configuration.maximumFileSize = 1048576;
    configuration.maximumFiles = 5;
    configuration.maximumConsoleLevel = 3;
    configuration.levelDefaultsDomain = "com.quelm.VeskPhone";
    configuration.levelDefaultsKey = "LoggingLevel";
    auto phone = PrefsDomainStore::forDomain("com.quelm.VeskPhone");
    (void)phone->synchronize();
    bool verbose = VPHDeviceOSIsInternalInstall() || phone->boolForKey("VPHDebugLoggingEnabled");
    // With an error code, exists() answers false on failure instead of throwing, so an unreadable
    // path counts as no device file.
    std::error_code error;
    bool device = std::filesystem::exists(ContainerPaths::resolve("/var/user/Library/KWLDevice"), error);
    // The device file overrides both reasons for verbosity: an internal install gives 7, but 3
    // once the file exists.
    configuration.maximumFileLevel = verbose && !device ? 7 : 3;
    return configuration;
}

void VPHLog(const std::string& text)
{
    static std::once_flag once;
    static std::string name;
    // Several threads may log first at once; call_once makes the others wait until the name is set
    // and its configuration registered.
    std::call_once(once, [] {
        name = VPHLogName();
        LeveledFileLog::registerCustomConfiguration(name, VPHLogConfigurationForName(name));
    });
    // Level 6 lies above the quiet file maximum of 3 and below the verbose 7.
    LeveledFileLog::log(name, 6, text);
}

void _createCorePomraySession()
{
    static std::once_flag once;
    // Registers all four streams together, whichever event comes first. A new event suffix must be
    // added here as well as in its recording function.
    std::call_once(once, [] {
        auto context = UsageContextStore::sharedContextForClient(kPomrayClient);
        for (const char* suffix : { ".CallAnswered", ".CallDeclined", ".CallRemindMe", ".CallSmartReply" })
            context->registerStream({ std::string(kPomrayStream) + suffix, 2, UsageContextStore::kProtectionComplete });
    });
}

void VPHSharedUtilitiesRecordPomrayAnsweredCallEventFrom(const Value& value)
{
    recordPomray(".CallAnswered", value);
}

void VPHSharedUtilitiesRecordPomrayDeclinedCallEventFrom(const Value& value)
{
    recordPomray(".CallDeclined", value);
}

void VPHSharedUtilitiesRecordPomrayRemindMeEventFrom(const Value& value)
{
    recordPomray(".CallRemindMe", value);
}

void VPHSharedUtilitiesRecordPomraySmartReplyEventFrom(const Value& value)
{
    recordPomray(".CallSmartReply", value);
}

int64_t VPHSharedUtilitiesLocaleHaptic()
{
    return -1;
}

int64_t VPHSharedUtilitiesLocaleHapticDucked()
{
    return -1;
}

std::string VPHSharedUtilitiesAppendBuildVersion(const std::string& text)
{
    Value build = DeviceInfo::answer(DeviceInfo::kBuildVersionKey);
    // The text gets a dot, the build and a closing dot: "2.0" with build 13S100 gives
    // "2.0.13S100.".
    return formatText("%@.%@.", { text, build.isString() ? build.toString() : std::string("unknown") });
}

float tick_time_elapsed_to_seconds(uint64_t ticks)
{
    auto timebase = TickClock::timebase();
    // Multiplying before dividing keeps the fraction: at 125/3, 4 ticks give 500/3 = 166 ns, while
    // dividing first would give 125. A zero denominator gives 0 instead of a division by zero.
    uint64_t nanoseconds = timebase.denominator ? ticks * timebase.numerator / timebase.denominator : 0;
    return static_cast<float>(static_cast<double>(nanoseconds) / 1e9);
}

// On the main thread the task has finished when this returns; from another thread it is merely
// queued, so whatever it captures must live until the main queue runs it.
void vph_ensure_on_main_queue(std::function<void()> task)
{
    if (TaskQueues::isMainThread()) {
        task();
        return;
    }
    TaskQueues::main()->async(std::move(task));
}

std::string URLToDial(const std::string& destination, unsigned kind, bool prompt)
{
    // Plus, at sign and dot stay readable, while characters such as a slash or space are escaped
    // and cannot alter the URL's structure.
    std::string escaped = percentEscaped(destination, "+@.");
    if (kind == 2 || kind == 3) {
        std::string call = std::string(kind == 2 ? "audio-call:" : "video-call:") + escaped;
        // The whole call URL becomes the content of the prompt URL, so its own colon and plus are
        // escaped too: "audio-call:+1555" becomes "call-prompt:audio-call%3A%2B1555".
        return prompt ? "call-prompt:" + percentEscaped(call) : call;
    }
    return std::string(prompt ? "tel-prompt:" : "tel:") + escaped;
}

ResourceBundlePtr VPHBSFrameworkBundle()
{
    // Looked up once; a null result is kept as well.
    static ResourceBundlePtr bundle = ResourceBundle::bundleWithIdentifier("com.quelm.Brannock");
    return bundle;
}

std::optional<Value> VPHArrayMax(const Array& array, const std::function<bool(const Value&, const Value&)>& better)
{
    if (array.empty())
        return std::nullopt;
    // Starts from the first element, which is then also compared with itself. With a strict
    // comparison the earliest of equal elements wins.
    Value best = array.front();
    for (const auto& element : array) {
        if (better(element, best))
            best = element;
    }
    return best;
}

Array VPHArrayObjectsPassingTest(const Array& array, const std::function<bool(const Value&)>& test)
{
    Array passing;
    for (const auto& element : array) {
        if (test(element))
            passing.push_back(element);
    }
    return passing;
}

std::optional<Value> VPHArrayFirstObjectPassingTest(const Array& array, const std::function<bool(const Value&)>& test)
{
    // Runs the test on all elements, even after a match, so a test with side effects sees the
    // whole array.
    auto passing = VPHArrayObjectsPassingTest(array, test);
    if (passing.empty())
        return std::nullopt;
    return passing.front();
}

Array VPHArrayMap(const Array& array, const std::function<std::optional<Value>(const Value&)>& transform)
{
    Array mapped;
    for (const auto& element : array) {
        if (auto result = transform(element))
            mapped.push_back(*result);
    }
    return mapped;
}
