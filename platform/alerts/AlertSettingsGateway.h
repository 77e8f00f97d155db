#pragma once

#include "platform/alerts/AlertSectionInfo.h"
#include "platform/foundation/Result.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The settings gateway of the alert settings service: the notification sections of the phone's apps, kept
// in one property list under the root, so that every process sees the same records. The section list is what
// the last loadSections() read; a record written by another process shows after the next load.
//
//   auto& gateway = AlertSettingsGateway::shared();
//   gateway.loadSections();
//   for (auto section : gateway.sections()) { section.showsOnExternalDevices = false;
//       gateway.setSectionInfoForSectionID(section, section.sectionID); }
class AlertSettingsGateway {
public:
    // Inside the user's Library folder.
    static constexpr const char* kSectionsFile = "AlertSettings/Sections.plist";

    static AlertSettingsGateway& shared();

    // Reads the sections from disk; a missing file is no section, an unreadable one keeps no section and is
    // reported.
    Status loadSections();
    // The sections of the last load, in their stored order.
    std::vector<AlertSectionInfo> sections() const;
    std::optional<AlertSectionInfo> sectionInfoForSectionID(const std::string& sectionID) const;

    // Writes one record (replacing the stored record of `sectionID`, or adding it) and keeps it in the list.
    Status setSectionInfoForSectionID(const AlertSectionInfo& info, const std::string& sectionID);
    // Replaces every stored section (the system side: tests and the launcher's script seed the phone's apps).
    Status setSections(const std::vector<AlertSectionInfo>& sections);

private:
    Result<std::vector<AlertSectionInfo>> readStored() const;
    Status writeStored(const std::vector<AlertSectionInfo>& sections) const;

    mutable std::mutex m_mutex;
    std::vector<AlertSectionInfo> m_sections;
};

}
