#pragma once

#include "platform/prefs/WatchGlobalPreferences.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/ui/CompanionPaneController.h"

#include <optional>

// The watch clock's pane, rows built by the pane itself: 24-hour time (the watch's hour keys), mirroring the
// phone's clock alerts, the face's notifications indicator, and links to the monogram and the city
// abbreviations. Opening it settles the clock's alert-section defaults once.
class VCBSMainMenuViewController : public vyra::CompanionPaneController {
public:
    // The watch's global preferences that this pane reads and writes (the hour keys are also the language and
    // region pane's, under the same rules).
    static constexpr const char* kGlobalPreferencesDomain = vyra::WatchGlobalPreferences::kDomain;
    static constexpr const char* kLocaleKey = vyra::WatchGlobalPreferences::kLocaleKey;
    static constexpr const char* kDefaultLocale = vyra::WatchGlobalPreferences::kDefaultLocale;
    static constexpr const char* kForce12HourKey = vyra::WatchGlobalPreferences::kForce12HourKey;
    static constexpr const char* kForce24HourKey = vyra::WatchGlobalPreferences::kForce24HourKey;
    static constexpr const char* kStringsTable = "VeskClockBridgeSettings";

    VCBSMainMenuViewController();
    ~VCBSMainMenuViewController() override;
    // Observes the custom monogram (needs the pane's own pointer).
    void didCreate();

    std::string className() const override { return "VCBSMainMenuViewController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override;
    vyra::SpecifierList specifiers() override;

    vyra::Value is24HourTime(vyra::Specifier&);
    void set24HourTimeWithSpecifier(const vyra::Value& value, vyra::Specifier&);
    std::optional<std::string> currentLocale();
    vyra::Value getAlertsActive(vyra::Specifier&);
    void setAlertsActiveWithSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value getNotificationsIndicatorActive(vyra::Specifier&);
    void setNotificationsIndicatorActiveWithSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value getMonogram(vyra::Specifier&);
    void handleCustomMonogramChange();

    size_t monogramSpecifierIndex() const { return m_monogramSpecifierIndex; }
    bool localeForces24HourTime() const { return m_localeForces24HourTime; }
    // The pane's copy of the clock's alert-section record.
    const vyra::Dictionary& clockSectionInfo() const { return m_sectionInfo; }

private:
    void loadSectionInfo();
    void checkAndUpdateSettings();
    void writeSectionState();

    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_pindleGlobalDomain;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    bool m_localeForces24HourTime = false;
    vyra::Dictionary m_sectionInfo;
    size_t m_monogramSpecifierIndex = 0;
};
