/*
 * Builds a watch app's settings page from the rows its subclass supplies and connects the standard
 * notification rows to stored settings. Rows name their getters and setters as strings, which the
 * method table maps to the member functions here. The mirror choice lives in preferences under the
 * app identifier, alert records go through the settings gateway, and tones and vibrations are kept
 * per alert type. Changing the mirror choice or the alerts switch reloads the page, because the
 * choice decides which rows exist.
 */
#include "platform/ui/CompanionPaneController.h"

#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/alerts/AlertToneCatalog.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/GlanceSettingsStore.h"
#include "platform/ui/SettingsPreferences.h"

namespace vyra {

namespace {

// The pane kit's own texts are the host's, whichever bundle the pane comes from.
std::string paneKitText(const char* key)
{
    return ResourceBundle::mainBundle()->localizedStringForKey(key, {}, "Settings");
}

// These strings serve both as the stored preference and as the values of the two radio rows, so
// changing one would orphan choices already saved.
constexpr const char* kMirrorValue = "mirror";
constexpr const char* kCustomValue = "custom";

}

const MethodTable& CompanionPaneController::classMethodTable()
{
    // The names must match the selector strings given to the specifiers below, colons included.
    // Nothing checks this at compile time. The table is built once, on first use.
    static const MethodTable table = [] {
        MethodTable t("CompanionPaneController", &ListController::classMethodTable());
        t.add("mirrorValue:", &CompanionPaneController::mirrorValue);
        t.add("setMirrorValue:specifier:", &CompanionPaneController::setMirrorValue);
        t.add("showAlertsValue:", &CompanionPaneController::showAlertsValue);
        t.add("setShowAlertsValue:specifier:", &CompanionPaneController::setShowAlertsValue);
        t.add("toneValue:", &CompanionPaneController::toneValue);
        t.add("setToneValue:specifier:", &CompanionPaneController::setToneValue);
        t.add("vibrationValue:", &CompanionPaneController::vibrationValue);
        t.add("setVibrationValue:specifier:", &CompanionPaneController::setVibrationValue);
        return t;
    }();
    return table;
}

AlertSectionInfo CompanionPaneController::phoneSectionInfo()
{
    std::string app = applicationBundleIdentifier();
    auto& gateway = AlertSettingsGateway::shared();
    if (auto stored = gateway.sectionInfoForSectionID(app))
        return *stored;
    // The default record carries the app identifier because writeSectionInfo() uses info.sectionID
    // as its key; without it a first write would have an empty key.
    AlertSectionInfo info;
    info.sectionID = app;
    return info;
}

Status CompanionPaneController::writeSectionInfo(const AlertSectionInfo& info)
{
    Status written = AlertSettingsGateway::shared().setSectionInfoForSectionID(info, info.sectionID);
    // A failure is logged here and also returned, so a caller may ignore the status without losing
    // the message.
    if (!written.ok())
        PAIRING_LOG_WARNING("Could not save the alert settings of %s: %s", info.sectionID.c_str(),
            written.error().description().c_str());
    return written;
}

Value CompanionPaneController::showAlertsValue(Specifier&)
{
    return Value(alertsShown());
}

void CompanionPaneController::setShowAlertsValue(const Value& value, Specifier&)
{
    // The whole record is read, one field changed and the record written back, which keeps the
    // app's other alert settings.
    AlertSectionInfo info = sectionInfo();
    info.showsOnExternalDevices = value.toBool();
    (void)writeSectionInfo(info);
    // The page reloads even after a failed write, since the switch's getter reads the record again
    // rather than trusting the value just set.
    reloadSpecifiers();
}

SpecifierList CompanionPaneController::alertSpecifiers()
{
    // An empty list, without even the group, so no bare heading is left on the page.
    if (suppressAlertSpecifiers())
        return {};
    // Specifiers need a shared pointer to their target, so the pane must already be owned by one;
    // shared_from_this() would throw otherwise.
    auto self = std::static_pointer_cast<CompanionPaneController>(shared_from_this());
    auto group = Specifier::groupSpecifierWithIdentifier(kAlertsGroupID);
    auto show = Specifier::create(
        paneKitText("SHOW_ALERTS"), self, "setShowAlertsValue:specifier:", "showAlertsValue:", {}, CellType::Switch);
    show->setIdentifier(kShowAlertsID);
    SpecifierList rows { group, show };
    // Alert type 0, the default of alertType(), has no tone or vibration to choose, so only the
    // switch is offered.
    if (alertType() == 0)
        return rows;
    // The sound and vibration of the app's alert type.
    auto choices = [&self](std::string title, const char* identifier, const char* getter, const char* setter,
                       const std::vector<AlertToneCatalog::Tone>& offered) {
        auto row = Specifier::create(std::move(title), self, setter, getter, {}, CellType::LinkList);
        row->setIdentifier(identifier);
        Array values;
        std::vector<std::string> titles;
        // Values and titles are filled in step: entry i of one belongs to entry i of the other.
        // The identifier is what gets stored, the name is what the user reads.
        for (const auto& tone : offered) {
            values.push_back(Value(tone.identifier));
            titles.push_back(tone.name);
        }
        row->setValuesAndTitles(std::move(values), std::move(titles));
        return row;
    };
    rows.push_back(choices(paneKitText("SOUND"), kSoundID,
        "toneValue:", "setToneValue:specifier:", AlertToneCatalog::tonesForAlertType(alertType())));
    rows.push_back(choices(paneKitText("VIBRATION"), kVibrationID,
        "vibrationValue:", "setVibrationValue:specifier:", AlertToneCatalog::vibrationsForAlertType(alertType())));
    return rows;
}

Value CompanionPaneController::toneValue(Specifier&)
{
    // The tone is looked up by alert type and not by app, so panes that answer the same
    // alertType() show and change the same choice.
    return Value(AlertToneCatalog::currentToneIdentifier(alertType()));
}

void CompanionPaneController::setToneValue(const Value& value, Specifier&)
{
    // A failure is only logged, and the page is not reloaded, as no row depends on the tone.
    if (Status chosen = AlertToneCatalog::setCurrentToneIdentifier(alertType(), value.toString()); !chosen.ok())
        PAIRING_LOG_WARNING("Could not choose the alert sound: %s", chosen.error().description().c_str());
}

Value CompanionPaneController::vibrationValue(Specifier&)
{
    return Value(AlertToneCatalog::currentVibrationIdentifier(alertType()));
}

void CompanionPaneController::setVibrationValue(const Value& value, Specifier&)
{
    if (Status chosen = AlertToneCatalog::setCurrentVibrationIdentifier(alertType(), value.toString()); !chosen.ok())
        PAIRING_LOG_WARNING("Could not choose the alert vibration: %s", chosen.error().description().c_str());
}

SpecifierPtr CompanionPaneController::glanceSpecifierForIdentifier(const std::string& glanceIdentifier)
{
    // The store is created on the first request and kept, so panes without glances never create
    // one and later lookups share it.
    if (!m_glances)
        m_glances = GlanceSettingsStore::create();
    return m_glances->glanceSpecifierForApplication(glanceIdentifier);
}

CompanionPaneController::MirrorSetting CompanionPaneController::mirrorSetting() const
{
    return mirrorSettingForApplication(applicationBundleIdentifier());
}

CompanionPaneController::MirrorSetting CompanionPaneController::mirrorSettingForApplication(const std::string& app)
{
    // Without an identifier there is no key to read, so the answer is the default.
    if (app.empty())
        return MirrorSetting::MirrorPhone;
    Value stored = SettingsPreferences::read(kPaneKitDomain, app + ".mirror");
    // A missing value falls back to "mirror", and any text other than "custom" also counts as
    // mirroring.
    return stored.toString(kMirrorValue) == kCustomValue ? MirrorSetting::Custom : MirrorSetting::MirrorPhone;
}

void CompanionPaneController::setMirrorSetting(MirrorSetting setting)
{
    std::string app = applicationBundleIdentifier();
    // Choosing the current setting again does nothing: no write, no call to the subclass and no
    // reload.
    if (app.empty() || setting == mirrorSetting())
        return;
    // The write comes before the hook, so an override of mirrorSettingsChanged() that calls
    // mirrorSetting() reads the new choice. The reload comes last, so the rebuilt rows can reflect
    // what the hook changed.
    SettingsPreferences::write(
        kPaneKitDomain, app + ".mirror", setting == MirrorSetting::Custom ? kCustomValue : kMirrorValue);
    mirrorSettingsChanged(setting);
    reloadSpecifiers();
}

Value CompanionPaneController::mirrorValue(Specifier&)
{
    // Returns the string that one of the two radio rows carries as its value, so the current row
    // can be matched.
    return mirrorSetting() == MirrorSetting::Custom ? kCustomValue : kMirrorValue;
}

void CompanionPaneController::setMirrorValue(const Value& value, Specifier&)
{
    setMirrorSetting(value.toString() == kCustomValue ? MirrorSetting::Custom : MirrorSetting::MirrorPhone);
}

SpecifierList CompanionPaneController::specifiers()
{
    // The subclass hooks run only when no list is cached, so a change in what they return needs a
    // reload to show.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = applicationGroupSpecifiers();
    auto self = std::static_pointer_cast<CompanionPaneController>(shared_from_this());
    if (!suppressAllMirrorSpecifiers()) {
        auto group = Specifier::groupSpecifierWithIdentifier(kMirrorGroupID, paneKitText("NOTIFICATIONS"));
        // The getter and setter sit on the group, which stands for the one choice. The two rows
        // below have none of their own and carry only the value they represent.
        group->setRadioGroup(true);
        group->setTarget(self);
        group->setGetter("mirrorValue:");
        group->setSetter("setMirrorValue:specifier:");
        group->setFooterText(localizedMirroringDetailFooter());
        rows.push_back(group);
        auto mirror = Specifier::create(paneKitText("MIRROR_MY_PHONE"), self, {}, {}, {}, CellType::ListItem);
        mirror->setValue(kMirrorValue);
        mirror->setIdentifier("MIRROR_PHONE_ID");
        auto custom = Specifier::create(paneKitText("CUSTOM"), self, {}, {}, {}, CellType::ListItem);
        custom->setValue(kCustomValue);
        custom->setIdentifier("CUSTOM_ID");
        rows.push_back(mirror);
        rows.push_back(custom);
    }
    // When the mirror choice is hidden, the user could not switch to custom settings, so these
    // rows are shown whatever is stored. Otherwise they appear only with the custom choice.
    bool custom = suppressAllMirrorSpecifiers() || mirrorSetting() == MirrorSetting::Custom;
    if (custom) {
        SpecifierList alerts = alertSpecifiers();
        rows.insert(rows.end(), alerts.begin(), alerts.end());
        SpecifierList notificationRows = notificationApplicationSpecifiers();
        // The heading is added only when rows follow it, so an app without notification rows gets
        // no empty group.
        if (!notificationRows.empty()) {
            rows.push_back(Specifier::groupSpecifierWithIdentifier(kNotificationGroupID));
            rows.insert(rows.end(), notificationRows.begin(), notificationRows.end());
        }
        // These rows need both custom settings and the full page mode. In notifications-only mode
        // they are left out, while the app's own rows at the top remain.
        if (m_settingsMode == kFullPage) {
            SpecifierList mirrored = mirroredApplicationGroupSpecifiers();
            rows.insert(rows.end(), mirrored.begin(), mirrored.end());
        }
    }
    setCachedSpecifiers(rows);
    return rows;
}

void CompanionPaneController::viewDidLoad()
{
    ListController::viewDidLoad();
    std::string paneTitle = localizedPaneTitle();
    // An empty title leaves the one already in place after the base class has loaded.
    if (!paneTitle.empty())
        setTitle(paneTitle);
}

void CompanionPaneController::presentWatchUnreachableAlert(ViewController& from, std::function<void()> dismissed)
{
    from.presentViewController(watchUnreachableAlert(std::move(dismissed)), true);
}

std::shared_ptr<AlertController> CompanionPaneController::watchUnreachableAlert(std::function<void()> dismissed)
{
    auto alert = AlertController::create("Unable to Connect to Watch",
        "Make sure your watch is nearby and connected to your phone, then try again.", AlertControllerStyle::Alert);
    // The callback is captured by copy because the alert outlives this call. It is tested first,
    // since calling an empty std::function throws.
    alert->addAction(AlertAction::create("OK", AlertActionStyle::Cancel, [dismissed](AlertAction&) {
        if (dismissed)
            dismissed();
    }));
    return alert;
}

}
