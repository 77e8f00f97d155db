/*
 * Declares the zoom page, which follows the same pattern as the screen-reader page: a shared owner
 * first, then didCreate, then rows and values on demand. Only the on/off switch has accessors
 * here.
 */
#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/ui/ListController.h"
#include "plugins/Orlimbe/AXBridgeShared.h"

// The zoom page: the rows of "ZoomSettings" and the maximum zoom level slider row after them.
class ZoomController : public vyra::ListController {
public:
    // Identifies the appended slider row. It is not the key the level is stored under, which
    // belongs to the slider's cell.
    static constexpr const char* kMaxZoomLevelRowID = "ZoomPreferredMaxZoomLevel";

    ZoomController();
    ~ZoomController() override;
    std::string className() const override { return "ZoomController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }
    void didCreate();

    vyra::SpecifierList specifiers() override;
    void reload();
    void viewDidLoad() override;

    vyra::Value zoomEnabled(vyra::Specifier&);
    void setZoomEnabledSpecifier(const vyra::Value& value, vyra::Specifier&);
    // Writes to the accessibility domain, not to the zoom domain.
    void setPindleAxPrefForKey(const vyra::Value& value, const std::string& key);
    const vyra::WatchPrefsDomainAccessorPtr& axDomainAccessor() const { return m_axDomainAccessor; }

private:
    vyra::WatchPrefsDomainAccessorPtr m_axDomainAccessor;
    AXBridge::DefaultsObservation m_defaults;
};
