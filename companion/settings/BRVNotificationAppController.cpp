/*
 * Binds a generic notification pane to the section record carried by the row that opened it. The
 * first request for the app identifier copies that record into m_sectionInfo; later reads use the
 * copy, which a successful write replaces.
 */
#include "companion/settings/BRVNotificationAppController.h"

#include "platform/ui/ClassRegistry.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVNotificationAppController);

std::optional<AlertSectionInfo> BRVNotificationAppController::rowSectionInfo() const
{
    auto row = specifier();
    auto info = row ? row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo) : nullptr;
    if (!info)
        return std::nullopt;
    return *info;
}

std::string BRVNotificationAppController::localizedPaneTitle() const
{
    auto row = specifier();
    return row ? row->stringProperty(kBRVNotificationAppBBDisplayName) : std::string();
}

std::string BRVNotificationAppController::applicationBundleIdentifier() const
{
    if (!m_sectionInfo)
        m_sectionInfo = rowSectionInfo();
    return m_sectionInfo ? m_sectionInfo->sectionID : std::string();
}

AlertSectionInfo BRVNotificationAppController::phoneSectionInfo()
{
    // Called for its effect of filling m_sectionInfo; the base class answers when the row carries
    // no record.
    std::string app = applicationBundleIdentifier();
    if (m_sectionInfo)
        return *m_sectionInfo;
    return CompanionPaneController::phoneSectionInfo();
}

Status BRVNotificationAppController::writeSectionInfo(const AlertSectionInfo& info)
{
    Status written = CompanionPaneController::writeSectionInfo(info);
    // A failed write leaves the earlier record in place, so later reads do not report a change
    // that was not stored.
    if (written.ok())
        m_sectionInfo = info;
    return written;
}
