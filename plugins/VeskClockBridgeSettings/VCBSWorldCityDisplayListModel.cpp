/*
 * Holds a copy of the world-clock cities and answers for them by index. The constructor listens
 * for the clock app's cross-process notifications and makes the first load silently; didCreate
 * then adds the in-process observer for abbreviation changes. Either source leads to the same full
 * reload, followed by one post to the pages. An index is good only until the next reload.
 */
#include "plugins/VeskClockBridgeSettings/VCBSWorldCityDisplayListModel.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/watch/WatchFaceSettings.h"

using namespace vyra;

extern "C" {
const char* const VCBSWorldCityDisplayListChangedNotification = "VCBSWorldCityDisplayListChangedNotification";

void handleTeshTimerPrefsChange(void*, const void* observer, const char*, const void*, const void*)
{
    // The observer is the model that registered itself in the constructor; const is cast away
    // because a reload replaces its cache.
    const_cast<VCBSWorldCityDisplayListModel*>(static_cast<const VCBSWorldCityDisplayListModel*>(observer))
        ->handleWorldCitiesChanged();
}
}

std::shared_ptr<VCBSWorldCityDisplayListModel> VCBSWorldCityDisplayListModel::sharedInstance()
{
    // Made once and kept for the rest of the process.
    static auto* shared = [] {
        // didCreate needs an owning pointer for shared_from_this, so it follows make_shared. The
        // holder is allocated and not deleted, so the model's destructor does not run at exit.
        auto model = std::make_shared<VCBSWorldCityDisplayListModel>();
        model->didCreate();
        return new std::shared_ptr<VCBSWorldCityDisplayListModel>(std::move(model));
    }();
    return *shared;
}

VCBSWorldCityDisplayListModel::VCBSWorldCityDisplayListModel()
{
    for (const char* name : { WorldClockStore::kUserPreferencesAndLocalNotificationsChangedNotification,
             WorldClockStore::kUserPreferencesChangedNotification }) {
        auto observed = CrossProcessNotify::addObserver(this, name,
            [](CrossProcessNotify::ObserverCenter& center, const void* observer, const std::string& changed,
                const void* object, const Dictionary& details) {
                handleTeshTimerPrefsChange(&center, observer, changed.c_str(), object, &details);
            });
        // A failed registration is logged and construction goes on; the model still loads, but
        // that notification will not reload it.
        if (!observed.ok())
            SystemConsoleLog::logf(LogLevel::Error, "VeskClockBridgeSettings", "Cannot observe %s: %s", name,
                observed.error().description().c_str());
    }
    (void)PrefsDomainStore::forDomain(WorldClockStore::kClockAppIdentifier)->synchronize();
    // No notification here: no shared_ptr owns the object during construction, and
    // notifyClientsOfChange needs one.
    fetchCitiesAndNotify(false);
}

void VCBSWorldCityDisplayListModel::didCreate()
{
    std::weak_ptr<VCBSWorldCityDisplayListModel> weakSelf
        = std::static_pointer_cast<VCBSWorldCityDisplayListModel>(shared_from_this());
    EventCenter::defaultCenter().addObserver(shared_from_this(),
        WatchFaceSettings::kCustomWorldCityAbbreviationsDidChangeNotification, [weakSelf](const Notification&) {
            if (auto model = weakSelf.lock())
                model->handleAbbreviationStoreChange();
        });
}

VCBSWorldCityDisplayListModel::~VCBSWorldCityDisplayListModel()
{
    // This registration was made with a raw pointer, so it must not outlast the model.
    CrossProcessNotify::removeObserver(this);
    EventCenter::defaultCenter().removeObserver(this);
}

void VCBSWorldCityDisplayListModel::handleWorldCitiesChanged()
{
    fetchCitiesAndNotify(true);
}

void VCBSWorldCityDisplayListModel::handleAbbreviationStoreChange()
{
    fetchCitiesAndNotify(true);
}

void VCBSWorldCityDisplayListModel::fetchCitiesAndNotify(bool notify)
{
    auto& store = WorldClockStore::sharedManager();
    store.loadCities();
    // The cache is replaced before the post, so a client that reads the model on the notification
    // gets the new cities.
    m_cachedCities = store.cities();
    if (notify)
        notifyClientsOfChange();
}

void VCBSWorldCityDisplayListModel::notifyClientsOfChange()
{
    EventCenter::defaultCenter().post(VCBSWorldCityDisplayListChangedNotification, shared_from_this());
}

std::optional<WorldClockCity> VCBSWorldCityDisplayListModel::cityForIndex(size_t index) const
{
    // Rows can carry an index from before a reload, so one past the end gives no city: with two
    // cities, 2 is already out.
    if (index >= m_cachedCities.size())
        return std::nullopt;
    return m_cachedCities[index];
}

std::string VCBSWorldCityDisplayListModel::cityDisplayNameForIndex(size_t index) const
{
    auto city = cityForIndex(index);
    // An index without a city gives an empty string, the same as a city whose name is empty;
    // cityForIndex tells them apart.
    return city ? city->name : std::string();
}

std::string VCBSWorldCityDisplayListModel::cityDisplayAbbreviationForIndex(size_t index) const
{
    auto city = cityForIndex(index);
    return city ? city->abbreviation : std::string();
}
