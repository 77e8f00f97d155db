#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vyra {

// What the software-update service tells about one update of the watch's software.
struct WatchUpdateDocumentation {
    std::string releaseNotesSummary;
    Data releaseNotes;
    Data licenseAgreement;
};

struct WatchUpdateDescriptor {
    std::string humanReadableName;
    std::string publisher;
    int64_t downloadSize = 0;
    std::string productVersion;
    std::string productBuildVersion;
    WatchUpdateDocumentation documentation;
    bool userDidAcceptTermsAndConditions = false;
    // Why the update cannot be installed now (domain WatchUpdateManager::kErrorDomain code 18 with the
    // reason bits under kDenialReasonsKey, or the admission-control domain); none when it can.
    std::optional<Error> denialReasons;

    // Two descriptors name the same update when version, build and name agree.
    bool isSameUpdate(const WatchUpdateDescriptor& other) const
    {
        return productBuildVersion == other.productBuildVersion && productVersion == other.productVersion
            && humanReadableName == other.humanReadableName;
    }
    friend bool operator==(const WatchUpdateDescriptor& a, const WatchUpdateDescriptor& b) { return a.isSameUpdate(b); }
};

enum class WatchUpdateDownloadPhase {
    Downloading,
    PreparingUpdate,
    WaitingForAdmissionControl,
    Stalled,
    Finished,
};

struct WatchUpdateDownloadProgress {
    float portionComplete = 0;
    WatchUpdateDownloadPhase phase = WatchUpdateDownloadPhase::Downloading;
    // Seconds; negative while unknown.
    double estimatedTimeRemaining = -1;
};

struct WatchUpdateDownload {
    WatchUpdateDescriptor descriptor;
    WatchUpdateDownloadProgress progress;
};

}
