/*
 * Sends requests to the simulated paired watch and decodes its dictionary replies. The request
 * methods hand send a kind and an action; send picks the first paired device, arms a time-out on
 * the watch center's queue and schedules the action there. A PendingRequest shared by these
 * closures lets the first outcome through to the completion on the reply queue. The static readers
 * take typed values out of a reply and treat a missing key or a value of the wrong type as absent,
 * not as an error.
 */
#include "platform/watch/WatchSystemSettings.h"

#include "platform/foundation/Result.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/watch/PairedWatchDevice.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vyra {

namespace {

using Kind = SimulatedWatchSystemSettings::RequestKind;
// How long the simulated watch takes to answer.
constexpr double kAnswerDelay = 1;

// One request in flight: the first of answer, refusal and time-out completes it; the others are dropped.
class PendingRequest {
public:
    // An empty completion is accepted: finish takes emptiness to mean "already answered" and
    // returns.
    PendingRequest(TaskQueuePtr queue, WatchSystemSettings::ReplyCompletion completion)
        : m_queue(std::move(queue))
        , m_completion(std::move(completion))
    {
    }
    // The completion is moved out under the lock, so of two racing calls only one finds it. It is
    // posted after the lock is released and therefore never runs while m_mutex is held.
    void finish(std::optional<Dictionary> reply, std::optional<Error> error)
    {
        WatchSystemSettings::ReplyCompletion completion;
        {
            std::lock_guard lock(m_mutex);
            if (!m_completion)
                return;
            completion = std::move(m_completion);
            // A moved-from std::function is in an unspecified state, so it is cleared explicitly;
            // the emptiness test above depends on it.
            m_completion = nullptr;
        }
        m_queue->async([completion = std::move(completion), reply = std::move(reply), error = std::move(error)] {
            completion(reply, error);
        });
    }

private:
    std::mutex m_mutex;
    TaskQueuePtr m_queue;
    WatchSystemSettings::ReplyCompletion m_completion;
};

Error channelError(int64_t code, std::string description)
{
    return Error::withDescription(WatchSystemSettings::kErrorDomain, code, std::move(description));
}

using Action = std::function<Result<Dictionary>(SimulatedWatch&, const PairedWatchDevicePtr&)>;

void send(const TaskQueuePtr& replyQueue, Kind kind, Action action, WatchSystemSettings::ReplyCompletion completion)
{
    // Shared because the time-out and the answer each keep a reference, and either may be the last
    // to run.
    auto pending = std::make_shared<PendingRequest>(replyQueue, std::move(completion));
    auto registry = PairedWatchRegistry::sharedInstance();
    auto paired = registry->pairedDevices();
    auto device = paired.empty() ? nullptr : paired.front();
    auto watch = device ? registry->watchForDevice(device) : nullptr;
    // With no paired device, no watch or one out of reach, the error is posted right away instead
    // of after the time-out.
    if (!watch || !watch->isReachable()) {
        pending->finish(std::nullopt,
            channelError(WatchSystemSettings::kErrorWatchUnreachable, "the paired watch cannot be reached"));
        return;
    }
    auto link = SimulatedWatchCenter::shared().queue();
    // Armed before the early return for a silent watch below, because there the time-out is the
    // only thing that completes the request.
    link->asyncAfter(WatchSystemSettings::kRequestTimeout, [pending] {
        pending->finish(
            std::nullopt, channelError(WatchSystemSettings::kErrorTimedOut, "the watch did not answer in time"));
    });
    auto injected = watch->systemSettings().takeInjected(kind);
    if (injected && injected->silent)
        return;
    // The watch and device are those found when the request was made; a change in the list of
    // paired devices during the delay does not redirect the action.
    link->asyncAfter(kAnswerDelay, [pending, watch, device, injected, action = std::move(action)] {
        // A watch that went out of reach meanwhile says nothing; the time-out answers.
        if (!watch->isReachable())
            return;
        // An injected refusal takes the place of the action, so nothing on the watch changes. The
        // error's own code is kErrorRefused, and the injected code travels in its dictionary under
        // "watchErrorCode".
        if (injected) {
            pending->finish(std::nullopt,
                Error(WatchSystemSettings::kErrorDomain, WatchSystemSettings::kErrorRefused,
                    Dictionary { { "watchErrorCode", Value(injected->code) } }));
            return;
        }
        // The action runs without asking whether the request was already completed: finish drops a
        // late reply but neither stops nor undoes what the action did.
        auto result = action(*watch, device);
        if (!result.ok()) {
            pending->finish(std::nullopt, result.error());
            return;
        }
        pending->finish(*result, std::nullopt);
    });
}

// Fits an error-only completion to the reply form. The wrapper itself is never empty, so the check
// for a missing completion has to be made inside it.
WatchSystemSettings::ReplyCompletion withoutReply(WatchSystemSettings::Completion completion)
{
    return [completion = std::move(completion)](std::optional<Dictionary>, std::optional<Error> error) {
        if (completion)
            completion(error);
    };
}

bool isBlank(const std::string& text)
{
    // An empty name counts as blank too, since all_of is true for an empty range. The parameter is
    // unsigned char because isspace is undefined for negative values, which bytes above 127 can be
    // as plain char.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}

std::optional<uint64_t> WatchSystemSettings::byteCount(const Dictionary& reply, std::string_view key)
{
    auto it = reply.find(key);
    if (it == reply.end())
        return std::nullopt;
    // Negative counts are refused: the cast would turn -1 into 18446744073709551615.
    if (const int64_t* integer = it->second.ifInteger(); integer && *integer >= 0)
        return static_cast<uint64_t>(*integer);
    return std::nullopt;
}

std::optional<double> WatchSystemSettings::real(const Dictionary& reply, std::string_view key)
{
    auto it = reply.find(key);
    if (it == reply.end() || !it->second.isNumber())
        return std::nullopt;
    return it->second.toReal();
}

std::optional<bool> WatchSystemSettings::boolean(const Dictionary& reply, std::string_view key)
{
    auto it = reply.find(key);
    if (it == reply.end() || !it->second.isBool())
        return std::nullopt;
    // The isBool check above is what allows this dereference.
    return *it->second.ifBool();
}

std::optional<std::string> WatchSystemSettings::string(const Dictionary& reply, std::string_view key)
{
    auto it = reply.find(key);
    if (it == reply.end() || !it->second.isString())
        return std::nullopt;
    return it->second.string();
}

namespace {

// Only the bundle identifier is required. A record without a name or a usable size is kept, with
// "" and 0 in their place.
std::optional<WatchAppUsage> appUsageFromValue(const Value& value)
{
    const Dictionary* record = value.ifDictionary();
    if (!record)
        return std::nullopt;
    auto identifier = WatchSystemSettings::string(*record, WatchSystemSettings::kBundleIdentifierKey);
    if (!identifier)
        return std::nullopt;
    WatchAppUsage usage;
    usage.name = WatchSystemSettings::string(*record, WatchSystemSettings::kNameKey).value_or("");
    usage.bundleIdentifier = *identifier;
    usage.totalSize = WatchSystemSettings::byteCount(*record, WatchSystemSettings::kTotalSizeKey).value_or(0);
    return usage;
}

// Null stands for a missing key as well as for a value that is not an array. The callers use the
// pointer only while the reply is alive.
const Array* arrayAt(const Dictionary& reply, std::string_view key)
{
    auto it = reply.find(key);
    return it == reply.end() ? nullptr : it->second.ifArray();
}

}

std::optional<WatchUsageBundle> WatchUsageBundle::fromValue(const Value& value)
{
    // This also establishes that the value is a dictionary, which the call to dictionary() below
    // relies on.
    auto app = appUsageFromValue(value);
    if (!app)
        return std::nullopt;
    WatchUsageBundle bundle;
    // Assigns just the base part, the fields shared with WatchAppUsage; purgeable and the
    // categories are filled in afterwards.
    static_cast<WatchAppUsage&>(bundle) = *app;
    const Dictionary& record = value.dictionary();
    bundle.purgeable = WatchSystemSettings::boolean(record, WatchSystemSettings::kPurgeableKey).value_or(false);
    if (const Array* categories = arrayAt(record, WatchSystemSettings::kCategoriesKey)) {
        for (const Value& entry : *categories) {
            const Dictionary* category = entry.ifDictionary();
            // Entries that are not dictionaries are skipped, while a dictionary lacking its name
            // or size still gives a category, with "" or 0.
            if (!category)
                continue;
            bundle.categories.push_back(
                { WatchSystemSettings::string(*category, WatchSystemSettings::kNameKey).value_or(""),
                    WatchSystemSettings::byteCount(*category, WatchSystemSettings::kSizeKey).value_or(0) });
        }
    }
    return bundle;
}

// The counterpart of fromValue, using the same keys. Sizes are stored as signed integers because
// byteCount reads them that way, so a size up to the int64_t maximum comes back unchanged.
Value WatchUsageBundle::toValue() const
{
    Array categoryValues;
    for (const auto& category : categories) {
        categoryValues.push_back(Dictionary { { WatchSystemSettings::kNameKey, Value(category.name) },
            { WatchSystemSettings::kSizeKey, Value(static_cast<int64_t>(category.size)) } });
    }
    return Dictionary { { WatchSystemSettings::kNameKey, Value(name) },
        { WatchSystemSettings::kBundleIdentifierKey, Value(bundleIdentifier) },
        { WatchSystemSettings::kTotalSizeKey, Value(static_cast<int64_t>(totalSize)) },
        { WatchSystemSettings::kPurgeableKey, Value(purgeable) },
        { WatchSystemSettings::kCategoriesKey, Value(std::move(categoryValues)) } };
}

// A record that cannot be read is left out and the rest keep their order: of three records whose
// second has no bundle identifier, two are returned.
std::vector<WatchAppUsage> WatchSystemSettings::appUsages(const Dictionary& reply)
{
    std::vector<WatchAppUsage> apps;
    if (const Array* records = arrayAt(reply, kAppUsagesKey)) {
        for (const Value& record : *records) {
            if (auto app = appUsageFromValue(record))
                apps.push_back(std::move(*app));
        }
    }
    return apps;
}

std::vector<WatchUsageBundle> WatchSystemSettings::bundleUsages(const Dictionary& reply)
{
    std::vector<WatchUsageBundle> bundles;
    if (const Array* records = arrayAt(reply, kBundleUsagesKey)) {
        for (const Value& record : *records) {
            if (auto bundle = WatchUsageBundle::fromValue(record))
                bundles.push_back(std::move(*bundle));
        }
    }
    return bundles;
}

// Order and duplicates are kept; entries that are not strings are dropped.
std::vector<std::string> WatchSystemSettings::strings(const Dictionary& reply, std::string_view key)
{
    std::vector<std::string> values;
    if (const Array* entries = arrayAt(reply, key)) {
        for (const Value& entry : *entries) {
            if (entry.isString())
                values.push_back(entry.string());
        }
    }
    return values;
}

std::map<std::string, std::string> WatchSystemSettings::stringDictionary(const Dictionary& reply, std::string_view key)
{
    std::map<std::string, std::string> values;
    auto it = reply.find(key);
    if (it == reply.end() || !it->second.isDictionary())
        return values;
    // The result is a std::map, so its order is by key and not that of the reply.
    for (const auto& [entryKey, entry] : it->second.dictionary()) {
        if (entry.isString())
            values[entryKey] = entry.string();
    }
    return values;
}

// Accounts without a person ID add nothing, so positions in the result need not match those in the
// reply's account list.
std::vector<std::string> WatchSystemSettings::accountPersonIDs(const Dictionary& reply)
{
    std::vector<std::string> personIDs;
    if (const Array* accounts = arrayAt(reply, kAccountsKey)) {
        for (const Value& account : *accounts) {
            const Dictionary* record = account.ifDictionary();
            if (!record)
                continue;
            if (auto personID = string(*record, kPersonIDKey))
                personIDs.push_back(*personID);
        }
    }
    return personIDs;
}

std::shared_ptr<WatchSystemSettings> WatchSystemSettings::create(TaskQueuePtr replyQueue)
{
    return std::shared_ptr<WatchSystemSettings>(new WatchSystemSettings(std::move(replyQueue)));
}

// Without a queue from the caller, a private serial one is made, so completions run one at a time
// in the order they were posted.
WatchSystemSettings::WatchSystemSettings(TaskQueuePtr replyQueue)
    : m_replyQueue(replyQueue ? std::move(replyQueue) : TaskQueues::createSerial("com.vyra.watchsystemsettings"))
{
}

void WatchSystemSettings::requestUsage(ReplyCompletion completion)
{
    send(
        m_replyQueue, Kind::Usage,
        [](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            // Read when the answer is due, so the reply shows the usage after kAnswerDelay and not
            // at the time of the call.
            return watch.systemSettings().usage();
        },
        std::move(completion));
}

void WatchSystemSettings::purgeUsageBundle(const WatchUsageBundle& bundle, Completion completion)
{
    // Only the identifier is copied and used, so the caller's bundle need not outlive the call and
    // its sizes play no part.
    std::string identifier = bundle.bundleIdentifier;
    send(
        m_replyQueue, Kind::Purge,
        [identifier](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            if (!watch.systemSettings().purgeBundle(identifier))
                return channelError(kErrorNoSuchBundle, "the watch holds no bundle " + identifier);
            // An empty dictionary is how an action without data reports success; withoutReply
            // discards it.
            return Dictionary {};
        },
        withoutReply(std::move(completion)));
}

void WatchSystemSettings::requestAboutInfo(ReplyCompletion completion)
{
    send(
        m_replyQueue, Kind::AboutInfo,
        [](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            return watch.systemSettings().aboutInfo();
        },
        std::move(completion));
}

void WatchSystemSettings::renameWatch(const std::string& name, Completion completion)
{
    if (isBlank(name)) {
        // A blank name is refused before send, so the watch's reachability does not matter. The
        // error still goes through the reply queue, which gives the caller the same kind of
        // callback as a sent request.
        m_replyQueue->async([completion] {
            if (completion)
                completion(channelError(kErrorInvalidArgument, "a watch name cannot be blank"));
        });
        return;
    }
    send(
        m_replyQueue, Kind::Rename,
        [name](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            watch.setName(name);
            return Dictionary {};
        },
        withoutReply(std::move(completion)));
}

void WatchSystemSettings::eraseWatch(Completion completion)
{
    send(
        m_replyQueue, Kind::Erase,
        [](SimulatedWatch&, const PairedWatchDevicePtr& device) -> Result<Dictionary> {
            // The registry unpairs by device, which is why send passes the device to actions along
            // with the watch.
            PairedWatchRegistry::sharedInstance()->unpairDeviceShouldObliterate(device, true, {});
            return Dictionary {};
        },
        withoutReply(std::move(completion)));
}

// Nothing is kept between calls: each one asks the watch again, and a watch out of reach gives an
// error instead of an earlier reply.
void WatchSystemSettings::requestLegalDocuments(ReplyCompletion completion)
{
    send(
        m_replyQueue, Kind::LegalDocuments,
        [](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            return watch.systemSettings().legalDocuments();
        },
        std::move(completion));
}

void WatchSystemSettings::requestLocalesInfo(ReplyCompletion completion)
{
    send(
        m_replyQueue, Kind::LocalesInfo,
        [](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            return watch.systemSettings().localesInfo();
        },
        std::move(completion));
}

// As with the other requests that return data, the completion gets either a reply or an error,
// because each finish call in send fills one and leaves the other empty. Test the reply before
// handing it to the static readers.
void WatchSystemSettings::requestCloudAccountInfo(ReplyCompletion completion)
{
    send(
        m_replyQueue, Kind::CloudAccountInfo,
        [](SimulatedWatch& watch, const PairedWatchDevicePtr&) -> Result<Dictionary> {
            return watch.systemSettings().cloudAccountInfo();
        },
        std::move(completion));
}

}
