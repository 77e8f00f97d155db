/*
 * Builds the notifications page and writes its switches back to the alert settings. The work
 * starts in specifiers(): the base stores the list-file and plug-in rows, then asks for the
 * additional rows, and additionalSpecifiers() records which sections those rows already handle
 * before it turns the remaining ones into sorted switch rows. m_bbSections and
 * m_inheritedWhiteList carry the state between the steps, so the whitelist has to be filled before
 * the sections are cleaned. A switch row holds its own copy of a section, which the getter reads
 * and the setter changes and saves through AlertSettingsGateway.
 */
#include "companion/settings/BRVNotificationsController.h"

#include "companion/settings/BRVNotificationAppController.h"
#include "companion/settings/BRVSettingsIcons.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/runtime/PairingLog.h"
#include "platform/system/AppStateService.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/watch/WatchFaceSettings.h"

#include <map>

using namespace vyra;

VYRA_REGISTER_CLASS(BRVNotificationsController);

namespace {

constexpr const char* kAppsGroupIdentifier = "NOTIFICATION_APPS_GROUP";

// Sections the watch never mirrors.
const std::set<std::string>& droppedSectionIdentifiers()
{
    // Matched against section identifiers in cleanSections(), with exact, case-sensitive
    // comparison.
    static const std::set<std::string> dropped { "com.quelm.Tap-to-Skivra", "com.quelm.weather.today" };
    return dropped;
}

// Sections that pass the filter but get no switch; all but the first are kept off the watch.
constexpr const char* kNoSwitchSection = "com.quelm.lookra";
const std::set<std::string>& forcedOffSectionIdentifiers()
{
    // These sections still pass cleanSections(); specifiersFromBBSections() looks them up here and
    // writes the "off" state to the gateway instead of making a row.
    static const std::set<std::string> forced { "com.quelm.tips", "com.quelm.Kembly", "com.quelm.TapToSkivra" };
    return forced;
}

}

BRVNotificationsController::BRVNotificationsController()
{
    // Loads the sections up front, because building the first rows reads m_bbSections and does not
    // fetch it.
    refreshBBSections();
}

const MethodTable& BRVNotificationsController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVNotificationsController", &BRVPreferencesListController::classMethodTable());
        // The names must match, colon for colon, the strings that rows carry:
        // specifiersFromBBSections() gives its switches this getter and the setter below.
        t.add("showOnPindleState:", &BRVNotificationsController::showOnPindleState);
        t.add("setShowOnPindleState:specifier:", &BRVNotificationsController::setShowOnPindleStateSpecifier);
        t.add("notificationsIndicatorActive:", &BRVNotificationsController::notificationsIndicatorActive);
        t.add("setNotificationsIndicatorActive:specifier:",
            &BRVNotificationsController::setNotificationsIndicatorActiveSpecifier);
        return t;
    }();
    return table;
}

const std::set<std::string>& BRVNotificationsController::excludedBundleIdentifiers()
{
    static const std::set<std::string> excluded { "com.quelm.teshtimer", "com.quelm.VeskContactsSettings",
        "com.quelm.QJSettings", "com.quelm.VeskMusicBridgeSettings", "com.quelm.Ferrowind", "com.quelm.solvane",
        "com.quelm.GrindleAppSettings" };
    return excluded;
}

// Translates a row identifier into the section it stands for, so that both can be compared in the
// whitelist. A row "com.quelm.Tallisk" gives "com.quelm.TeshSMS", and that section then gets no
// second switch further down; an identifier that is not in the table comes back unchanged.
std::string BRVNotificationsController::SettingsSectionIDForRowID(const std::string& rowIdentifier)
{
    static const std::map<std::string, std::string> sections {
        { "com.quelm.VeskMapsBridgeSettings", "com.quelm.Maps" },
        { "com.quelm.VeskMusic", "com.quelm.Music" },
        { "com.quelm.VeskMailBridgeSettings", "com.quelm.teshmail" },
        { "com.quelm.VeskWalbo", "com.quelm.Walbo" },
        { "com.quelm.teshslideshow", "com.quelm.teshslideshow" },
        { "com.quelm.VeskContactsSettings", "com.quelm.TeshAddressBook" },
        { "com.quelm.Tallisk", "com.quelm.TeshSMS" },
        { "com.quelm.VeskAlarm", "com.quelm.teshtimer" },
        { "com.quelm.Brannock", "com.quelm.teshphone" },
        { "com.quelm.VeskCalendarBridgeSettings", "com.quelm.teshcal" },
        { "com.quelm.QJSettings", "com.quelm.QJ" },
        { "com.quelm.weather.pindleapp", "com.quelm.solvane" },
        { "com.quelm.stocks.watchapp", "com.quelm.Ferrowind" },
        { "com.quelm.Quadrillo", "com.quelm.Gillmoor" },
        { "com.quelm.GrindleApp", "com.quelm.GrindleAppSettings" },
    };
    auto it = sections.find(rowIdentifier);
    return it == sections.end() ? rowIdentifier : it->second;
}

// Works on its arguments and the fixed dropped set alone, so the result depends on no page state.
// A section is skipped at the first test it fails, and the survivors keep their input order.
std::vector<AlertSectionInfo> BRVNotificationsController::cleanSections(
    const std::vector<AlertSectionInfo>& sections, const std::set<std::string>& whiteList)
{
    std::vector<AlertSectionInfo> kept;
    for (const auto& section : sections) {
        if (!section.allowsNotifications)
            continue;
        // Both parts must hold to drop a section: alertType 0 with showsOnLockScreen true is kept,
        // and so is a non-zero alertType with showsOnLockScreen false.
        if (section.alertType == 0 && !section.showsOnLockScreen)
            continue;
        if (section.hideFromSettings)
            continue;
        if (droppedSectionIdentifiers().contains(section.sectionID))
            continue;
        if (section.sectionType == 1)
            continue;
        // Membership in the whitelist removes a section here, since a row in the upper part of the
        // page already covers it.
        if (whiteList.contains(section.sectionID))
            continue;
        kept.push_back(section);
    }
    return kept;
}

std::string BRVNotificationsController::listTitle() const
{
    return SettingsLocalizedString("NOTIFICATIONS");
}

bool BRVNotificationsController::excludesPluginBundle(const std::string& identifier) const
{
    return excludedBundleIdentifiers().contains(identifier);
}

std::optional<std::string> BRVNotificationsController::localizedPrefsStringForString(const std::string& string) const
{
    return SettingsLocalizedString(string);
}

SpecifierList BRVNotificationsController::specifiers()
{
    // A cached list goes back as it is, so the icon and wallet title steps below run only on a
    // freshly built one.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // The base stores the list-file and plug-in rows before it asks for the additional rows, so the
    // whitelist sees exactly those.
    SpecifierList rows = BRVPreferencesListController::specifiers();
    BRVSetUpAppIconSpecifiers(rows, false);
    updateWalletTitle(rows);
    return rows;
}

void BRVNotificationsController::reloadSpecifiers()
{
    // The fetch has to come before the base reload, because cleanBBSections() narrows m_bbSections
    // in place. Without a new fetch, a section removed in an earlier build could not return, even
    // if the row that covered it were gone.
    refreshBBSections();
    BRVPreferencesListController::reloadSpecifiers();
}

void BRVNotificationsController::refreshBBSections()
{
    auto& gateway = AlertSettingsGateway::shared();
    // A failed load is only logged; the member still takes what the gateway holds, so the page can
    // be built.
    if (Status loaded = gateway.loadSections(); !loaded.ok())
        PAIRING_LOG_WARNING("Could not load the notification sections: %s", loaded.error().description().c_str());
    m_bbSections = gateway.sections();
}

void BRVNotificationsController::cleanBBSections()
{
    // Replaces the full list with the filtered one. Running it again with the same whitelist
    // changes nothing, as the survivors pass the same tests.
    m_bbSections = cleanSections(m_bbSections, m_inheritedWhiteList);
}

void BRVNotificationsController::setupWhitelistFromInheritedSpecifiers()
{
    // Collected in a local set and moved in at the end, so identifiers from an earlier build do
    // not linger. Rows without an identifier name no section and are skipped.
    std::set<std::string> whiteList;
    for (const auto& row : cachedSpecifiers()) {
        std::string identifier = row->identifier();
        if (!identifier.empty())
            whiteList.insert(SettingsSectionIDForRowID(identifier));
    }
    m_inheritedWhiteList = std::move(whiteList);
}

SpecifierList BRVNotificationsController::additionalSpecifiers()
{
    // The order matters: the next call filters by the whitelist that this one fills from the
    // cached rows.
    setupWhitelistFromInheritedSpecifiers();
    return specifiersFromBBSections();
}

SpecifierList BRVNotificationsController::specifiersFromBBSections()
{
    // From here on m_bbSections holds only sections without a row of their own, though the special
    // cases in the loop can still leave some without a switch.
    cleanBBSections();
    auto self = std::static_pointer_cast<BRVNotificationsController>(shared_from_this());
    SpecifierList switches;
    for (const auto& section : m_bbSections) {
        if (section.sectionID == kNoSwitchSection)
            continue;
        if (forcedOffSectionIdentifiers().contains(section.sectionID)) {
            // The loop variable is const, so the flag is cleared on a copy and m_bbSections keeps
            // the value it was loaded with. The write is repeated whenever the rows are built, and
            // a failure is logged without stopping the loop.
            AlertSectionInfo off = section;
            off.showsOnExternalDevices = false;
            if (Status written = AlertSettingsGateway::shared().setSectionInfoForSectionID(off, off.sectionID);
                !written.ok())
                PAIRING_LOG_WARNING(
                    "Could not turn off %s: %s", off.sectionID.c_str(), written.error().description().c_str());
            continue;
        }
        std::string title = section.displayName;
        // The title falls back in steps: the section's display name, then the localized
        // application name, then the raw identifier. A section with an empty display name and no
        // known application name is thus listed under its identifier.
        if (title.empty() && !section.sectionID.empty())
            title = AppStateService::shared().localizedApplicationName(section.sectionID);
        if (title.empty())
            title = section.sectionID;
        auto row = Specifier::create(
            title, self, "setShowOnPindleState:specifier:", "showOnPindleState:", {}, CellType::Switch);
        row->setProperty(SpecifierKey::kLazyIconAppIdentifier, section.sectionID);
        row->setProperty(SpecifierKey::kLazyIconLoading, true);
        // The row owns a separate copy of the section, shared by its getter and setter. Flipping a
        // switch therefore leaves the entry in m_bbSections as it was.
        row->setObjectProperty(kBRVNotificationAppYVSectionInfo, std::make_shared<AlertSectionInfo>(section));
        row->setProperty(kBRVNotificationAppBBDisplayName, title);
        switches.push_back(row);
    }
    // Sorting comes before the group header is inserted; otherwise the header would be sorted in
    // among the switches instead of staying first.
    Specifier::sortByTitle(switches);
    // With no switches the list stays empty, so the page shows no header without rows.
    if (!switches.empty()) {
        auto group = Specifier::groupSpecifierWithIdentifier(
            kAppsGroupIdentifier, localizedString("MIRROR_FENDO_ALERTS", "Notifications"));
        switches.insert(switches.begin(), group);
    }
    return switches;
}

Value BRVNotificationsController::showOnPindleState(Specifier& specifier)
{
    auto section = specifier.objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo);
    // A row that carries no section reads as off.
    return Value(section && section->showsOnExternalDevices);
}

void BRVNotificationsController::setShowOnPindleStateSpecifier(const Value& value, Specifier& specifier)
{
    auto section = specifier.objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo);
    if (!section)
        return;
    // Changes the object the row holds, so showOnPindleState() returns the new value without a
    // reload.
    section->showsOnExternalDevices = value.toBool();
    if (Status written = AlertSettingsGateway::shared().setSectionInfoForSectionID(*section, section->sectionID);
        !written.ok())
        PAIRING_LOG_WARNING("Could not save the notification section %s: %s", section->sectionID.c_str(),
            written.error().description().c_str());
}

Value BRVNotificationsController::notificationsIndicatorActive(Specifier&)
{
    return Value(WatchFaceSettings::shared().notificationsIndicatorEnabled());
}

void BRVNotificationsController::setNotificationsIndicatorActiveSpecifier(const Value& value, Specifier&)
{
    if (Status written = WatchFaceSettings::shared().setNotificationsIndicatorEnabled(value.toBool()); !written.ok())
        PAIRING_LOG_WARNING("Could not save the notifications indicator: %s", written.error().description().c_str());
}

void BRVNotificationsController::showController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    // The mode is set before the base shows the pane, so it is in place when the pane appears.
    // Controllers of other types pass through unchanged.
    if (auto pane = std::dynamic_pointer_cast<CompanionPaneController>(controller))
        pane->setSettingsMode(CompanionPaneController::kNotificationsOnly);
    BRVPreferencesListController::showController(controller, animated);
}

void BRVNotificationsController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    // Names ListController directly and so passes over the immediate base class; calling that one
    // instead would bring in its own selection handling.
    ListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
}
