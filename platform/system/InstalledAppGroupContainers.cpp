#include "platform/system/InstalledAppDirectory.h"

namespace vyra {

std::optional<std::string> InstalledAppDirectory::groupContainerPath(
    const std::string& bundleIdentifier, const std::string& groupIdentifier)
{
    if (groupIdentifier.empty() || groupIdentifier == "." || groupIdentifier == ".."
        || groupIdentifier.find('/') != std::string::npos || groupIdentifier.find('\0') != std::string::npos)
        return std::nullopt;
    if (!applicationRecordForBundleIdentifier(bundleIdentifier))
        return std::nullopt;
    return std::string(kGroupContainersFolder) + groupIdentifier;
}

}
