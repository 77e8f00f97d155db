#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"

#include <optional>

namespace vyra {
class WatchSystemSettings;
}

// The watch's music page: the synced playlist with its live sync status, and the playlist limit with the
// storage the synced songs take.
class VMBridgeSettingsController : public vyra::CompanionPaneController {
public:
    static constexpr const char* kMusicGlanceIdentifier = "com.quelm.VeskMusicGlance";
    // How long the watch's free storage is trusted.
    static constexpr double kAvailableDeviceBytesCacheSeconds = 480;

    VMBridgeSettingsController();
    ~VMBridgeSettingsController() override;
    std::string className() const override { return "VMBridgeSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void didCreate();

    std::string applicationBundleIdentifier() const override { return "com.quelm.VeskMusicBridgeSettings"; }
    std::string localizedPaneTitle() const override;
    vyra::SpecifierList specifiers() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    vyra::Value valueLabelTextForPlaylistSpecifier(vyra::Specifier&);
    vyra::Value valueLabelTextForLimitSpecifier(vyra::Specifier&);
    void updateSpecifiersForCurrentSyncState();
    void updatePlaylistSectionFooterForCurrentSyncState();
    void updateLimitsSectionFooterForCurrentSyncState();
    // Asks the watch for its free storage unless the last answer is fresh (or `ignoreCache`).
    void fetchAvailableDeviceBytesIgnoringCache(bool ignoreCache);
    bool isAvailableDeviceBytesOutOfDate() const;

    vyra::SpecifierPtr appGroupSpecifier() const { return m_appGroupSpecifier; }
    vyra::SpecifierPtr limitGroupSpecifier() const { return m_limitGroupSpecifier; }

private:
    vyra::SpecifierPtr m_appGroupSpecifier;
    vyra::SpecifierPtr m_limitSpecifier;
    vyra::SpecifierPtr m_limitGroupSpecifier;
    vyra::SpecifierPtr m_playlistSpecifier;
    std::shared_ptr<vyra::WatchSystemSettings> m_watchSettings;
    // When the free storage was last read (platform clock), and what it was.
    std::optional<double> m_deviceBytesRemainingRetrievedDate;
    double m_deviceBytesRemaining = 0;
    vyra::EventCenter::TokenPtr m_syncStateToken;
};
