#include "platform/system/InstalledAppDirectory.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ResourceBundle.h"

#include <algorithm>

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

}
