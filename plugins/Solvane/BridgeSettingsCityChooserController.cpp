/*
 * Builds the radio list from which the user picks the weather app's default city, and stores the
 * pick. specifiers() brings the location state up to date, reads the saved cities through
 * WeatherPrefsMonitor and numbers the rows. m_localWeather is set during that build, and both the
 * getter and the tap handler use it to convert between row values and the monitor's visible
 * indices, so it must describe the rows on screen. Updates posted by other processes lead to a
 * fresh read and a reload.
 */
#include "plugins/Solvane/BridgeSettingsCityChooserController.h"

#include "platform/foundation/FormattedText.h"
#include "platform/prefs/ForecastCityPrefs.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/watch/WatchAddOnInstaller.h"
#include "plugins/Solvane/WeatherPrefsMonitor.h"

using namespace vyra;

void BridgeSettingsCityChooserController::didCreate()
{
    // The handler sits behind observations that the page itself owns, so a strong pointer here
    // could keep the page alive through its own members.
    std::weak_ptr<BridgeSettingsCityChooserController> weakSelf
        = std::static_pointer_cast<BridgeSettingsCityChooserController>(shared_from_this());
    auto handler = [weakSelf](const DistributedNotification& notification) {
        if (auto page = weakSelf.lock())
            page->weatherPrefsDidGetUpdated(notification);
    };
    auto& center = DistributedNotificationCenter::defaultCenter();
    m_appUpdates = center.addObserver(ForecastCityPrefs::kAppToSettingsUpdateNotification, handler);
    m_groupUpdates = center.addObserver(ForecastCityPrefs::kGroupPrefsUpdateNotification, handler);
}

const MethodTable& BridgeSettingsCityChooserController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BridgeSettingsCityChooserController", &ListController::classMethodTable());
        t.add("checkedCityRow:", &BridgeSettingsCityChooserController::checkedCityRow);
        return t;
    }();
    return table;
}

// Acts only when the location authorization and the stored local-weather flag disagree, so opening
// the page in a settled state writes nothing and notifies nobody.
void BridgeSettingsCityChooserController::updateLocationPreferences()
{
    auto& prefs = ForecastCityPrefs::sharedPreferences();
    bool authorized = prefs.loadLocalWeatherAuthorization();
    if (authorized == prefs.isLocalWeatherEnabled())
        return;
    prefs.adjustDefaultSelectionForLocationUpdate(authorized);
    // This comes after the adjustment so that newly granted access ends on the current location,
    // whatever the adjustment selected.
    if (authorized)
        prefs.setDefaultSelectedCity(-1);
    prefs.synchronizeToDiskWithNotification();
}

SpecifierList BridgeSettingsCityChooserController::specifiers()
{
    // The bundle's strings are known once the list kit gave the page its bundle.
    setTitle(localizedPaneTitle());
    SystemConsoleLog::log(LogLevel::Info, "weather", "BridgeSettingsCityChooserController specifiers");
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    // The location state must be settled before the names and m_localWeather are read, or the rows
    // could be numbered for the old state.
    updateLocationPreferences();
    auto& monitor = WeatherPrefsMonitor::sharedPrefsMonitor();
    monitor.readInDiskState();
    auto names = monitor.cityNames();
    m_localWeather = ForecastCityPrefs::sharedPreferences().isLocalWeatherEnabled();
    SpecifierList rows;
    // With local weather on and a stored selection below 1, the current location counts as active,
    // so its row is still offered when there are no saved cities.
    if (names.empty() && !monitor.isLocalCityEnabled()) {
        setCachedSpecifiers(rows);
        return rows;
    }
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    auto group
        = Specifier::groupSpecifierWithIdentifier("DEFAULT_CITY_GROUP_ID", localizedString("DEFAULT_CITY", "Solvane"));
    group->setRadioGroup(true);
    group->setFooterText(localizedString("DEFAULT_CITY_HELP", "Solvane"));
    group->setTarget(self);
    group->setGetter("checkedCityRow:");
    rows.push_back(group);
    int64_t offset = 0;
    if (m_localWeather) {
        auto current = Specifier::create(
            localizedString("CURRENT_LOCATION", "Solvane"), nullptr, {}, {}, {}, CellType::ListItem);
        current->setIdentifier("CURRENT_LOCATION_ID");
        current->setValue(Value(int64_t(0)));
        rows.push_back(current);
        offset = 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        auto city = Specifier::create(names[i], self, {}, {}, {}, CellType::ListItem);
        // For Paris and Tokyo the values are 1 and 2 below a current-location row, and 0 and 1
        // without it.
        city->setValue(Value(static_cast<int64_t>(i) + offset));
        rows.push_back(city);
    }
    setCachedSpecifiers(rows);
    return rows;
}

// Shifts the monitor's index into row values. With local weather on, -1 becomes row 0 and visible
// city 1 becomes row 2; with it off the index is the row value.
Value BridgeSettingsCityChooserController::checkedCityRow(Specifier&)
{
    int64_t active = WeatherPrefsMonitor::sharedPrefsMonitor().activeCityIndex();
    if (m_localWeather)
        return Value(active < 0 ? int64_t(0) : active + 1);
    return Value(active);
}

void BridgeSettingsCityChooserController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    ListController::tableViewDidSelectRowAtIndexPath(table, indexPath);
    auto row = specifierAtIndexPath(indexPath);
    auto group = groupSpecifierForSection(static_cast<size_t>(indexPath.section));
    if (row && group && group->isRadioGroup() && row->cellType() == CellType::ListItem) {
        int64_t v = row->value().toInteger();
        auto& monitor = WeatherPrefsMonitor::sharedPrefsMonitor();
        if (!m_localWeather) {
            monitor.setActiveCityIndex(v);
        } else if (v != 0) {
            // Undoes the offset given in specifiers(): row value 2 is visible city 1.
            monitor.setActiveCityIndex(v - 1);
        } else if (!monitor.setLocalCityEnabled(true)) {
            // Local weather went off after the rows were built. Nothing was stored, so the list is
            // rebuilt and the watch app is left asleep.
            reloadSpecifiers();
            return;
        }
        WatchAddOnInstaller::sharedDeviceConnection()->wakeExtensionForWatchApp("com.quelm.weather.watchapp");
    }
    reloadSpecifiers();
}

void BridgeSettingsCityChooserController::weatherPrefsDidGetUpdated(const DistributedNotification& notification)
{
    std::string own = DistributedNotificationCenter::processName();
    // This process's own writes are already shown.
    if (notification.object == own)
        return;
    SystemConsoleLog::log(LogLevel::Info, "weather",
        formatText(
            "BridgeSettingsCityChooserController weatherPrefsDidGetUpdated from [%@] -- doing a reload in [%@]\n",
            { notification.object, own }));
    WeatherPrefsMonitor::sharedPrefsMonitor().readInDiskState();
    reloadSpecifiers();
}
