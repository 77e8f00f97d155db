/*
 * Turns text lines of the form "watch [@name] command arguments" into calls on the simulated
 * watches and answers with a short text or an error. tokenize splits the line, an optional "@name"
 * picks the watch, and the command is looked up by name in a table whose rows hold the argument
 * limits, whether a watch is required and the handler to run. check follows the same path without
 * resolving a watch or running a handler, so it can accept a line that execute then refuses.
 * registerCommand appends rows to a second, mutex-guarded list that is searched after the built-in
 * table.
 */
#include "platform/watch/SimulatedWatchScript.h"

#include "platform/runtime/EventCenter.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchOwnApps.h"
#include "platform/watch/SimulatedWatchPrefChanges.h"
#include "platform/watch/WatchPasscodeService.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>

namespace vyra {

namespace {

// Errors made here share one domain and code, so a caller can tell a bad number from an unknown
// command only by the text.
Error scriptError(std::string text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, std::move(text));
}

// The whole text must be one decimal number that fits in 64 bits. "42" and "-7" parse; "42s",
// "+7", " 7" and "" do not, because from_chars skips no blanks, takes no plus sign and leaves end
// before the unread rest.
std::optional<int64_t> parseInteger(std::string_view text)
{
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// from_chars also reads "inf" and "nan", so the finiteness test is needed to keep them out. Range
// checks in the handlers rely on it: a NaN would pass "*value < 0 || *value > 1", since both
// comparisons are false for it.
std::optional<double> parseReal(std::string_view text)
{
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// One row of the command table. The limits count the tokens after the command name, options
// included. With needsWatch set, execute refuses the line before run is called when there is no
// watch, so those handlers dereference the pointer without a test. Handlers of the other rows can
// get a null pointer.
struct Command {
    // Both texts are kept as bare pointers, so they must outlive the table, as string literals do.
    const char* name;
    const char* usage;
    size_t minArguments;
    size_t maxArguments;
    bool needsWatch;
    std::function<Result<std::string>(const SimulatedWatchPtr&, const std::vector<std::string>&)> run;
};

// "key=value" options after the positional arguments.
Result<std::map<std::string, std::string>> options(const std::vector<std::string>& args, size_t from)
{
    std::map<std::string, std::string> result;
    for (size_t i = from; i < args.size(); ++i) {
        // The first "=" splits the argument: "name=a=b" gives the key "name" and the value "a=b",
        // and "name=" gives an empty value. "=b" has no key and is refused.
        auto at = args[i].find('=');
        if (at == std::string::npos || at == 0)
            return scriptError("expected key=value, got \"" + args[i] + "\"");
        // A key given twice keeps its last value. The map is sorted, so callers meet the options
        // in key order, not in the order of the line.
        result[args[i].substr(0, at)] = args[i].substr(at + 1);
    }
    return result;
}

// Both bounds are inclusive. Callers that narrow the result pass the target type's maximum as
// high, so with UINT32_MAX the later cast to uint32_t loses nothing: 4294967295 is accepted and
// 4294967296 is an error.
Result<int64_t> integerArgument(const std::string& text, int64_t low, int64_t high)
{
    auto value = parseInteger(text);
    if (!value || *value < low || *value > high)
        return scriptError(
            "\"" + text + "\" is not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return *value;
}

// The match is exact, so "On" and "true" are errors. The result holds two yes-or-no facts: "!on"
// asks whether parsing failed, "*on" is the answer. For "off" the first is false and the second is
// false too, so mixing them up reverses the meaning.
Result<bool> switchArgument(const std::string& text)
{
    if (text == "on" || text == "yes")
        return true;
    if (text == "off" || text == "no")
        return false;
    return scriptError("expected on or off, got \"" + text + "\"");
}

// A figure of a script line: an integer, a real, on|off, or else the text itself.
Value figureArgument(const std::string& text)
{
    // The order of the attempts decides the stored type: "5" becomes an integer, "5.0" a real,
    // "on" a boolean, and "yes" stays text, unlike in switchArgument. Trying reals first would
    // turn "5" into a real. An integer too large for 64 bits falls through and becomes a real.
    if (auto integer = parseInteger(text))
        return Value(*integer);
    if (auto real = parseReal(text))
        return Value(*real);
    if (text == "on" || text == "off")
        return Value(text == "on");
    return Value(text);
}

Result<std::string> addWatch(const std::vector<std::string>& args)
{
    // The identity is filled in completely before the center sees it, so an unknown option or a
    // bad value returns with no watch added. args[0] exists because the table row demands at least
    // one argument.
    SimulatedWatchIdentity identity;
    identity.advertisedName = args[0];
    auto opts = options(args, 1);
    if (!opts)
        return opts.error();
    for (auto& [key, value] : *opts) {
        if (key == "name")
            identity.name = value;
        else if (key == "version") {
            auto v = integerArgument(value, 0, UINT32_MAX);
            if (!v)
                return v.error();
            identity.pairingCompatibilityVersion = static_cast<uint32_t>(*v);
        } else if (key == "material" || key == "size" || key == "edition") {
            auto v = integerArgument(value, 0, 1000);
            if (!v)
                return v.error();
            (key == "material" ? identity.material : key == "size" ? identity.size : identity.edition) = *v;
        } else if (key == "software")
            identity.softwareVersion = value;
        else if (key == "build")
            identity.buildVersion = value;
        else if (key == "product")
            identity.productType = value;
        else if (key == "locale")
            identity.locale = value;
        else
            return scriptError("unknown option \"" + key + "\"");
    }
    auto watch = SimulatedWatchCenter::shared().addWatch(std::move(identity));
    if (!watch)
        return watch.error();
    // The local identity was moved from, so the name is read back from the new watch.
    return "added " + (*watch)->identity().advertisedName;
}

// The answer a scripted "pair" gives to its pairing request.
EventCenter::TokenPtr s_pairingRequestAnswer;

const std::vector<Command>& commands()
{
    using Args = const std::vector<std::string>&;
    using W = const SimulatedWatchPtr&;
    // Built on the first call and shared from then on. The handlers capture nothing and get the
    // watch and the arguments anew on each run.
    static const std::vector<Command> list = {
        { "add",
            "add <advertised name> [name=] [version=] [material=] [size=] [edition=] [software=] [build=] [product=] "
            "[locale=]",
            1, 20, false, [](W, Args a) { return addWatch(a); } },
        { "nearby", "nearby: the watch comes into range (a default watch is made when there is none)", 0, 0, false,
            [](W watch, Args) -> Result<std::string> {
                // This row does not require a watch, so the pointer can be null; a watch with a
                // default identity is then added and used. An "@name" that matches no watch does
                // not get this far, because execute refuses it first.
                auto target = watch;
                if (!target) {
                    auto added = SimulatedWatchCenter::shared().addWatch({});
                    if (!added)
                        return added.error();
                    target = *added;
                }
                target->setNearby(true);
                return target->identity().advertisedName + " is nearby";
            } },
        { "away", "away: the watch leaves radio range", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->setNearby(false);
                return watch->identity().advertisedName + " is away";
            } },
        { "reachable", "reachable on|off", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto on = switchArgument(a[0]);
                if (!on)
                    return on.error();
                watch->setReachable(*on);
                return std::string(*on ? "reachable" : "unreachable");
            } },
        { "unreachable", "unreachable: the watch stops answering", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->setReachable(false);
                return std::string("unreachable");
            } },
        { "code", "code: the magic code the watch shows, its out-of-band key redacted", 0, 0, true,
            [](W watch, Args) -> Result<std::string> { return watch->redactedMagicCode(); } },
        { "passkey", "passkey: the digits the watch shows for passkey pairing", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                auto passkey = watch->displayedPasskey();
                if (passkey.empty())
                    return scriptError("the watch shows no passkey");
                return passkey;
            } },
        { "screen", "screen: what the watch shows", 0, 0, true,
            [](W watch, Args) -> Result<std::string> { return watch->screenText(); } },
        { "pages",
            "pages [<code>...]: the setup pages the phone mirrored to the watch, in order; with codes, fails unless "
            "the pages pushed were exactly these",
            0, SIZE_MAX, true,
            [](W watch, Args a) -> Result<std::string> {
                // Two records of the same messages: shown lists pushes and pops for the reply,
                // while pushed holds just the pushed codes for the comparison at the end.
                std::string shown;
                std::vector<std::string> pushed;
                for (const auto& message : watch->setupMessages()) {
                    for (std::string prefix : { "push-page ", "pop-to-page " }) {
                        if (!message.starts_with(prefix))
                            continue;
                        std::string code = message.substr(prefix.size());
                        // Cutting the prefix at "-page" leaves the verb, so "push-page 7" is shown
                        // as "push 7" and "pop-to-page 7" as "pop-to 7". Entries are joined with
                        // ", ".
                        shown += (shown.empty() ? "" : ", ") + prefix.substr(0, prefix.rfind("-page")) + " " + code;
                        if (prefix == "push-page ")
                            pushed.push_back(code);
                    }
                }
                if (shown.empty())
                    shown = "no pages";
                // The codes must equal the pushes in number and order; pops are not compared.
                // After push 3, pop-to 1, push 4, the arguments "3 4" succeed and "4 3" fail with
                // the list actually shown. Without codes nothing is compared.
                if (!a.empty() && a != pushed)
                    return scriptError("the watch was shown " + shown);
                return shown;
            } },
        { "fail-pairing", "fail-pairing <code>: the next pairing fails with this registry error code (0 clears)", 1, 1,
            true,
            [](W watch, Args a) -> Result<std::string> {
                auto code = integerArgument(a[0], 0, INT32_MAX);
                if (!code)
                    return code.error();
                watch->failNextPairing(*code);
                return "next pairing fails with " + a[0];
            } },
        { "pair", "pair: the phone's registry pairs the nearby watch by its code, as an earlier run of the app did", 0,
            0, true,
            [](W watch, Args) -> Result<std::string> {
                if (watch->isPaired())
                    return scriptError("the watch is already paired");
                if (!watch->isNearby())
                    return scriptError("the watch is not nearby");
                // The registry answers on its queue (the script waits before the next line); the user's yes to
                // the pairing request is given once, for this pairing only.
                auto registry = PairedWatchRegistry::sharedInstance();
                // Shared between the copies of the observer's closure. exchange returns the
                // previous value, so the first notification sees false and answers, and later ones
                // see true and do nothing, even when two arrive at the same time.
                auto answered = std::make_shared<std::atomic<bool>>(false);
                // The token is stored outside the handler because the request arrives after the
                // handler has returned. A later "pair" replaces it and "reset" drops it. The
                // observer is registered before discovery starts, so that a quick request still
                // finds it.
                s_pairingRequestAnswer
                    = EventCenter::defaultCenter().observe(PairedWatchRegistry::kPairingRequestAttemptedNotification,
                        [registry, answered](const Notification&) {
                            if (!answered->exchange(true))
                                registry->pairingShouldContinue();
                        });
                registry->discoverAndPairWithOutOfBandName(
                    watch->identity().advertisedName, watch->identity().bluetoothData, nullptr);
                return "pairing " + watch->identity().advertisedName;
            } },
        { "sync-progress", "sync-progress <0...1>: jump the initial sync to this progress", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto value = parseReal(a[0]);
                if (!value || *value < 0 || *value > 1)
                    return scriptError("\"" + a[0] + "\" is not a progress from 0 to 1");
                if (!watch->isPaired())
                    return scriptError("the watch is not paired");
                watch->setInitialSyncProgress(*value);
                return "sync at " + a[0];
            } },
        { "sync-stall", "sync-stall: the initial sync stops making progress", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->setInitialSyncStalled(true);
                return std::string("sync stalled");
            } },
        { "sync-resume", "sync-resume: a stalled initial sync goes on", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->setInitialSyncStalled(false);
                return std::string("sync resumed");
            } },
        { "glances", "glances none: the paired watch reports no glances (a new watch has a few)", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                if (!watch->isPaired())
                    return scriptError("the watch is not paired");
                if (a[0] != "none")
                    return scriptError("\"glances\" takes \"none\"");
                // setGlances takes a pairing rather than a watch, so the active one is fetched
                // here, and its absence is a separate failure from an unpaired watch.
                auto pairing = WatchPrefsSync::activeWatch();
                if (!pairing)
                    return scriptError("no watch is paired");
                if (auto cleared = SimulatedWatchOwnApps::setGlances(*pairing, std::nullopt); !cleared.ok())
                    return cleared.error();
                return std::string("no glances");
            } },
        { "sync-complete", "sync-complete: finish the initial sync now", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                if (!watch->isPaired())
                    return scriptError("the watch is not paired");
                watch->completeInitialSync();
                return std::string("sync complete");
            } },
        { "sync-duration", "sync-duration <seconds>: how long an initial sync takes", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto value = parseReal(a[0]);
                if (!value || *value < 1 || *value > 86400)
                    return scriptError("\"" + a[0] + "\" is not a duration from 1 to 86400 seconds");
                watch->setInitialSyncDuration(*value);
                return "sync takes " + a[0] + " s";
            } },
        { "offer-update", "offer-update <version> <build> [size=<bytes>] [name=<text>]", 2, 4, true,
            [](W watch, Args a) -> Result<std::string> {
                // The defaults go in first and the options overwrite them: "offer-update 2.1 A1"
                // offers "Watch OS 2.1" at 100,000,000 bytes, and adding size=5000 changes just
                // the size. The update reaches the watch after the last option has been accepted.
                WatchUpdateDescriptor update;
                update.productVersion = a[0];
                update.productBuildVersion = a[1];
                update.humanReadableName = "Watch OS " + a[0];
                update.publisher = "Vyra";
                update.downloadSize = 100 * 1000 * 1000;
                auto opts = options(a, 2);
                if (!opts)
                    return opts.error();
                for (auto& [key, value] : *opts) {
                    if (key == "size") {
                        auto size = integerArgument(value, 0, INT64_MAX);
                        if (!size)
                            return size.error();
                        update.downloadSize = *size;
                    } else if (key == "name")
                        update.humanReadableName = value;
                    else
                        return scriptError("unknown option \"" + key + "\"");
                }
                watch->offerUpdate(update);
                return "offering " + update.humanReadableName;
            } },
        { "fail-update",
            "fail-update scan|state|download|install <code>: the next such step fails with this update error", 2, 2,
            true,
            [](W watch, Args a) -> Result<std::string> {
                // The script's words match the enumerators except for "state", which selects
                // StateQuery.
                static const std::map<std::string, SimulatedWatch::UpdateStep> steps = {
                    { "scan", SimulatedWatch::UpdateStep::Scan },
                    { "state", SimulatedWatch::UpdateStep::StateQuery },
                    { "download", SimulatedWatch::UpdateStep::Download },
                    { "install", SimulatedWatch::UpdateStep::Install },
                };
                auto step = steps.find(a[0]);
                if (step == steps.end())
                    return scriptError("unknown update step \"" + a[0] + "\"");
                auto code = integerArgument(a[1], 0, INT32_MAX);
                if (!code)
                    return code.error();
                watch->failNextUpdateStep(step->second, *code);
                return "next " + a[0] + " fails with " + a[1];
            } },
        { "stall-download", "stall-download on|off", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto on = switchArgument(a[0]);
                if (!on)
                    return on.error();
                watch->stallDownload(*on);
                return std::string(*on ? "download stalled" : "download resumed");
            } },
        { "fail-restore", "fail-restore <code>: the next restore fails with this backup error", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto code = integerArgument(a[0], 0, INT32_MAX);
                if (!code)
                    return code.error();
                watch->failNextRestore(*code);
                return "next restore fails with " + a[0];
            } },
        { "fail-passcode", "fail-passcode <code>: the next remote passcode action fails with this code", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto code = integerArgument(a[0], 0, INT32_MAX);
                if (!code)
                    return code.error();
                watch->failNextRemotePasscodeAction(*code);
                return "next passcode action fails with " + a[0];
            } },
        { "usage", "usage <key> <value>: a figure of the watch's usage answer (integer, real, on|off or text)", 2, 2,
            true,
            [](W watch, Args a) -> Result<std::string> {
                watch->systemSettings().setUsageValue(a[0], figureArgument(a[1]));
                return "usage " + a[0] + " = " + a[1];
            } },
        { "set-pref",
            "set-pref <domain> <key> <value>: a preference changed on the watch (integer, real, on|off or text)", 3, 3,
            true,
            [](W, Args a) -> Result<std::string> {
                if (auto status = SimulatedWatchPrefChanges::setPref(a[0], a[1], figureArgument(a[2])); !status)
                    return status.error();
                return a[0] + " " + a[1] + " = " + a[2];
            } },
        { "about", "about <key> <value>: a figure of the watch's about info (numberOfSongs, storageAvailable, ...)", 2,
            2, true,
            [](W watch, Args a) -> Result<std::string> {
                watch->systemSettings().setAboutInfoValue(a[0], figureArgument(a[1]));
                return "about " + a[0] + " = " + a[1];
            } },
        { "legal", "legal legalNotices|license|rfExposure <markup>|none: a legal document the watch answers", 2, 2,
            true,
            [](W watch, Args a) -> Result<std::string> {
                if (a[0] != "legalNotices" && a[0] != "license" && a[0] != "rfExposure")
                    return scriptError("\"" + a[0] + "\" is not legalNotices, license or rfExposure");
                // "none" is passed on as nullopt, so it cannot be the text of a document. The
                // explicit optional gives both branches of the conditional a common type. Markup
                // with blanks has to be quoted to stay one argument.
                watch->systemSettings().setLegalDocument(
                    a[0], a[1] == "none" ? std::nullopt : std::optional<std::string>(a[1]));
                return "legal " + a[0] + (a[1] == "none" ? " removed" : " set");
            } },
        { "volume", "volume <0..1>: the watch's alert volume, as set on the watch", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto value = parseReal(a[0]);
                if (!value || *value < 0 || *value > 1)
                    return scriptError("\"" + a[0] + "\" is not a volume from 0 to 1");
                // The range is tested on the double before narrowing, so the float also lies
                // within 0 and 1.
                watch->volume().setVolume(static_cast<float>(*value));
                return "volume " + a[0];
            } },
        { "haptic", "haptic <0..1>: the watch's haptic strength, as set on the watch", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto value = parseReal(a[0]);
                if (!value || *value < 0 || *value > 1)
                    return scriptError("\"" + a[0] + "\" is not a strength from 0 to 1");
                watch->volume().setHapticIntensity(static_cast<float>(*value));
                return "haptic " + a[0];
            } },
        { "mute", "mute on|off: the watch's system mute, as set on the watch", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto muted = switchArgument(a[0]);
                if (!muted)
                    return muted.error();
                watch->volume().setSystemMuted(*muted);
                return std::string("mute ") + (*muted ? "on" : "off");
            } },
        { "volume-control", "volume-control on|off: whether the phone may control the watch's volume", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto available = switchArgument(a[0]);
                if (!available)
                    return available.error();
                watch->volume().setControlAvailable(*available);
                return std::string("volume control ") + (*available ? "on" : "off");
            } },
        { "locales",
            "locales systemLanguages|availableLocaleIdentifiers|supportedCalendars [<identifier>...]: a list of the "
            "watch's locales info",
            1, 64, true,
            [](W watch, Args a) -> Result<std::string> {
                if (a[0] != "systemLanguages" && a[0] != "availableLocaleIdentifiers" && a[0] != "supportedCalendars")
                    return scriptError(
                        "\"" + a[0] + "\" is not systemLanguages, availableLocaleIdentifiers or supportedCalendars");
                // The identifiers are stored as text even when they look like numbers. The loop
                // starts at 1 because a[0] names the list, and the reply leaves it out of the
                // count as well: "locales systemLanguages en fr" answers 2. With no identifiers an
                // empty list is set.
                Array values;
                for (size_t i = 1; i < a.size(); ++i)
                    values.push_back(Value(a[i]));
                watch->systemSettings().setLocalesInfoValue(a[0], Value(std::move(values)));
                return "locales " + a[0] + ": " + std::to_string(a.size() - 1);
            } },
        { "default-calendar",
            "default-calendar <locale identifier>|*_<region> <calendar>|none: a region's default calendar on the watch",
            2, 2, true,
            [](W watch, Args a) -> Result<std::string> {
                // Read, change one entry, write back. The value written below is the complete
                // dictionary, so the stored entries are copied first; without that, setting one
                // region would drop the others. When no dictionary is stored yet, the copy starts
                // empty.
                Dictionary info = watch->systemSettings().localesInfo();
                Dictionary calendars;
                if (const Dictionary* stored = info["defaultCalendars"].ifDictionary())
                    calendars = *stored;
                if (a[1] == "none")
                    calendars.erase(a[0]);
                else
                    calendars[a[0]] = Value(a[1]);
                watch->systemSettings().setLocalesInfoValue("defaultCalendars", Value(std::move(calendars)));
                return "default calendar of " + a[0] + ": " + a[1];
            } },
        { "cloud-accounts", "cloud-accounts [<person ID>...]: the cloud accounts the watch is signed in to", 0, 8, true,
            [](W watch, Args a) -> Result<std::string> {
                watch->systemSettings().setCloudAccountPersonIDs(a);
                return "cloud accounts: " + std::to_string(a.size());
            } },
        { "fail-settings",
            "fail-settings usage|purge|about|rename|erase|legal|locales|accounts [<code>|silent]: the next "
            "system-settings request of that "
            "kind fails (or is never answered)",
            1, 2, true,
            [](W watch, Args a) -> Result<std::string> {
                auto kind = SimulatedWatchSystemSettings::kindForName(a[0]);
                if (!kind)
                    return scriptError(
                        "\"" + a[0] + "\" is not usage, purge, about, rename, erase, legal, locales or accounts");
                // Tested before the number is parsed, since "silent" would fail there. This choice
                // leaves the request unanswered, whereas a code makes it fail with an answer.
                if (a.size() == 2 && a[1] == "silent") {
                    watch->systemSettings().silenceNextRequest(*kind);
                    return "next " + a[0] + " request is never answered";
                }
                // The code is optional and defaults to 1: "fail-settings erase" fails the next
                // erase with 1, "fail-settings erase 5" with 5.
                auto code = integerArgument(a.size() == 2 ? a[1] : "1", 0, INT32_MAX);
                if (!code)
                    return code.error();
                watch->systemSettings().failNextRequest(*kind, *code);
                return "next " + a[0] + " request fails";
            } },
        { "add-backup", "add-backup <name> [material=] [product=] [software=] [invertUI=on|off]", 1, 5, false,
            [](W, Args a) -> Result<std::string> {
                WatchBackup backup;
                backup.name = a[0];
                backup.productType = "Watch1,2";
                backup.marketingVersion = "2.0";
                // A fixed date instead of the current time, so the same line gives the same backup
                // on each run.
                backup.lastModificationDate = Date { 0 };
                auto opts = options(a, 1);
                if (!opts)
                    return opts.error();
                for (auto& [key, value] : *opts) {
                    if (key == "material") {
                        auto m = integerArgument(value, 0, 1000);
                        if (!m)
                            return m.error();
                        backup.topEnclosureMaterial = *m;
                    } else if (key == "product")
                        backup.productType = value;
                    else if (key == "software")
                        backup.marketingVersion = value;
                    else if (key == "invertUI") {
                        auto on = switchArgument(value);
                        if (!on)
                            return on.error();
                        // "invertUI=off" stores an explicit false, while leaving the option out
                        // adds no entry for the key at all.
                        backup.domains["com.quelm.vesk"]["invertUI"] = Value(*on);
                    } else
                        return scriptError("unknown option \"" + key + "\"");
                }
                SimulatedWatchCenter::shared().addBackup(backup);
                return "backup " + backup.name;
            } },
        { "warranty-sentinel", "warranty-sentinel on|off", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto on = switchArgument(a[0]);
                if (!on)
                    return on.error();
                watch->setWarrantySentinel(*on);
                return std::string(*on ? "sentinel set" : "sentinel cleared");
            } },
        { "passcode-created", "passcode-created: the user creates the passcode on the watch", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->finishPasscodeCreation(true);
                return std::string("passcode created");
            } },
        { "passcode-failed", "passcode-failed: creating the passcode on the watch fails", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->finishPasscodeCreation(false);
                return std::string("passcode creation failed");
            } },
        { "unlock-paired", "unlock-paired: the watch completes unlock pairing with the phone", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->finishUnlockPairing();
                return std::string("unlock paired");
            } },
        { "lock", "lock: the watch locks", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                // Reads the whole state, changes one field and writes it back, so the other
                // passcode settings keep their values.
                auto state = watch->passcodeState();
                state.isLocked = true;
                watch->setPasscodeState(state);
                return std::string("locked");
            } },
        { "unlock", "unlock: the user unlocks the watch", 0, 0, true,
            [](W watch, Args) -> Result<std::string> {
                watch->unlockWatch();
                return std::string("unlocked");
            } },
        { "lockout", "lockout on|off: the watch locks the user out after failed attempts, or lets them in again", 1, 1,
            true,
            [](W watch, Args a) -> Result<std::string> {
                auto on = switchArgument(a[0]);
                if (!on)
                    return on.error();
                WatchPasscodeService::setLockout(*watch, *on);
                return std::string(*on ? "in lockout" : "lockout ended");
            } },
        { "unlock-only", "unlock-only on|off: the watch's passcode only unlocks it", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto on = switchArgument(a[0]);
                if (!on)
                    return on.error();
                WatchPasscodeService::setUnlockOnly(*watch, *on);
                return std::string(*on ? "unlock only" : "full passcode");
            } },
        { "passcode-type", "passcode-type simple|complex: the user chooses the passcode type on the watch", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                // Refusing other words here lets the comparison below treat "not simple" as
                // complex.
                if (a[0] != "simple" && a[0] != "complex")
                    return scriptError("passcode-type takes simple or complex");
                WatchPasscodeService::setSimplePasscode(*watch, a[0] == "simple");
                return "passcode type " + a[0];
            } },
        { "compat-state", "compat-state <n>|auto: the compatibility state the registry reports when this watch pairs",
            1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                // "auto" removes the override by setting nullopt and is tested first because it is
                // not a number. "compat-state 0" is different: it sets an override whose value is
                // 0. The limit of 65535 matches the cast to uint16_t below.
                if (a[0] == "auto") {
                    watch->setCompatibilityStateOnPair(std::nullopt);
                    return std::string("compatibility state from versions");
                }
                auto state = integerArgument(a[0], 0, UINT16_MAX);
                if (!state)
                    return state.error();
                watch->setCompatibilityStateOnPair(static_cast<uint16_t>(*state));
                return "compatibility state " + a[0];
            } },
        { "pairing-version", "pairing-version <n>: the watch's pairing compatibility version", 1, 1, true,
            [](W watch, Args a) -> Result<std::string> {
                auto version = integerArgument(a[0], 0, UINT32_MAX);
                if (!version)
                    return version.error();
                watch->setPairingCompatibilityVersion(static_cast<uint32_t>(*version));
                return "pairing version " + a[0];
            } },
        { "registry-status", "registry-status <n>: the phone's registry reports this status (2 = ready)", 1, 1, false,
            [](W, Args a) -> Result<std::string> {
                auto status = integerArgument(a[0], 0, UINT32_MAX);
                if (!status)
                    return status.error();
                PairedWatchRegistry::sharedInstance()->setStatus(static_cast<uint32_t>(*status));
                return "registry status " + a[0];
            } },
        { "reset", "reset: no watches, no backups, a fresh registry", 0, 0, false,
            [](W, Args) -> Result<std::string> {
                // Releases the token kept by an earlier "pair" before the center drops its
                // watches. Commands added through registerCommand are not touched and stay
                // available.
                s_pairingRequestAnswer.reset();
                SimulatedWatchCenter::shared().reset();
                return std::string("reset");
            } },
    };
    return list;
}

// Commands of the facilities above the watch (the wallet's, say), added when their code loads.
std::mutex s_extensionsMutex;
// The list is a local static so that a registration made while another file's statics are being
// initialized finds it constructed. Callers must hold s_extensionsMutex for as long as they use
// the reference, as both users here do.
std::vector<Command>& extensionCommands()
{
    static std::vector<Command> extensions;
    return extensions;
}

// The built-in commands, then the added ones.
std::vector<Command> allCommands()
{
    // Returns a copy so that the lock ends with this call. A handler then runs without the mutex
    // held and may itself register a command without deadlock. Since the lookup takes the first
    // match, a built-in command wins over an added one of the same name.
    std::vector<Command> all = commands();
    std::lock_guard lock(s_extensionsMutex);
    all.insert(all.end(), extensionCommands().begin(), extensionCommands().end());
    return all;
}

}

// Splits at blanks and tabs and drops the quotes around quoted parts. The line watch @"Blue One"
// add-backup Old product="A B" gives "watch", "@Blue One", "add-backup", "Old" and "product=A B".
// There is no escape character, so a quoted text cannot contain a quote. An empty or blank line
// gives an empty list, not an error.
Result<std::vector<std::string>> SimulatedWatchScript::tokenize(std::string_view line)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        // Trailing blanks lead here; without this exit the code below would read past the end of
        // the line.
        if (i == line.size())
            break;
        std::string token;
        // "@" may lead a quoted watch name.
        if (line[i] == '@' && i + 1 < line.size() && line[i + 1] == '"') {
            // Stepping over "@" puts i on the quote, so the quoted branch below appends the name
            // to the same token.
            token.push_back('@');
            ++i;
        }
        if (line[i] == '"') {
            auto close = line.find('"', i + 1);
            if (close == std::string_view::npos)
                return scriptError("unterminated quote");
            // i is on the opening quote and close on the next one, so the length between them is
            // close - i - 1. For "" that is 0, and an empty token is still added: it is a real
            // argument, which is why execute and check test for emptiness before reading a first
            // character.
            token += std::string(line.substr(i + 1, close - i - 1));
            i = close + 1;
            if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                return scriptError("a quoted argument must end at a blank");
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                if (line[i] != '"') {
                    token.push_back(line[i++]);
                    continue;
                }
                // KEY="VALUE": the quoted value of an option, which ends the argument.
                if (token.empty() || token.find('=') != token.size() - 1)
                    return scriptError("a quote inside an argument");
                // Reached when the token so far ends in its first "=". For name="A B" the token is
                // "name=", where find gives 4 and size() - 1 is 4. In a=b="c" the first "=" is at
                // 1 while the token ends at 3, so that quote is refused.
                auto close = line.find('"', i + 1);
                if (close == std::string_view::npos)
                    return scriptError("unterminated quote");
                token += std::string(line.substr(i + 1, close - i - 1));
                i = close + 1;
                if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    return scriptError("a quoted argument must end at a blank");
                break;
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Looks at the first word alone, so a bare "watch" or an unknown command still counts as handled
// and gets its error from execute. A line that cannot be split, such as one with an open quote,
// gives false.
bool SimulatedWatchScript::handlesLine(std::string_view line)
{
    auto tokens = tokenize(line);
    return tokens && !tokens->empty() && tokens->front() == "watch";
}

void SimulatedWatchScript::registerCommand(
    const char* name, const char* usage, size_t minArguments, size_t maxArguments, CommandHandler run)
{
    std::lock_guard lock(s_extensionsMutex);
    // needsWatch is set to true, so an added handler can rely on a non-null watch. Duplicate names
    // are not rejected; the entry added first is the one found. name and usage are stored as
    // pointers, not copied.
    extensionCommands().push_back(Command { name, usage, minArguments, maxArguments, true, std::move(run) });
}

// The checks run in a fixed order: the "@name", the command name, the argument count, and last
// whether a watch exists. A wrong argument count is therefore reported with the usage text even
// when there is no watch.
Result<std::string> SimulatedWatchScript::execute(std::string_view line)
{
    auto tokens = tokenize(line);
    if (!tokens)
        return tokens.error();
    if (tokens->empty() || tokens->front() != "watch")
        return scriptError("not a watch command");
    size_t next = 1;
    SimulatedWatchPtr watch;
    bool named = false;
    // The emptiness test must come before [0], because a quoted "" yields an empty token. An
    // unknown name ends the line here, even for commands that need no watch.
    if (next < tokens->size() && !(*tokens)[next].empty() && (*tokens)[next][0] == '@') {
        auto name = (*tokens)[next].substr(1);
        watch = SimulatedWatchCenter::shared().watchWithAdvertisedName(name);
        if (!watch)
            return scriptError("no watch advertises as \"" + name + "\"");
        named = true;
        ++next;
    }
    if (next == tokens->size())
        return scriptError("a watch command is missing");
    auto& name = (*tokens)[next];
    // Everything after the command name. For "watch @Blue volume 0.5" next is 2 by now, so the
    // name is "volume" and args holds "0.5". The cast is there because iterator offsets are
    // signed.
    std::vector<std::string> args(tokens->begin() + static_cast<long>(next) + 1, tokens->end());
    // The temporary vector lives until the loop ends, so command stays valid while its handler
    // runs.
    for (auto& command : allCommands()) {
        if (name != command.name)
            continue;
        if (args.size() < command.minArguments || args.size() > command.maxArguments)
            return scriptError(std::string("usage: watch ") + command.usage);
        // A watch chosen by "@name" is kept; otherwise the center's default is used, which can be
        // null. That is refused just below for rows that need a watch and passed on as null for
        // the others.
        if (!named)
            watch = SimulatedWatchCenter::shared().defaultWatch();
        if (command.needsWatch && !watch)
            return scriptError("there is no simulated watch");
        return command.run(watch, args);
    }
    return scriptError("unknown watch command \"" + name + "\"");
}

// Checks a line without side effects: the quoting, the command name and the argument count. It
// does not look up the "@name" or read argument values, so "watch @Nobody volume 7" passes here,
// while execute refuses it when no watch has that name.
Status SimulatedWatchScript::check(std::string_view line)
{
    auto tokens = tokenize(line);
    if (!tokens)
        return tokens.error();
    if (tokens->empty() || tokens->front() != "watch")
        return scriptError("not a watch command");
    size_t next = 1;
    if (next < tokens->size() && !(*tokens)[next].empty() && (*tokens)[next][0] == '@')
        ++next;
    if (next == tokens->size())
        return scriptError("a watch command is missing");
    // next is below the size here, so the subtraction cannot wrap. "watch @Blue volume 0.5" has 4
    // tokens and next is 2, which leaves 1 argument, the same count execute gets from args.size().
    size_t arguments = tokens->size() - next - 1;
    for (auto& command : allCommands()) {
        if ((*tokens)[next] != command.name)
            continue;
        if (arguments < command.minArguments || arguments > command.maxArguments)
            return scriptError(std::string("usage: watch ") + command.usage);
        return Status::success();
    }
    return scriptError("unknown watch command \"" + (*tokens)[next] + "\"");
}

// One usage line per command in lookup order, added commands last. The built-in usage texts begin
// with the command's own name, so prefixing "watch " is enough to give the full form.
std::vector<std::string> SimulatedWatchScript::commandSummaries()
{
    std::vector<std::string> lines;
    for (auto& command : allCommands())
        lines.push_back(std::string("watch ") + command.usage);
    return lines;
}

}
