#pragma once

#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"

#include <memory>
#include <string>

// What the watch shows when the wrist is raised: the watch face, or the previous activity
// (`viewOnWakeDisabled` in "com.quelm.vesk").
class BRVWristRaiseController : public vyra::ListController {
public:
    static constexpr const char* kDomain = "com.quelm.vesk";
    static constexpr const char* kViewOnWakeDisabledKey = "viewOnWakeDisabled";
    static constexpr const char* kChangedNotification
        = "com.quelm.vesk.disableViewOnWakePreferenceDidChangeNotification";
    static constexpr const char* kGroupID = "WRIST_RAISE_GROUP_ID";
    static constexpr const char* kShowWatchFaceID = "SHOW_WATCH_FACE_ID";
    static constexpr const char* kResumePreviousActivityID = "RESUME_PREVIOUS_ACTIVITY_ID";

    static std::shared_ptr<BRVWristRaiseController> create();
    BRVWristRaiseController();
    ~BRVWristRaiseController() override;
    std::string className() const override { return "BRVWristRaiseController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Opened on first use for the watch active then; dropped at an unpair.
    const std::shared_ptr<vyra::WatchPrefsDomainAccessor>& domainAccessor();
    void handleDidUnpair() { m_domainAccessor.reset(); }

    vyra::SpecifierList specifiers() override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    // The ID of the checked row.
    vyra::Value wristRaiseChoice(vyra::Specifier&);

private:
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_domainAccessor;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    int m_changedToken = 0;
    vyra::EventCenter::TokenPtr m_unpairToken;
};
