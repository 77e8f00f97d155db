#pragma once

// The settings plug-ins as the build installs them: each bundle's install record
// (<build>/installed-bundles/<Name>.bundle-install, "bundle=<built folder>" and "bundlePath=<device path>"),
// and a copy of the built folder at that device path of the current root, as the launcher makes one.
#include "platform/foundation/ContainerPaths.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vyra::testing {

struct PlugInInstallRecord {
    std::filesystem::path builtFolder;
    std::string devicePath;
};

inline std::optional<PlugInInstallRecord> plugInInstallRecord(
    const std::filesystem::path& recordsFolder, const std::string& name)
{
    std::ifstream file(recordsFolder / (name + ".bundle-install"));
    if (!file)
        return std::nullopt;
    PlugInInstallRecord record;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("bundle="))
            record.builtFolder = line.substr(7);
        else if (line.starts_with("bundlePath="))
            record.devicePath = line.substr(11);
    }
    if (record.builtFolder.empty() || record.devicePath.empty())
        return std::nullopt;
    return record;
}

// The host path of the installed copy, or nothing when the bundle has no record or could not be copied.
inline std::optional<std::filesystem::path> installPlugIn(
    const std::filesystem::path& recordsFolder, const std::string& name)
{
    auto record = plugInInstallRecord(recordsFolder, name);
    if (!record)
        return std::nullopt;
    auto target = ContainerPaths::resolve(record->devicePath);
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    std::filesystem::copy(record->builtFolder, target,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        return std::nullopt;
    return target;
}

}
