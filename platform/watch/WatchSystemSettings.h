#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// One app's storage on the watch.
struct WatchAppUsage {
    std::string name;
    std::string bundleIdentifier;
    uint64_t totalSize = 0;
};

// A content bundle of the watch: its storage by category, and whether the watch may purge it.
struct WatchUsageBundle : WatchAppUsage {
    struct Category {
        std::string name;
        uint64_t size = 0;
    };
    bool purgeable = false;
    std::vector<Category> categories;

    static std::optional<WatchUsageBundle> fromValue(const Value&);
    Value toValue() const;
};

// The channel to the paired watch's system settings. Usage:
//
//     auto channel = WatchSystemSettings::create(TaskQueues::main());
//     channel->requestUsage([](std::optional<Dictionary> reply, std::optional<Error> error) { ... });
//
// Every request completes exactly once, on the reply queue: with the watch's answer, or with an error when no
// watch is paired, the watch is unreachable, it refuses, or it stays silent for kRequestTimeout seconds of the
// platform clock. Completions of a channel that is gone still run (the caller holds what it needs weakly).
class WatchSystemSettings : public Object {
public:
    static constexpr const char* kErrorDomain = "com.vyra.watchsystemsettings";
    enum ErrorCode : int64_t {
        kErrorWatchUnreachable = 1,
        kErrorTimedOut = 2,
        kErrorRefused = 3,
        kErrorInvalidArgument = 4,
        kErrorNoSuchBundle = 5,
    };
    static constexpr double kRequestTimeout = 30;

    // Keys of the usage reply.
    static constexpr const char* kAppUsagesKey = "appUsages";
    static constexpr const char* kBundleUsagesKey = "bundleUsages";
    static constexpr const char* kUsedStorageKey = "usedStorage";
    static constexpr const char* kAvailableStorageKey = "availableStorage";
    static constexpr const char* kUsageTimeKey = "usageTime";
    static constexpr const char* kStandbyTimeKey = "standbyTime";
    static constexpr const char* kTrustedKey = "trusted";
    static constexpr const char* kPartiallyChargedKey = "partiallyCharged";
    static constexpr const char* kMusicBundleIdentifierKey = "musicBundleIdentifier";
    static constexpr const char* kPhotosBundleIdentifierKey = "photosBundleIdentifier";
    // The media sizes are keyed by their names ("songsUsage", "cameralRollUsage", ...).
    static constexpr const char* kCameraRollUsageKey = "cameralRollUsage";
    // Keys of an app or bundle record.
    static constexpr const char* kNameKey = "name";
    static constexpr const char* kBundleIdentifierKey = "bundleIdentifier";
    static constexpr const char* kTotalSizeKey = "totalSize";
    static constexpr const char* kPurgeableKey = "purgeable";
    static constexpr const char* kCategoriesKey = "categories";
    static constexpr const char* kSizeKey = "size";
    // Keys of the about info.
    static constexpr const char* kNumberOfAppsKey = "numberOfApps";
    static constexpr const char* kNumberOfSongsKey = "numberOfSongs";
    static constexpr const char* kNumberOfPhotosKey = "numberOfPhotos";
    static constexpr const char* kStorageAvailableKey = "storageAvailable";

    // Keys of the legal documents (HTML markup, each may be absent).
    static constexpr const char* kLegalNoticesKey = "legalNotices";
    static constexpr const char* kLicenseKey = "license";
    static constexpr const char* kRFExposureKey = "rfExposure";
    // Keys of the locales info: arrays of strings, and a dictionary of strings from a locale identifier or
    // "*_" and a region code to a calendar identifier.
    static constexpr const char* kSystemLanguagesKey = "systemLanguages";
    static constexpr const char* kAvailableLocaleIdentifiersKey = "availableLocaleIdentifiers";
    static constexpr const char* kSupportedCalendarsKey = "supportedCalendars";
    static constexpr const char* kDefaultCalendarsKey = "defaultCalendars";
    // Keys of the cloud-account info: an array of account records, each with its person ID.
    static constexpr const char* kAccountsKey = "accounts";
    static constexpr const char* kPersonIDKey = "personID";

    // Readers of reply values: a value that is missing or of another type reads as none.
    static std::optional<uint64_t> byteCount(const Dictionary&, std::string_view key);
    static std::optional<double> real(const Dictionary&, std::string_view key);
    static std::optional<bool> boolean(const Dictionary&, std::string_view key);
    static std::optional<std::string> string(const Dictionary&, std::string_view key);
    static std::vector<WatchAppUsage> appUsages(const Dictionary&);
    static std::vector<WatchUsageBundle> bundleUsages(const Dictionary&);
    // The strings of an array value; entries of another type are skipped.
    static std::vector<std::string> strings(const Dictionary&, std::string_view key);
    // The string entries of a dictionary value.
    static std::map<std::string, std::string> stringDictionary(const Dictionary&, std::string_view key);
    // The person IDs of the cloud-account info, in order (records without a string ID are skipped).
    static std::vector<std::string> accountPersonIDs(const Dictionary&);

    // Replies come on `replyQueue`, or on the channel's own serial queue when none is given.
    static std::shared_ptr<WatchSystemSettings> create(TaskQueuePtr replyQueue = nullptr);
    std::string className() const override { return "WatchSystemSettings"; }
    const TaskQueuePtr& replyQueue() const { return m_replyQueue; }

    using ReplyCompletion = std::function<void(std::optional<Dictionary>, std::optional<Error>)>;
    using Completion = std::function<void(std::optional<Error>)>;
    void requestUsage(ReplyCompletion);
    void purgeUsageBundle(const WatchUsageBundle&, Completion);
    void requestAboutInfo(ReplyCompletion);
    // An empty or blank name is refused (kErrorInvalidArgument) without asking the watch.
    void renameWatch(const std::string& name, Completion);
    // Erases the watch; on success the registry unpairs it.
    void eraseWatch(Completion);
    void requestLegalDocuments(ReplyCompletion);
    void requestLocalesInfo(ReplyCompletion);
    void requestCloudAccountInfo(ReplyCompletion);

private:
    explicit WatchSystemSettings(TaskQueuePtr replyQueue);
    TaskQueuePtr m_replyQueue;
};

}
