#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The phone's installed apps, one bundle folder each in the apps folder under the root.
class InstalledAppDirectory {
public:
    static constexpr const char* kApplicationsFolder = "/var/apps/";

    struct Record {
        std::string bundleIdentifier;
        // Device path of the app's bundle folder.
        std::string bundleLocation;
    };

    // Every app of the folder, in name order; a missing folder has none.
    static std::vector<Record> installedApplications();
    static std::optional<Record> applicationRecordForBundleIdentifier(const std::string& bundleIdentifier);
};

}
