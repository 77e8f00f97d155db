#pragma once

#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/ui/ListController.h"

#include <memory>
#include <string>

// Whether the watch mirrors the phone's do-not-disturb state; the footer says what mirroring brings, from the
// phone's own schedule and caller rules.
class BRVDNDController : public vyra::ListController {
public:
    static constexpr const char* kGroupID = "DND_ID";

    BRVDNDController();
    std::string className() const override { return "BRVDNDController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    vyra::Value doNotDisturbMirrorState(vyra::Specifier&);
    void setDoNotDisturbMirrorStateSpecifier(const vyra::Value& value, vyra::Specifier&);
    // The group footer, from the phone's state at creation.
    std::string footerText() const;

private:
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_vpsManager;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_domainAccessor;
    vyra::AlertSettingsGateway::DoNotDisturbState m_state;
};
