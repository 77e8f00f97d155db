#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The phone's installed apps, one bundle folder each in the apps folder under the root.
class InstalledAppDirectory {
public:
    static constexpr const char* kApplicationsFolder = "/var/apps/";

    // What an app's Info.plist tells of its installation, beside its identifier.
    static constexpr const char* kShortVersionKey = "BundleShortVersionString";
    static constexpr const char* kApplicationTypeKey = "ApplicationType";
    static constexpr const char* kStoreItemIDKey = "StoreItemID";
    static constexpr const char* kVendorIdentifierKey = "VendorIdentifier";
    static constexpr const char* kStoreCohortDataKey = "StoreCohortData";
    static constexpr const char* kEntitlementsKey = "Entitlements";
    static constexpr const char* kApplicationTypeUser = "User";
    static constexpr const char* kApplicationTypeSystem = "System";
    static constexpr const char* kApplicationTypeInternal = "Internal";
    // An app's plug-ins, one bundle folder each.
    static constexpr const char* kPlugInsFolder = "PlugIns";

    struct Record {
        std::string bundleIdentifier;
        // Device path of the app's bundle folder.
        std::string bundleLocation;
        std::string applicationType = kApplicationTypeUser;
        int64_t storeItemID = 0;
        std::string vendorIdentifier;
        std::string storeCohortData;
        std::vector<std::string> entitlements;
    };

    // Every app of the folder, in name order; a missing folder has none.
    static std::vector<Record> installedApplications();
    static std::optional<Record> applicationRecordForBundleIdentifier(const std::string& bundleIdentifier);
    // The app whose plug-ins folder holds a plug-in of this identifier.
    static std::optional<Record> containingApplicationForPlugInIdentifier(const std::string& plugInIdentifier);

    // The device path of an app's group container, shared with its extensions and watch app: none when the
    // app is not installed or the group name could leave the containers folder.
    static constexpr const char* kGroupContainersFolder = "/var/containers/Shared/AppGroup/";
    static std::optional<std::string> groupContainerPath(
        const std::string& bundleIdentifier, const std::string& groupIdentifier);

    // The device path of an app's data container (its home: Library, tmp, Documents): none when the app is not
    // installed or its identifier could leave the containers folder.
    static constexpr const char* kDataContainersFolder = "/var/containers/Data/Application/";
    static std::optional<std::string> dataContainerPath(const std::string& bundleIdentifier);

    // Hands a URL that leaves the calling app (the phone's settings, a web page) to the system: it is
    // recorded, and the system's handler (the launcher's) takes it when one is installed.
    static void openSensitiveURL(const std::string& url);
    using OpenURLHandler = std::function<void(const std::string& url)>;
    static void setOpenURLHandler(OpenURLHandler handler);
    // Every URL opened so far in this process, in order.
    static std::vector<std::string> openedURLs();
    static void clearOpenedURLs();
};

}
