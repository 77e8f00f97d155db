#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyra {

// The alert settings of one app's notifications (a section of the alert settings service), with their
// sub-sections. Its property-list form is what the gateway keeps on disk.
struct AlertSectionInfo {
    std::string sectionID;
    std::string displayName;
    // The kind of alert shown when a notification arrives (0: none).
    int64_t alertType = 0;
    // 1: a section that exists only to group its sub-sections.
    int64_t sectionType = 0;
    bool allowsNotifications = true;
    bool showsOnLockScreen = true;
    bool hideFromSettings = false;
    // Whether the section's notifications are mirrored to a paired device (the watch).
    bool showsOnExternalDevices = true;
    std::vector<AlertSectionInfo> subsections;

    Value toValue() const;
    // Missing keys keep the defaults above; a value that is no dictionary gives a record without identifier.
    static AlertSectionInfo fromValue(const Value& value);

    bool operator==(const AlertSectionInfo&) const = default;
};

}
