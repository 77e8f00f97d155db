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

    // The phone's do-not-disturb settings: who may call through, repeated calls, the schedule.
    struct DoNotDisturbState {
        static constexpr int64_t kSenderFavorites = 0x1;
        static constexpr int64_t kSenderGroup = 0x2;
        static constexpr int64_t kSenderContacts = 0x4;
        static constexpr int64_t kSenderEveryone = 0x10;
        bool repeatedCallsAllowed = false;
        int64_t privilegedSenderType = 0;
        std::string privilegedGroupName;
        bool scheduled = false;
        // Hours and minutes of the schedule's start and end.
        int startHour = 0, startMinute = 0, endHour = 0, endMinute = 0;
    };
    // Loads the state; a phone that never set one has none (the defaults above).
    void loadDoNotDisturbState();
    DoNotDisturbState doNotDisturbState() const;
    // The system side: tests and the launcher's script set the phone's state.
    void setDoNotDisturbState(const DoNotDisturbState& state);

private:
    Result<std::vector<AlertSectionInfo>> readStored() const;
    Status writeStored(const std::vector<AlertSectionInfo>& sections) const;

    mutable std::mutex m_mutex;
    std::vector<AlertSectionInfo> m_sections;
    DoNotDisturbState m_storedDoNotDisturb;
    DoNotDisturbState m_doNotDisturb;
};

}
