/*
 * Serves app icons from PNG files in a cache folder and keeps those it has read in a map, each
 * with a hash, for immediate lookup. storeIcon writes a file and drops its map entry;
 * fetchIconForBundleIdentifier reads the file on a serial queue, remembers the bytes and calls the
 * completion; cachedIconForBundleIdentifier looks only in the map. The cache path serves as file
 * name and as map key, and m_mutex guards the map.
 */
#include "platform/watch/WatchIconFetcher.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/watch/SimulatedWatchCenter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace vyra {

namespace {

// No default watch counts as not reachable.
bool watchIsReachable()
{
    auto watch = SimulatedWatchCenter::shared().defaultWatch();
    return watch && watch->isNearby() && watch->isReachable();
}

// A slash would add path components and a NUL byte would end the name early in C file calls, so
// both are refused, as are an empty name and the two dot names.
bool isSafeIdentifier(const std::string& identifier)
{
    // The identifier becomes a file name of the cache.
    return !identifier.empty() && identifier != "." && identifier != ".." && identifier.find('/') == std::string::npos
        && identifier.find('\0') == std::string::npos;
}

}

WatchIconFetcher& WatchIconFetcher::sharedInstance()
{
    static auto* fetcher = new WatchIconFetcher;
    return *fetcher;
}

WatchIconFetcher::WatchIconFetcher()
    : m_queue(TaskQueues::createSerial("com.quelm.vesk.iconfetcher"))
{
}

// Identifier "com.example.app" with variant 58 gives a file named "com.example.app-58.png", so the
// variants of one app do not overwrite each other.
std::string WatchIconFetcher::iconCachePath(const std::string& bundleIdentifier, int variant)
{
    return ContainerPaths::libraryPath(kIconCacheFolder) + "/" + bundleIdentifier + "-" + std::to_string(variant)
        + ".png";
}

Status WatchIconFetcher::storeIcon(const std::string& bundleIdentifier, int variant, const Data& png)
{
    if (!isSafeIdentifier(bundleIdentifier))
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "bad bundle identifier");
    // The folder has to exist before the file is written into it.
    ContainerPaths::ensureDirectory(ContainerPaths::resolve(ContainerPaths::libraryPath(kIconCacheFolder)));
    // A new icon from the watch replaces the one fetched before.
    sharedInstance().forget(iconCachePath(bundleIdentifier, variant));
    return FileUtilities::writeFileAtomically(ContainerPaths::resolve(iconCachePath(bundleIdentifier, variant)), png);
}

std::optional<WatchIconFetcher::CachedIcon> WatchIconFetcher::cachedIconForBundleIdentifier(
    const std::string& bundleIdentifier, int variant) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_fetched.find(iconCachePath(bundleIdentifier, variant));
    if (found == m_fetched.end())
        return std::nullopt;
    return found->second;
}

void WatchIconFetcher::remember(const std::string& key, const Data& png)
{
    // FNV-1a: a cheap fingerprint that changes with the icon, not a security measure.
    uint64_t h = 14695981039346656037ull;
    for (auto byte : png) {
        h ^= static_cast<uint8_t>(byte);
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminator; the zero padding keeps every hash the same length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    // Taken only after hashing, so a large icon does not hold up lookups.
    std::lock_guard lock(m_mutex);
    m_fetched[key] = { png, text };
}

void WatchIconFetcher::forget(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    m_fetched.erase(key);
}

void WatchIconFetcher::fetchIconForBundleIdentifier(
    const std::string& bundleIdentifier, int variant, double timeoutSeconds, Completion completion)
{
    if (!completion)
        return;
    // Checked once, when the request is made. A negative time-out becomes 0, and the completion
    // still runs on the queue.
    if (!watchIsReachable()) {
        // The request waits for a watch that does not answer.
        m_queue->asyncAfter(std::max(0.0, timeoutSeconds), [completion] { completion(std::nullopt); });
        return;
    }
    m_queue->async([bundleIdentifier, variant, completion] {
        if (!isSafeIdentifier(bundleIdentifier)) {
            completion(std::nullopt);
            return;
        }
        auto bytes = FileUtilities::readFile(ContainerPaths::resolve(iconCachePath(bundleIdentifier, variant)));
        if (!bytes.ok()) {
            completion(std::nullopt);
            return;
        }
        // Remembered before the completion runs, so the completion can already look the icon up.
        // The lock is released by then, so calling back into the fetcher does not deadlock.
        sharedInstance().remember(iconCachePath(bundleIdentifier, variant), bytes.value());
        completion(std::move(bytes).value());
    });
}

}
