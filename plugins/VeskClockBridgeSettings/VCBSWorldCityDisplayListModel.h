#pragma once

#include "platform/foundation/Object.h"
#include "platform/store/WorldClockStore.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern "C" {
extern __attribute__((visibility("default"))) const char* const VCBSWorldCityDisplayListChangedNotification;
// The cross-process callback of the model: the clock app's preferences changed.
__attribute__((visibility("default"))) void handleTeshTimerPrefsChange(
    void* center, const void* observer, const char* name, const void* object, const void* details);
}

// The clock app's world-clock cities as the city list shows them, reloaded when the clock app's preferences or
// the face's custom abbreviations change; each reload after the first is posted on EventCenter.
class VCBSWorldCityDisplayListModel : public vyra::Object {
public:
    static std::shared_ptr<VCBSWorldCityDisplayListModel> sharedInstance();
    VCBSWorldCityDisplayListModel();
    ~VCBSWorldCityDisplayListModel() override;
    std::string className() const override { return "VCBSWorldCityDisplayListModel"; }
    // Observes the face's abbreviations (needs the model's own pointer).
    void didCreate();

    size_t count() const { return m_cachedCities.size(); }
    std::optional<vyra::WorldClockCity> cityForIndex(size_t index) const;
    std::string cityDisplayNameForIndex(size_t index) const;
    std::string cityDisplayAbbreviationForIndex(size_t index) const;

    void handleWorldCitiesChanged();
    void handleAbbreviationStoreChange();

private:
    void fetchCitiesAndNotify(bool notify);
    void notifyClientsOfChange();

    std::vector<vyra::WorldClockCity> m_cachedCities;
};
