#pragma once

#include "platform/ui/CompanionPaneController.h"

#include <optional>

// Row properties of the rows that open a notification-app pane: the section record (an AlertSectionInfo
// object property) and the pane title.
inline constexpr const char* kBRVNotificationAppYVSectionInfo = "BRVNotificationAppYVSectionInfo";
inline constexpr const char* kBRVNotificationAppBBDisplayName = "BRVNotificationAppBBDisplayName";

// The host's generic pane of one notification section: app identifier and title come from the row that opens
// it, and the pane base works on that row's section record.
class BRVNotificationAppController : public vyra::CompanionPaneController {
public:
    std::string className() const override { return "BRVNotificationAppController"; }

    std::string localizedPaneTitle() const override;
    // Takes the opening row's section record as the pane's record and answers its identifier.
    std::string applicationBundleIdentifier() const override;
    // The row's record once the app identifier was asked for; the gateway's before.
    vyra::AlertSectionInfo phoneSectionInfo() override;
    // Keeps the written record as the pane's record.
    vyra::Status writeSectionInfo(const vyra::AlertSectionInfo& info) override;

protected:
    // The opening row's record (none without one).
    std::optional<vyra::AlertSectionInfo> rowSectionInfo() const;

private:
    mutable std::optional<vyra::AlertSectionInfo> m_sectionInfo;
};
