#pragma once

// Shared by the source files of BRVSoftwareUpdateController only.

#include "platform/watch/WatchUpdateManager.h"

#include <optional>
#include <string>

namespace BRVSoftwareUpdateControllerInternal {

inline constexpr const char* kDownloadAndInstallAction = "downloadAndInstall:";
inline constexpr const char* kResumeDownloadAction = "resumeDownload:";

inline std::string describe(const std::optional<vyra::WatchUpdateDescriptor>& update)
{
    if (!update)
        return "(null)";
    return update->humanReadableName + " (" + update->productBuildVersion + ")";
}

inline std::string describe(const std::optional<vyra::Error>& error)
{
    return error ? error->description() : "(null)";
}

inline bool isServiceError(const vyra::Error& error, int64_t code)
{
    return error.domain == vyra::WatchUpdateManager::kErrorDomain && error.code == code;
}

// The name of an update as the pane shows it.
std::string BRVHumanReadableUpdateName(const std::optional<vyra::WatchUpdateDescriptor>& update);

}
