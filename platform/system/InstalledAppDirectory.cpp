/*
 * Answers questions about installed apps by reading their bundle folders afresh on each call, and
 * passes opened URLs on to one handler. Both lookups walk the list that installedApplications
 * builds, so they see changes on disk at once but cost a scan of the apps folder. The URL part is
 * separate: a process-wide record and handler share one mutex, which openSensitiveURL lets go
 * before it calls the handler.
 */
#include "platform/system/InstalledAppDirectory.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"

#include <algorithm>
#include <mutex>

namespace vyra {

std::vector<InstalledAppDirectory::Record> InstalledAppDirectory::installedApplications()
{
    namespace fs = std::filesystem;
    fs::path folder = ContainerPaths::resolve(kApplicationsFolder);
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error))
            entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the list stable and decides which app a lookup
    // finds first when two bundles share an identifier.
    std::sort(entries.begin(), entries.end());
    std::vector<Record> records;
    for (const auto& entry : entries) {
        auto bundle = ResourceBundle::bundleWithHostPath(entry);
        if (!bundle || bundle->bundleIdentifier().empty())
            continue;
        Record record;
        record.bundleIdentifier = bundle->bundleIdentifier();
        record.bundleLocation = ContainerPaths::devicePath(entry);
        auto text = [&](const char* key) {
            auto value = bundle->objectForInfoDictionaryKey(key);
            return value.isString() ? value.toString() : std::string();
        };
        // A missing, non-text or empty value leaves the Record's default, the user type; likewise
        // the item ID below stays 0 unless it is an integer.
        if (auto type = text(kApplicationTypeKey); !type.empty())
            record.applicationType = type;
        if (auto item = bundle->objectForInfoDictionaryKey(kStoreItemIDKey); item.isInteger())
            record.storeItemID = item.toInteger();
        record.vendorIdentifier = text(kVendorIdentifierKey);
        record.storeCohortData = text(kStoreCohortDataKey);
        if (auto entitlements = bundle->objectForInfoDictionaryKey(kEntitlementsKey); entitlements.isDictionary()) {
            for (const auto& [name, value] : entitlements.dictionary()) {
                // Only entitlements set to boolean true are listed: a = true, b = false, c = "x"
                // gives just a.
                if (value.isBool() && value.toBool())
                    record.entitlements.push_back(name);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<InstalledAppDirectory::Record> InstalledAppDirectory::applicationRecordForBundleIdentifier(
    const std::string& bundleIdentifier)
{
    for (auto& record : installedApplications()) {
        if (record.bundleIdentifier == bundleIdentifier)
            return record;
    }
    return std::nullopt;
}

std::optional<InstalledAppDirectory::Record> InstalledAppDirectory::containingApplicationForPlugInIdentifier(
    const std::string& plugInIdentifier)
{
    namespace fs = std::filesystem;
    for (auto& record : installedApplications()) {
        // bundleLocation is a device path, so it is resolved to a host path again before the
        // folder is read. For an app without this folder the iterator sets error and the loop does
        // not start.
        fs::path plugIns = ContainerPaths::resolve(record.bundleLocation) / kPlugInsFolder;
        std::error_code error;
        for (fs::directory_iterator it(plugIns, error), end; !error && it != end; it.increment(error)) {
            auto bundle = ResourceBundle::bundleWithHostPath(it->path());
            if (bundle && bundle->bundleIdentifier() == plugInIdentifier)
                return record;
        }
    }
    return std::nullopt;
}

namespace {

struct OpenedURLs {
    std::mutex mutex;
    std::vector<std::string> urls;
    InstalledAppDirectory::OpenURLHandler handler;
};

OpenedURLs& opened()
{
    static OpenedURLs o;
    return o;
}

}

void InstalledAppDirectory::openSensitiveURL(const std::string& url)
{
    OpenURLHandler handler;
    {
        std::lock_guard lock(opened().mutex);
        opened().urls.push_back(url);
        handler = opened().handler;
    }
    // Called on the copy with the lock released, so a handler may itself use openedURLs or
    // setOpenURLHandler without deadlock.
    if (handler)
        handler(url);
}

void InstalledAppDirectory::setOpenURLHandler(OpenURLHandler handler)
{
    std::lock_guard lock(opened().mutex);
    // With an empty handler URLs are only recorded; those recorded earlier are not handed to a new
    // one.
    opened().handler = std::move(handler);
}

std::vector<std::string> InstalledAppDirectory::openedURLs()
{
    std::lock_guard lock(opened().mutex);
    return opened().urls;
}

void InstalledAppDirectory::clearOpenedURLs()
{
    std::lock_guard lock(opened().mutex);
    opened().urls.clear();
}

}
