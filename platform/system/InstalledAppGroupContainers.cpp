/*
 * Builds container paths by joining a name to a fixed folder, after checking that the name is a
 * single path component and the app is installed; whether the container folder exists is not
 * looked at.
 */
#include "platform/system/InstalledAppDirectory.h"

namespace vyra {

namespace {

bool isContainerName(const std::string& name)
{
    // Refuses ".." and "a/b"; a NUL would cut the path short in C calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

}

std::optional<std::string> InstalledAppDirectory::groupContainerPath(
    const std::string& bundleIdentifier, const std::string& groupIdentifier)
{
    if (!isContainerName(groupIdentifier) || !applicationRecordForBundleIdentifier(bundleIdentifier))
        return std::nullopt;
    return std::string(kGroupContainersFolder) + groupIdentifier;
}

std::optional<std::string> InstalledAppDirectory::dataContainerPath(const std::string& bundleIdentifier)
{
    if (!isContainerName(bundleIdentifier) || !applicationRecordForBundleIdentifier(bundleIdentifier))
        return std::nullopt;
    return std::string(kDataContainersFolder) + bundleIdentifier;
}

}
