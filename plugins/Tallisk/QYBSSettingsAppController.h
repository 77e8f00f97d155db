#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/WatchPrefsDomainAccessor.h"
#include "platform/prefs/WatchPrefsSyncManager.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/CompanionPaneController.h"

#include <cstdint>
#include <optional>

extern "C" {
extern __attribute__((visibility("default"))) const char* const kIncomingMessageAlertFiltration;
extern __attribute__((visibility("default"))) const char* const kIncomingMessageAlertFiltrationGroup;
extern __attribute__((visibility("default"))) const char* const kIncomingMessageAlertFiltrationEveryone;
extern __attribute__((visibility("default"))) const char* const kIncomingMessageAlertFiltrationContactsOnly;
extern __attribute__((visibility("default"))) const char* const kIncomingMessageAlertCount;
extern __attribute__((visibility("default"))) const int64_t kDefaultNumberOfSMSAlerts;
}

// The messages bundle, found by its identifier once and kept (looked up again only when its folder went away).
__attribute__((visibility("default"))) vyra::ResourceBundlePtr QYBSFrameworkBundle();

// The watch messages app's pane: dictation and quick replies, whose messages alert in custom mode, and while
// mirroring the phone a summary of the phone's alert, repeat and read-receipt settings, whose keys it pushes.
class QYBSSettingsAppController : public vyra::CompanionPaneController {
public:
    static constexpr const char* kMessagesAppIdentifier = "com.quelm.TeshSMS";
    static constexpr const char* kReadReceiptsDomain = "com.quelm.orvassa";
    static constexpr const char* kReadReceiptsEnabledKey = "ReadReceiptsEnabled";
    static constexpr const char* kDictationModeKey = "QYVeskDictationMode";
    static constexpr const char* kStringsTable = "MessagesNotificationsSpecifiers";

    // Registers for the return to the foreground (needs the pane's own pointer).
    void didCreate();

    std::string className() const override { return "QYBSSettingsAppController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string localizedPaneTitle() const override;
    std::string applicationBundleIdentifier() const override { return kMessagesAppIdentifier; }
    int64_t alertType() const override { return 2; }
    vyra::SpecifierList applicationGroupSpecifiers() override;
    vyra::SpecifierList mirroredApplicationGroupSpecifiers() override;
    vyra::SpecifierList notificationApplicationSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;
    void mirrorSettingsChanged(MirrorSetting setting) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView& table, const vyra::IndexPath& indexPath) override;

    vyra::Value incomingAlertFiltration(vyra::Specifier&);
    void setIncomingAlertFiltrationSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value dictationMode();
    void setDictationModeSpecifier(const vyra::Value& value, vyra::Specifier&);

    // The shown alert count of a stored one: the phone's menu offers 1, 2, 3, 4, 6 and 11 alerts.
    static int64_t validateMirroredAlertCount(int64_t count);
    static int64_t validateAlertFiltration(int64_t filtration);
    std::string mirroredAlertStringFromAlertCount(int64_t count) const;

private:
    std::string text(const char* key) const;
    std::string mirroringAlertsString();
    std::string mirroringRepeatAlertsString() const;
    std::string mirroringReadReceiptsString() const;
    const std::shared_ptr<vyra::WatchPrefsDomainAccessor>& domainAccessor();
    const std::shared_ptr<vyra::WatchPrefsSyncManager>& syncManager();
    // Sets (or with null removes) one key of the watch domain, synchronizes and pushes exactly that key.
    void writeWatchValue(const char* key, const vyra::Value& value);

    std::optional<vyra::SpecifierList> m_veskSpecifiers;
    std::optional<vyra::SpecifierList> m_alertSpecifiers;
    std::optional<vyra::SpecifierList> m_mirroredSpecifiers;
    std::shared_ptr<vyra::WatchPrefsDomainAccessor> m_domainAccessor;
    std::shared_ptr<vyra::WatchPrefsSyncManager> m_syncManager;
    vyra::EventCenter::TokenPtr m_foregroundToken;
};
