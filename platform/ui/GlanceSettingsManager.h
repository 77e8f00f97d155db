#pragma once

#include "platform/foundation/Result.h"
#include "platform/watch/SimulatedWatchOwnApps.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

class GlanceSettingsManager;

// One glance of the watch's ordered glance list.
struct GlanceDefinition {
    std::string name;
    std::string identifier;
    bool active = false;
    bool cannotBeDisabled = false;
};
using GlanceDefinitionPtr = std::shared_ptr<GlanceDefinition>;

class GlanceSettingsManagerDelegate {
public:
    virtual ~GlanceSettingsManagerDelegate() = default;
    virtual void settingsManagerReloadedGlances(GlanceSettingsManager&) { }
};

// The watch's glances as one ordered list with their active flags and the most that may be active, shared by
// the process. The list is the watch's answer, mirrored in its domain: until the watch has answered there are
// no settings. Every change (a flag, a move) is stored and pushed to the watch at once.
class GlanceSettingsManager {
public:
    // The watch's own names for its glances.
    static constexpr const char* kDomain = SimulatedWatchOwnApps::kGlanceDomain;
    static constexpr const char* kDefinitionsKey = SimulatedWatchOwnApps::kGlanceDefinitionsKey;
    static constexpr const char* kMaximumActiveKey = SimulatedWatchOwnApps::kGlanceMaximumActiveKey;
    static constexpr const char* kNameKey = SimulatedWatchOwnApps::kGlanceNameKey;
    static constexpr const char* kIdentifierKey = SimulatedWatchOwnApps::kGlanceIdentifierKey;
    static constexpr const char* kActiveKey = SimulatedWatchOwnApps::kGlanceActiveKey;
    static constexpr const char* kCannotBeDisabledKey = SimulatedWatchOwnApps::kGlanceCannotBeDisabledKey;
    // Posted (CrossProcessNotify) when the watch's answer arrived in its domain.
    static constexpr const char* kGlancesChangedNotification = SimulatedWatchOwnApps::kGlancesChangedNotification;

    static std::shared_ptr<GlanceSettingsManager> sharedManager();

    std::weak_ptr<GlanceSettingsManagerDelegate> delegate() const;
    void setDelegate(std::weak_ptr<GlanceSettingsManagerDelegate> delegate);

    // Reads the watch's answer again and tells the delegate.
    void reloadSettings();
    bool hasSettings() const;
    int64_t maximumActiveGlances() const;
    bool hasMaximumActiveGlances() const;
    std::vector<GlanceDefinitionPtr> definitions() const;
    // Calls `body` with each definition and its position, in order, until it sets `stop`.
    void enumerateGlances(const std::function<void(const GlanceDefinitionPtr&, size_t index, bool& stop)>& body) const;
    // A position outside the list moves nothing (false).
    bool moveGlanceFromIndexToIndex(size_t from, size_t to);
    Status setGlanceActive(const GlanceDefinitionPtr& glance, bool active);

private:
    GlanceSettingsManager() = default;
    Status store();

    mutable std::mutex m_mutex;
    std::weak_ptr<GlanceSettingsManagerDelegate> m_delegate;
    bool m_hasSettings = false;
    int64_t m_maximumActive = 0;
    std::vector<GlanceDefinitionPtr> m_definitions;
    int m_dispatchToken = 0;
};

}
