/*
 * Answers questions about the device from two property lists, reading the file anew for each
 * query. A question is mapped to a file and a key in it, and a built-in default is given when that
 * key is absent. The two identifiers differ: the first request makes a random one and stores it
 * for later requests. Writers hold one mutex from reading a file to writing it back, because
 * changing one key rewrites the whole file.
 */
#include "platform/foundation/DeviceInfo.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"

#include <cctype>
#include <mutex>
#include <random>
#include <system_error>
#include <unistd.h>

namespace vyra {

namespace fs = std::filesystem;

namespace {

// Serialises this process's read-modify-write of the two files.
std::mutex& writeMutex()
{
    static std::mutex m;
    return m;
}

// A missing file, one that cannot be parsed and one whose top value is not a dictionary all come
// back empty, so queries fall to their defaults and a first write starts a new file.
Dictionary readDictionary(const char* devicePath)
{
    fs::path path = ContainerPaths::resolve(devicePath);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return {};
    auto value = PropertyListCodec::readFile(path);
    if (!value || !value->isDictionary())
        return {};
    return value->dictionary();
}

// The file and the key inside it that hold a question's answer.
struct Location {
    const char* file;
    std::string key;
};

// "BuildVersion" is stored as "ProductBuildVersion" in the version file, and "InternalBuild"
// shares the key "quelm-internal-install", so setting either internal name changes both answers. A
// question not named here is its own key in the device file.
Location locate(std::string_view question)
{
    if (question == DeviceInfo::kProductNameKey)
        return { DeviceInfo::kSystemVersionPath, DeviceInfo::kSystemVersionProductNameKey };
    if (question == DeviceInfo::kProductVersionKey)
        return { DeviceInfo::kSystemVersionPath, DeviceInfo::kSystemVersionProductVersionKey };
    if (question == DeviceInfo::kBuildVersionKey)
        return { DeviceInfo::kSystemVersionPath, DeviceInfo::kSystemVersionBuildVersionKey };
    if (question == DeviceInfo::kInternalBuildKey)
        return { DeviceInfo::kDeviceInfoPath, DeviceInfo::kInternalInstallKey };
    return { DeviceInfo::kDeviceInfoPath, std::string(question) };
}

// Takes the question as asked, not the key it is stored under, so both internal-install names are
// listed. A question without a default, such as "HostName", gives null, and hostName() then asks
// the system.
Value defaultAnswer(std::string_view key)
{
    if (key == DeviceInfo::kProductNameKey)
        return DeviceInfo::kDefaultProductName;
    if (key == DeviceInfo::kProductVersionKey)
        return DeviceInfo::kDefaultProductVersion;
    if (key == DeviceInfo::kBuildVersionKey)
        return DeviceInfo::kDefaultBuildVersion;
    if (key == DeviceInfo::kDeviceClassKey)
        return DeviceInfo::kDefaultDeviceClass;
    if (key == DeviceInfo::kProductTypeKey)
        return DeviceInfo::kDefaultProductType;
    if (key == DeviceInfo::kDeviceNameKey)
        return DeviceInfo::kDefaultDeviceName;
    if (key == DeviceInfo::kInternalInstallKey || key == DeviceInfo::kInternalBuildKey)
        return false;
    if (key == DeviceInfo::kFoundationVersionNumberKey)
        return DeviceInfo::kDefaultFoundationVersionNumber;
    return {};
}

// The caller must hold writeMutex(): of two overlapping calls, each would read the old contents
// and the later write would drop the other's key.
Status writeAnswer(const char* file, const std::string& key, const Value& value)
{
    Dictionary contents = readDictionary(file);
    if (value.isNull())
        contents.erase(key);
    else
        contents.insert_or_assign(key, value);
    return PropertyListCodec::writeFile(
        Value(std::move(contents)), ContainerPaths::resolve(file), PropertyListCodec::Format::Xml);
}

std::string randomIdentifier()
{
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string identifier;
    for (int i = 0; i < 40; ++i)
        identifier.push_back(kHex[device() % 16]);
    return identifier;
}

}

Value DeviceInfo::answer(std::string_view key)
{
    // Comes before the file lookup, since a device with no stored identifier has to make one here
    // instead of answering null.
    if (key == kUniqueDeviceIDKey)
        return uniqueDeviceIdentifier();
    auto location = locate(key);
    Dictionary contents = readDictionary(location.file);
    if (auto it = contents.find(location.key); it != contents.end())
        return it->second;
    return defaultAnswer(key);
}

std::string DeviceInfo::productName()
{
    return answer(kProductNameKey).toString();
}
std::string DeviceInfo::productVersion()
{
    return answer(kProductVersionKey).toString();
}
std::string DeviceInfo::buildVersion()
{
    return answer(kBuildVersionKey).toString();
}
std::string DeviceInfo::deviceClass()
{
    return answer(kDeviceClassKey).toString();
}
std::string DeviceInfo::productType()
{
    return answer(kProductTypeKey).toString();
}
std::string DeviceInfo::deviceName()
{
    return answer(kDeviceNameKey).toString();
}
std::string DeviceInfo::hostName()
{
    if (auto name = answer(kHostNameKey); name.isString())
        return name.string();
    // Zeroed and offered one byte short, so the text ends in a null even if a long name is cut
    // without one.
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}
bool DeviceInfo::isInternalInstall()
{
    return answer(kInternalInstallKey).toBool(false);
}

// The lock covers the lookup too, so two threads asking for the first time get the same
// identifier. Storing goes through writeAnswer(), as setAnswer() would lock the same non-recursive
// mutex again.
std::string DeviceInfo::uniqueDeviceIdentifier()
{
    std::lock_guard lock(writeMutex());
    Dictionary contents = readDictionary(kDeviceInfoPath);
    if (auto it = contents.find(kUniqueDeviceIDKey); it != contents.end() && it->second.isString())
        return it->second.string();
    // A device keeps its identifier: made once and written down, so every process of this root agrees.
    std::string identifier = randomIdentifier();
    (void)writeAnswer(kDeviceInfoPath, kUniqueDeviceIDKey, Value(identifier));
    return identifier;
}

std::string DeviceInfo::identifierForVendor()
{
    std::lock_guard lock(writeMutex());
    Dictionary contents = readDictionary(kDeviceInfoPath);
    if (auto it = contents.find(kIdentifierForVendorKey); it != contents.end() && it->second.isString())
        return it->second.string();
    std::string hex = randomIdentifier();
    for (auto& c : hex)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Uses the first 32 of the 40 digits, grouped 8-4-4-4-12; the last 8 are dropped.
    std::string identifier = hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-"
        + hex.substr(16, 4) + "-" + hex.substr(20, 12);
    (void)writeAnswer(kDeviceInfoPath, kIdentifierForVendorKey, Value(identifier));
    return identifier;
}

Dictionary DeviceInfo::systemVersionDictionary()
{
    Dictionary contents = readDictionary(kSystemVersionPath);
    // try_emplace adds only what is missing and leaves a value read from the file alone.
    contents.try_emplace(kSystemVersionProductNameKey, kDefaultProductName);
    contents.try_emplace(kSystemVersionProductVersionKey, kDefaultProductVersion);
    contents.try_emplace(kSystemVersionBuildVersionKey, kDefaultBuildVersion);
    return contents;
}

Status DeviceInfo::setAnswer(std::string_view key, const Value& value)
{
    if (key.empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "empty device answer key");
    auto location = locate(key);
    std::lock_guard lock(writeMutex());
    return writeAnswer(location.file, location.key, value);
}

}
