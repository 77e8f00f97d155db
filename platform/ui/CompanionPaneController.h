#pragma once

#include "platform/alerts/AlertSectionInfo.h"
#include "platform/ui/ListController.h"

#include <functional>

namespace vyra {

class AlertController;
class GlanceSettingsStore;

// The app settings pane of the companion app: the base of every watch app's pane. It composes the page
// from the overrides of its subclass: the app's own rows, the notification part with the choice between
// mirroring the phone and custom settings (with its footer), the rows shown with each choice. A subclass
// that overrides specifiers() replaces the composition.
class CompanionPaneController : public ListController {
public:
    enum SettingsMode : int64_t { kFullPage = 0, kNotificationsOnly = 1 };
    enum class MirrorSetting { MirrorPhone, Custom };

    static constexpr const char* kPaneKitDomain = "com.quelm.companionpanekit";
    static constexpr const char* kNotificationGroupID = "NOTIFICATION_GROUP_ID";
    static constexpr const char* kMirrorGroupID = "MIRROR_GROUP_ID";
    static constexpr const char* kAlertsGroupID = "ALERTS_GROUP_ID";
    static constexpr const char* kShowAlertsID = "SHOW_ALERTS_ID";
    static constexpr const char* kSoundID = "ALERT_SOUND_ID";
    static constexpr const char* kVibrationID = "ALERT_VIBRATION_ID";
    // Cross-process event: the user changed which add-on apps show on the watch.
    // Whether the watch mirrors the phone's do-not-disturb state: a boolean (missing: mirroring) in a watch
    // domain of its own, and the notification that says it changed.
    static constexpr const char* kDoNotDisturbDomain = "com.quelm.companionpanekit.donotdisturb";
    static constexpr const char* kMirrorDoNotDisturbKey = "mirrorDoNotDisturb";
    static constexpr const char* kMirrorDoNotDisturbChangedNotification
        = "com.quelm.companionpanekit.donotdisturb.mirrorchanged";
    static constexpr const char* kAddOnAppsChangedNotification = "com.quelm.companionpanekit.addonapps.changed";
    // The alert-section records that panes keep for the watch themselves: a watch domain holding one dictionary
    // per app identifier with the keys below; after a write the sections-did-change notification (system-wide)
    // makes the alert service read them again.
    static constexpr const char* kBulletinBoardAppsDomain = "com.quelm.companionpanekit.bulletinboard.apps";
    static constexpr const char* kSectionShowsAlertsKey = "showsAlerts";
    static constexpr const char* kSectionShowsPreviewKey = "showsPreview";
    static constexpr const char* kSectionShowsCustomSettingsKey = "showsCustomSettings";
    static constexpr const char* kSectionUpdateTimestampKey = "lastUpdated";
    static constexpr const char* kSectionsDidChangeNotification
        = "com.quelm.companionpanekit.bulletinboard.sectionsdidchange";

    std::string className() const override { return "CompanionPaneController"; }
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    int64_t settingsMode() const { return m_settingsMode; }
    void setSettingsMode(int64_t mode) { m_settingsMode = mode; }

    // Overrides of the plug-in contract.
    virtual std::string applicationBundleIdentifier() const { return {}; }
    virtual std::string localizedPaneTitle() const { return {}; }
    virtual SpecifierList applicationGroupSpecifiers() { return {}; }
    virtual SpecifierList notificationApplicationSpecifiers() { return {}; }
    virtual SpecifierList mirroredApplicationGroupSpecifiers() { return {}; }
    virtual std::string localizedMirroringDetailFooter() { return {}; }
    virtual void mirrorSettingsChanged(MirrorSetting) { }
    virtual bool suppressAllMirrorSpecifiers() const { return false; }
    virtual bool suppressAlertSpecifiers() const { return false; }
    virtual int64_t alertType() const { return 0; }
    virtual bool caresAboutSubsections() const { return false; }

    // The app's phone-side notification section (from the settings gateway); a subclass that gets its record
    // elsewhere answers that one. Without a record the app has default alert settings under its identifier.
    virtual AlertSectionInfo phoneSectionInfo();
    // The section record the page shows and edits.
    AlertSectionInfo sectionInfo() { return phoneSectionInfo(); }
    // Writes the record through the settings gateway under the app identifier.
    virtual Status writeSectionInfo(const AlertSectionInfo& info);
    // Whether the app's alerts are shown on the watch.
    bool alertsShown() { return sectionInfo().showsOnExternalDevices; }

    // The watch's glance row of a glance identifier (none when the watch has no such glance).
    SpecifierPtr glanceSpecifierForIdentifier(const std::string& glanceIdentifier);

    // The mirror choice of the app (kept per app identifier; mirroring the phone when never chosen).
    MirrorSetting mirrorSetting() const;
    // The mirror choice kept for an app identifier, for code outside its pane.
    static MirrorSetting mirrorSettingForApplication(const std::string& app);
    void setMirrorSetting(MirrorSetting setting);

    SpecifierList specifiers() override;
    void viewDidLoad() override;

    // The alert a pane shows when the watch cannot be reached; `dismissed` runs when the user closes it.
    static void presentWatchUnreachableAlert(ViewController& from, std::function<void()> dismissed = {});
    // The same alert, not yet presented.
    static std::shared_ptr<AlertController> watchUnreachableAlert(std::function<void()> dismissed = {});

private:
    Value mirrorValue(Specifier&);
    void setMirrorValue(const Value& value, Specifier&);
    Value showAlertsValue(Specifier&);
    void setShowAlertsValue(const Value& value, Specifier&);
    SpecifierList alertSpecifiers();
    Value toneValue(Specifier&);
    void setToneValue(const Value& value, Specifier&);
    Value vibrationValue(Specifier&);
    void setVibrationValue(const Value& value, Specifier&);

    int64_t m_settingsMode = kFullPage;
    std::shared_ptr<GlanceSettingsStore> m_glances;
};

}
