#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/MethodTable.h"
#include "platform/ui/Specifier.h"

#include <memory>
#include <string>

namespace vyra {

class GlanceSettingsStore;
class WatchPrefsSyncManager;

class GlanceSettingsListDelegate {
public:
    virtual ~GlanceSettingsListDelegate() = default;
    // The store read the watch's glance settings again.
    virtual void glanceSettingsDidReload(GlanceSettingsStore&) { }
};

// The glances of the watch's apps, per app: which apps have a glance (as the watch reports them) and which
// of those the user shows, kept in a domain of the active watch. A change is written and pushed at once.
class GlanceSettingsStore : public MethodTarget, public std::enable_shared_from_this<GlanceSettingsStore> {
public:
    static constexpr const char* kDomain = "com.quelm.vesk.glances";
    // Arrays of app identifiers.
    static constexpr const char* kAvailableGlancesKey = "AvailableGlances";
    static constexpr const char* kShownGlancesKey = "ShownGlances";
    static constexpr const char* kGlanceRowIdentifier = "SHOW_GLANCE_ID";
    static constexpr const char* kGlanceAppKey = "glanceAppIdentifier";

    static std::shared_ptr<GlanceSettingsStore> create();
    static const MethodTable& classMethodTable();
    const MethodTable& methodTable() const override { return classMethodTable(); }

    std::weak_ptr<GlanceSettingsListDelegate> listDelegate() const { return m_delegate; }
    void setListDelegate(std::weak_ptr<GlanceSettingsListDelegate> delegate) { m_delegate = std::move(delegate); }

    // The switch row of the app's glance; none when the app has no glance on the watch.
    SpecifierPtr glanceSpecifierForApplication(const std::string& appIdentifier);
    // Reads the watch's settings again and tells the delegate.
    void reloadSettings();
    // The row's glance is no longer shown.
    void stopShowingGlanceForSpecifier(const SpecifierPtr& specifier);

    bool isGlanceShown(const std::string& appIdentifier) const;
    Status setGlanceShown(const std::string& appIdentifier, bool shown);

    GlanceSettingsStore();

private:
    Value glanceShownValue(Specifier& specifier);
    void setGlanceShownValue(const Value& value, Specifier& specifier);

    std::weak_ptr<GlanceSettingsListDelegate> m_delegate;
    std::shared_ptr<WatchPrefsSyncManager> m_syncManager;
};

}
