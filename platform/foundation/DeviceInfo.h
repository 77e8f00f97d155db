#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace vyra {

// What the device says about itself. The system version (name, version, build) is kept in
// "/System/Library/Platform/SystemVersion.plist", the other answers in "/System/Library/Vyra/DeviceInfo.plist";
// both are read on every query so a change by another process shows at once. Missing files or keys give the
// defaults below. The setters (for tests and the launcher) write the files.
class DeviceInfo {
public:
    static constexpr const char* kSystemVersionPath = "/System/Library/Platform/SystemVersion.plist";
    static constexpr const char* kDeviceInfoPath = "/System/Library/Vyra/DeviceInfo.plist";

    // Keys of the system version dictionary.
    static constexpr const char* kSystemVersionProductNameKey = "ProductName";
    static constexpr const char* kSystemVersionProductVersionKey = "ProductVersion";
    static constexpr const char* kSystemVersionBuildVersionKey = "ProductBuildVersion";

    // Questions (answer()).
    static constexpr const char* kProductNameKey = "ProductName";
    static constexpr const char* kProductVersionKey = "ProductVersion";
    static constexpr const char* kBuildVersionKey = "BuildVersion";
    static constexpr const char* kDeviceClassKey = "DeviceClass";
    static constexpr const char* kProductTypeKey = "ProductType";
    static constexpr const char* kDeviceNameKey = "DeviceName";
    static constexpr const char* kUniqueDeviceIDKey = "UniqueDeviceID";
    static constexpr const char* kHostNameKey = "HostName";
    static constexpr const char* kInternalInstallKey = "quelm-internal-install";
    // Another name of the internal-install answer.
    static constexpr const char* kInternalBuildKey = "InternalBuild";
    static constexpr const char* kFoundationVersionNumberKey = "FoundationVersionNumber";
    static constexpr const char* kIdentifierForVendorKey = "IdentifierForVendor";

    // Defaults of a device whose files say nothing.
    static constexpr const char* kDefaultProductName = "Vyra";
    static constexpr const char* kDefaultProductVersion = "1.0";
    static constexpr const char* kDefaultBuildVersion = "1A001a";
    static constexpr const char* kDefaultDeviceClass = "Phone";
    static constexpr const char* kDefaultProductType = "Phone1,1";
    static constexpr const char* kDefaultDeviceName = "Phone";
    // Systems from 994 on have the newer look; below it the older one.
    static constexpr double kDefaultFoundationVersionNumber = 1000;

    // The answer to a question; null when the device has none.
    static Value answer(std::string_view key);
    static bool boolAnswer(std::string_view key) { return answer(key).toBool(false); }

    static std::string productName();
    static std::string productVersion();
    static std::string buildVersion();
    static std::string deviceClass();
    static std::string productType();
    static std::string deviceName();
    static bool isInternalInstall();
    // The device's network host name: the answer when set, else this machine's own.
    static std::string hostName();
    // 40 lowercase hexadecimal digits; made once per device (root) and kept in the device file. A device that
    // withholds it (set to empty) answers an empty text.
    static std::string uniqueDeviceIdentifier();
    // The identifier apps get where the device's own is withheld: an upper-case UUID text, made once per device.
    static std::string identifierForVendor();
    static double foundationVersionNumber() { return answer(kFoundationVersionNumberKey).toReal(0); }

    // ProductName, ProductVersion, ProductBuildVersion (defaults filled in).
    static Dictionary systemVersionDictionary();

    // Setters write the files atomically. A null value removes the answer (the default shows again).
    static Status setAnswer(std::string_view key, const Value& value);
    static Status setProductVersion(std::string version)
    {
        return setAnswer(kProductVersionKey, Value(std::move(version)));
    }
    static Status setBuildVersion(std::string build) { return setAnswer(kBuildVersionKey, Value(std::move(build))); }
    static Status setDeviceClass(std::string deviceClass)
    {
        return setAnswer(kDeviceClassKey, Value(std::move(deviceClass)));
    }
    static Status setProductType(std::string type) { return setAnswer(kProductTypeKey, Value(std::move(type))); }
    static Status setDeviceName(std::string name) { return setAnswer(kDeviceNameKey, Value(std::move(name))); }
    static Status setHostName(std::string name) { return setAnswer(kHostNameKey, Value(std::move(name))); }
    static Status setInternalInstall(bool internal) { return setAnswer(kInternalInstallKey, Value(internal)); }
    static Status setFoundationVersionNumber(double number)
    {
        return setAnswer(kFoundationVersionNumberKey, Value(number));
    }
    static Status setUniqueDeviceIdentifier(std::string identifier)
    {
        return setAnswer(kUniqueDeviceIDKey, Value(std::move(identifier)));
    }
};

}
