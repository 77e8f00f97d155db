/*
 * Builds the clock pane's rows and connects each switch or link to its store. The hour switch
 * works on the watch's global preferences, the alert switch on a cached copy of the clock's
 * section record, and the indicator and monogram on WatchFaceSettings. Building the rows loads the
 * section record and the locale flag that the getters and setters then rely on, so specifiers()
 * has to run before they are used. A monogram change made elsewhere comes back through EventCenter
 * and reloads just that row.
 */
#include "plugins/VeskClockBridgeSettings/VCBSMainMenuViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/store/WorldClockStore.h"
#include "platform/watch/WatchFaceSettings.h"

using namespace vyra;

VCBSMainMenuViewController::VCBSMainMenuViewController()
    : m_pindleGlobalDomain(WatchPrefsDomainAccessor::createForActiveWatch(kGlobalPreferencesDomain))
    , m_syncManager(WatchPrefsSyncManager::create())
{
}

VCBSMainMenuViewController::~VCBSMainMenuViewController()
{
    EventCenter::defaultCenter().removeObserver(this);
}

void VCBSMainMenuViewController::didCreate()
{
    // The callback holds the pane weakly, so the registration does not keep it alive and a late
    // notification finds nothing to call.
    std::weak_ptr<VCBSMainMenuViewController> weakSelf
        = std::static_pointer_cast<VCBSMainMenuViewController>(shared_from_this());
    EventCenter::defaultCenter().addObserver(
        shared_from_this(), WatchFaceSettings::kCustomMonogramDidChangeNotification, [weakSelf](const Notification&) {
            if (auto pane = weakSelf.lock())
                pane->handleCustomMonogramChange();
        });
}

const MethodTable& VCBSMainMenuViewController::classMethodTable()
{
    using C = VCBSMainMenuViewController;
    // Built once, on the first call, and chained to the parent's table. The rows in specifiers()
    // refer to these methods by string, so a name changed here must be changed there too.
    static const MethodTable table = [] {
        MethodTable t("VCBSMainMenuViewController", &CompanionPaneController::classMethodTable());
        t.add("_is24HourTime:", &C::is24HourTime);
        t.add("_set24HourTime:withSpecifier:", &C::set24HourTimeWithSpecifier);
        t.add("_getAlertsActive:", &C::getAlertsActive);
        t.add("_setAlertsActive:withSpecifier:", &C::setAlertsActiveWithSpecifier);
        t.add("_getNotificationsIndicatorActive:", &C::getNotificationsIndicatorActive);
        t.add("_setNotificationsIndicatorActive:withSpecifier:", &C::setNotificationsIndicatorActiveWithSpecifier);
        t.add("_getMonogram:", &C::getMonogram);
        return t;
    }();
    return table;
}

std::string VCBSMainMenuViewController::localizedPaneTitle() const
{
    return localizedString("PANE_TITLE", kStringsTable);
}

std::string VCBSMainMenuViewController::applicationBundleIdentifier() const
{
    // The bundle carries the clock app's own identifier.
    auto own = bundleResourcePath().empty() ? nullptr : bundle();
    // An empty resource path or an empty bundle identifier falls back to the clock app's constant.
    // The result is also the key of the section record, so it must be the same for reading and
    // writing.
    return own && !own->bundleIdentifier().empty() ? own->bundleIdentifier() : WorldClockStore::kClockAppIdentifier;
}

SpecifierList VCBSMainMenuViewController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // Runs only when no rows are cached, and may write to the watch's preferences as it fills in
    // defaults.
    loadSectionInfo();
    // A stored locale that is not a string gives no value here, and the flag keeps its earlier
    // setting, false in a new pane.
    if (auto locale = currentLocale())
        m_localeForces24HourTime
            = LocaleServices::regionUses24HourTime(LocaleServices::regionCodeOfIdentifier(*locale));

    auto self = std::static_pointer_cast<VCBSMainMenuViewController>(shared_from_this());
    auto text = [this](const char* key) { return localizedString(key, kStringsTable); };
    auto group = [&text](const char* footer) {
        auto row = Specifier::emptyGroupSpecifier();
        if (footer)
            row->setFooterText(text(footer));
        return row;
    };
    // The key serves both as the title's string key and as the row's identifier. A null getter or
    // setter becomes an empty name, as for the city link, which shows no value.
    auto row = [&](const char* key, const char* getter, const char* setter, CellType type) {
        auto made = Specifier::create(text(key), self, setter ? setter : "", getter ? getter : "", {}, type);
        made->setIdentifier(key);
        return made;
    };
    auto monogram = row("MONOGRAM", "_getMonogram:", nullptr, CellType::Link);
    monogram->setDetailControllerClass("VCBSMonogramEntryViewController");
    auto cities = row("CITY_ABBREVIATIONS", nullptr, nullptr, CellType::Link);
    cities->setDetailControllerClass("VCBSCityAbbreviationsListViewController");
    SpecifierList rows {
        group(nullptr),
        row("TWENTY_FOUR_HOUR_TIME", "_is24HourTime:", "_set24HourTime:withSpecifier:", CellType::Switch),
        group("MIRROR_DESCRIPTION"),
        row("MIRROR_ALERTS", "_getAlertsActive:", "_setAlertsActive:withSpecifier:", CellType::Switch),
        group("NOTIFICATIONS_DESCRIPTION"),
        row("NOTIFICATIONS_INDICATOR",
            "_getNotificationsIndicatorActive:", "_setNotificationsIndicatorActive:withSpecifier:", CellType::Switch),
        group("MONOGRAM_DESCRIPTION"),
        monogram,
        group("CITY_ABBREVIATIONS_DESCRIPTION"),
        cities,
    };
    // Counts groups as well as rows from zero: four group and row pairs fill 0 to 7, and the
    // monogram ends the fourth. Adding or moving an entry above it means changing this number, or
    // a monogram change reloads the wrong row.
    m_monogramSpecifierIndex = 7;
    setCachedSpecifiers(rows);
    return rows;
}

std::optional<std::string> VCBSMainMenuViewController::currentLocale()
{
    (void)m_pindleGlobalDomain->synchronize();
    Value stored = m_pindleGlobalDomain->objectForKey(kLocaleKey);
    // A missing locale means the default one, while a value of the wrong type gives none, so the
    // caller can tell the two apart.
    if (stored.isNull())
        return kDefaultLocale;
    if (!stored.isString())
        return std::nullopt;
    return stored.string();
}

Value VCBSMainMenuViewController::is24HourTime(Specifier&)
{
    (void)m_pindleGlobalDomain->synchronize();
    // The switch shows the region's custom unless the opposite key is set: a 24-hour region reads
    // on until the 12-hour key is true, and another region reads off until the 24-hour key is
    // true.
    if (m_localeForces24HourTime)
        return Value(!m_pindleGlobalDomain->boolForKey(kForce12HourKey));
    return Value(m_pindleGlobalDomain->boolForKey(kForce24HourKey));
}

void VCBSMainMenuViewController::set24HourTimeWithSpecifier(const Value& value, Specifier&)
{
    bool on = value.toBool();
    // Only a choice against the region's custom is stored, and never both keys at once.
    bool force12 = m_localeForces24HourTime && !on;
    // In a 24-hour region, off gives force12 true and force24 false, and on gives both false. In
    // another region, on gives force24 true, and off gives both false.
    bool force24 = !m_localeForces24HourTime && on;
    // A key that does not apply is removed, not stored as false, so going back to the region's
    // custom leaves neither key behind.
    auto apply = [this](const char* key, bool set) {
        (void)(set ? m_pindleGlobalDomain->setBoolForKey(true, key) : m_pindleGlobalDomain->removeObjectForKey(key));
    };
    apply(kForce12HourKey, force12);
    apply(kForce24HourKey, force24);
    (void)m_pindleGlobalDomain->synchronize();
    (void)m_syncManager->synchronizeVeskDomain(kGlobalPreferencesDomain, { kForce12HourKey, kForce24HourKey });
}

Value VCBSMainMenuViewController::getAlertsActive(Specifier&)
{
    // The key is present once the rows are built, because checkAndUpdateSettings adds it when
    // missing.
    return m_sectionInfo[kSectionShowsAlertsKey];
}

void VCBSMainMenuViewController::setAlertsActiveWithSpecifier(const Value& value, Specifier&)
{
    // The cached copy changes first, since writeSectionState stores the whole record from it.
    m_sectionInfo[kSectionShowsAlertsKey] = Value(value.toBool());
    writeSectionState();
}

Value VCBSMainMenuViewController::getNotificationsIndicatorActive(Specifier&)
{
    return Value(WatchFaceSettings::shared().notificationsIndicatorEnabled());
}

void VCBSMainMenuViewController::setNotificationsIndicatorActiveWithSpecifier(const Value& value, Specifier&)
{
    (void)WatchFaceSettings::shared().setNotificationsIndicatorEnabled(value.toBool());
}

Value VCBSMainMenuViewController::getMonogram(Specifier&)
{
    return Value(WatchFaceSettings::shared().customMonogram());
}

void VCBSMainMenuViewController::handleCustomMonogramChange()
{
    // Without cached rows there is nothing to reload; the next build reads the monogram through
    // its getter.
    if (hasCachedSpecifiers())
        reloadSpecifierAtIndex(m_monogramSpecifierIndex);
}

void VCBSMainMenuViewController::loadSectionInfo()
{
    auto domain = WatchPrefsDomainAccessor::createForActiveWatch(kBulletinBoardAppsDomain);
    (void)domain->synchronize();
    // A clock with no record yet starts from an empty one, which checkAndUpdateSettings then fills
    // and stores.
    m_sectionInfo = domain->dictionaryForKey(applicationBundleIdentifier()).value_or(Dictionary {});
    checkAndUpdateSettings();
}

// Settles three keys with at most one write. An empty record gets alerts true, preview false and
// custom settings true; a record already holding custom settings true, preview false and some
// alerts value is left unwritten. An existing alerts value is kept, even when it is false.
void VCBSMainMenuViewController::checkAndUpdateSettings()
{
    bool changed = false;
    if (!m_sectionInfo.contains(kSectionShowsAlertsKey)) {
        m_sectionInfo[kSectionShowsAlertsKey] = Value(true);
        changed = true;
    }
    // The clock's alerts never show a preview: the clock app is left out of the notifications list, so no
    // other page sets one.
    auto preview = m_sectionInfo.find(kSectionShowsPreviewKey);
    if (preview == m_sectionInfo.end() || preview->second.toBool()) {
        m_sectionInfo[kSectionShowsPreviewKey] = Value(false);
        changed = true;
    }
    auto custom = m_sectionInfo.find(kSectionShowsCustomSettingsKey);
    // With custom settings already on, only a change made above calls for a write. Otherwise the
    // flag itself has to be set, so the path below writes in either case.
    if (custom != m_sectionInfo.end() && custom->second.toBool()) {
        if (changed)
            writeSectionState();
        return;
    }
    m_sectionInfo[kSectionShowsCustomSettingsKey] = Value(true);
    writeSectionState();
}

void VCBSMainMenuViewController::writeSectionState()
{
    // The time is stamped into the cached copy before it is stored, so every write of the record
    // carries a new one.
    m_sectionInfo[kSectionUpdateTimestampKey] = Value(Clock::currentDate());
    auto domain = WatchPrefsDomainAccessor::createForActiveWatch(kBulletinBoardAppsDomain);
    (void)domain->setObjectForKey(Value(m_sectionInfo), applicationBundleIdentifier());
    (void)domain->synchronize();
    // The alert service reads the records again on this notification; no key push is asked for.
    (void)CrossProcessNotify::post(kSectionsDidChangeNotification);
}
