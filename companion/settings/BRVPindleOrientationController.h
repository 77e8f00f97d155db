#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"

#include <string>

// Which wrist the watch is worn on and which side its crown is on: two radio groups over `wornOnRightArm` and
// `invertUI` of "com.quelm.vesk". A choice writes its key, pushes that one key to the watch, re-marks the rows
// and has the parent page show the new wrist on this pane's row.
class BRVPindleOrientationController : public vyra::ListController {
public:
    static constexpr const char* kDomain = "com.quelm.vesk";
    static constexpr const char* kWornOnRightArmKey = "wornOnRightArm";
    static constexpr const char* kInvertUIKey = "invertUI";
    static constexpr const char* kChangedNotification = "VeskOrientationSettingChangedNotification";

    BRVPindleOrientationController();
    ~BRVPindleOrientationController() override;
    std::string className() const override { return "BRVPindleOrientationController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // "RIGHT_HAND" or "LEFT_HAND" of the table "PindleOrientation", from `wornOnRightArm` in "com.quelm.vesk".
    static std::string wristChoice();

    // Opened on first use for the active watch; dropped when a watch is unpaired.
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> domainAccessor();
    void handleDidUnpair();
    const std::shared_ptr<vyra::WatchPrefsSyncManager>& syncManager() const { return m_syncManager; }

    vyra::SpecifierList specifiers() override;
    // Getters of the two radio groups: the stored key.
    vyra::Value wornOnRightArmValue(vyra::Specifier&);
    vyra::Value invertUIValue(vyra::Specifier&);
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

private:
    void startObserving();
    // The key and value a choice row writes; none for any other row.
    static std::optional<std::pair<const char*, bool>> choiceForRowID(const std::string& identifier);

    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_domainAccessor;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    vyra::EventCenter::TokenPtr m_unpairToken;
    int m_changedToken = 0;
};
