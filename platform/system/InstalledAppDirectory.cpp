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
    std::sort(entries.begin(), entries.end());
    std::vector<Record> records;
    for (const auto& entry : entries) {
        auto bundle = ResourceBundle::bundleWithHostPath(entry);
        if (!bundle || bundle->bundleIdentifier().empty())
            continue;
        records.push_back({ bundle->bundleIdentifier(), ContainerPaths::devicePath(entry) });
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
    if (handler)
        handler(url);
}

void InstalledAppDirectory::setOpenURLHandler(OpenURLHandler handler)
{
    std::lock_guard lock(opened().mutex);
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
