#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/StringTables.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// A folder of resources with an "Info.plist" describing it: identifier, names, version, principal class and
// the file name of its shared library. Reading a bundle never loads its code; the bundle only reports where
// the library is.
class ResourceBundle : public Object {
public:
    // The folder of the settings plug-in bundles: the settings host lists what it holds, the settings list kit
    // opens its bundles by name, and bundles in it are found by identifier.
    static constexpr const char* kSettingsPlugInFolder = "/System/Library/VeskPreferenceBundles/Applications/";
    static constexpr const char* kInfoFileName = "Info.plist";
    static constexpr const char* kIdentifierKey = "BundleIdentifier";
    static constexpr const char* kDisplayNameKey = "BundleDisplayName";
    static constexpr const char* kNameKey = "BundleName";
    static constexpr const char* kPrincipalClassKey = "PrincipalClass";
    static constexpr const char* kVersionKey = "BundleVersion";
    // The version people read ("2.1"); kVersionKey is the build.
    static constexpr const char* kShortVersionKey = "BundleShortVersionString";
    static constexpr const char* kExecutableKey = "Executable";
    // The strings table that localizes values of the info dictionary.
    static constexpr const char* kInfoStringsTable = "InfoPlist";
    // The folder of a bundle (a framework, say) that holds the plug-in bundles it ships with.
    static constexpr const char* kPlugInsFolderName = "PlugIns";

    // The bundle at a device path (resolved under the root); nullptr when there is no such folder.
    // One object per folder for the life of the process.
    static std::shared_ptr<ResourceBundle> bundleWithPath(std::string_view devicePath);
    static std::shared_ptr<ResourceBundle> bundleWithHostPath(const std::filesystem::path& hostPath);
    // As bundleWithHostPath for a path whose links the caller resolved already (an absolute, canonical path):
    // a folder scan resolves its folder once rather than every entry's whole path again.
    static std::shared_ptr<ResourceBundle> bundleWithResolvedHostPath(const std::filesystem::path& resolvedPath);
    // As bundleWithResolvedHostPath for a folder a scan of a resolved folder found (its type read there):
    // neither the type nor the path is looked at again.
    static std::shared_ptr<ResourceBundle> bundleWithResolvedDirectory(const std::string& resolvedPath);
    // Searches the bundles already opened, then the known folders (each bundle folder directly inside one).
    static std::shared_ptr<ResourceBundle> bundleWithIdentifier(std::string_view identifier);
    // Device paths searched by bundleWithIdentifier, besides the system's own frameworks and applications.
    static void addKnownFolder(std::string devicePath);
    static std::vector<std::string> knownFolders();

    // The running program's bundle: the one set, else a bundle for the working folder.
    static std::shared_ptr<ResourceBundle> mainBundle();
    static void setMainBundle(std::shared_ptr<ResourceBundle> bundle);

    explicit ResourceBundle(std::filesystem::path hostPath);
    std::string className() const override { return "ResourceBundle"; }

    const std::filesystem::path& bundlePath() const { return m_path; }
    // Empty when the bundle lies outside the root.
    std::string devicePath() const;

    // Empty when "Info.plist" is missing or unreadable (infoError() tells why).
    const Dictionary& infoDictionary() const { return m_info; }
    const std::optional<Error>& infoError() const { return m_infoError; }
    // The info value, localized through the "InfoPlist" table when it is a string.
    Value objectForInfoDictionaryKey(std::string_view key) const;

    std::string bundleIdentifier() const;
    std::string displayName() const;
    std::string name() const;
    std::string version() const;
    std::string principalClassName() const;
    // The bundle's shared library when its info names one and the file exists.
    std::optional<std::filesystem::path> executablePath() const;
    // The folder of the plug-ins the bundle ships with (which need not exist).
    std::filesystem::path builtInPlugInsPath() const { return m_path / kPlugInsFolderName; }

    // A resource by name and extension ("icon", "png" or "icon.png", ""), optionally in a subfolder and for one
    // localization. Without a localization the unlocalized file wins, then the search order of the strings.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view extension,
        std::string_view subdirectory = {}, std::string_view localization = {}) const;
    std::vector<std::filesystem::path> pathsForResourcesOfType(
        std::string_view extension, std::string_view subdirectory = {}) const;

    std::vector<std::string> localizations() const { return m_strings.localizations(); }
    std::vector<std::string> preferredLocalizations() const { return m_strings.searchOrder(); }
    const StringTables& stringTables() const { return m_strings; }
    std::string localizedStringForKey(
        std::string_view key, std::string_view defaultValue = {}, std::string_view table = {}) const;

private:
    std::filesystem::path m_path;
    Dictionary m_info;
    std::optional<Error> m_infoError;
    StringTables m_strings;
};

using ResourceBundlePtr = std::shared_ptr<ResourceBundle>;

}
