#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"

// The watch's music page: the synced playlist with its live sync status, and the playlist limit with the
// storage the synced songs take.
class VMBridgeSettingsController : public vyra::CompanionPaneController {
public:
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

    vyra::Value valueLabelTextForPlaylistSpecifier(vyra::Specifier&);
    vyra::Value valueLabelTextForLimitSpecifier(vyra::Specifier&);
    void updateSpecifiersForCurrentSyncState();
    void updatePlaylistSectionFooterForCurrentSyncState();
    void updateLimitsSectionFooterForCurrentSyncState();

    vyra::SpecifierPtr appGroupSpecifier() const { return m_appGroupSpecifier; }
    vyra::SpecifierPtr limitGroupSpecifier() const { return m_limitGroupSpecifier; }

private:
    vyra::SpecifierPtr m_appGroupSpecifier;
    vyra::SpecifierPtr m_limitSpecifier;
    vyra::SpecifierPtr m_limitGroupSpecifier;
    vyra::SpecifierPtr m_playlistSpecifier;
    vyra::EventCenter::TokenPtr m_syncStateToken;
};
