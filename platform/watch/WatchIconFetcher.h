#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// The icons of the watch's apps, fetched from the watch by bundle identifier and icon variant. The phone keeps
// the icons the watch has sent in its icon cache folder (one PNG per app and variant); a request is answered
// from there while the watch is reachable, and with nothing once the time-out passes while it is not.
class WatchIconFetcher {
public:
    // The cache, the fetcher's own folder among the user's caches (ContainerPaths::libraryPath).
    static constexpr const char* kIconCacheFolder = "Caches/WatchIconFetcher";
    // PNG bytes; none when the watch has no such icon or did not answer in time.
    using Completion = std::function<void(std::optional<Data> png)>;

    // The variant of the icons the phone shows in its layout editor.
    static constexpr int kLayoutIconVariant = 53;
    // The 29-point settings icon at scale 2 and at scale 3.
    static constexpr int kSettingsIconVariant2x = 58;
    static constexpr int kSettingsIconVariant3x = 59;

    static WatchIconFetcher& sharedInstance();

    // An icon fetched before (and not replaced by the watch since), at once, with a hash of its bytes.
    struct CachedIcon {
        Data png;
        std::string hash;
    };
    std::optional<CachedIcon> cachedIconForBundleIdentifier(const std::string& bundleIdentifier, int variant) const;

    // Answers on the fetcher's own queue, never on the caller's thread.
    void fetchIconForBundleIdentifier(
        const std::string& bundleIdentifier, int variant, double timeoutSeconds, Completion completion);

    // The cache file of an app's icon (device path).
    static std::string iconCachePath(const std::string& bundleIdentifier, int variant);
    // Puts an icon into the cache, as the watch does when it sends one.
    static Status storeIcon(const std::string& bundleIdentifier, int variant, const Data& png);

private:
    WatchIconFetcher();
    void remember(const std::string& key, const Data& png);
    void forget(const std::string& key);

    TaskQueuePtr m_queue;
    mutable std::mutex m_mutex;
    std::map<std::string, CachedIcon> m_fetched;
};

}
