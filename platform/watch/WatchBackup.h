#pragma once

#include "platform/foundation/Value.h"

#include <string>

namespace vyra {

// One backup of an earlier watch, as the backup service lists it.
struct WatchBackup {
    std::string name;
    int64_t topEnclosureMaterial = 0;
    std::string productType;
    Date lastModificationDate;
    std::string marketingVersion;
    // The preference domains the backup brings back: domain name to its key/value dictionary.
    Dictionary domains;

    friend bool operator==(const WatchBackup&, const WatchBackup&) = default;
};

}
