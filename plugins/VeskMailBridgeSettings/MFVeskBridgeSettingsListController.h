#pragma once

#include "platform/alerts/AlertSectionInfo.h"
#include "platform/ui/CompanionPaneController.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The subsection record a subsection row carries to its page; the page edits it in place.
struct MFVeskBridgeSubsectionRecord {
    vyra::AlertSectionInfo info;
};

// The mail pane of the watch: which mailbox the watch shows and how, the custom-mode rows, one row per alert
// subsection (VIP, notify-me threads, each account) and the mirroring footer. Every value lives in the store.
class MFVeskBridgeSettingsListController : public vyra::CompanionPaneController {
public:
    static constexpr const char* kVIPSubsectionID = "com.quelm.teshmail.bulletin-subsection.VIP";
    static constexpr const char* kThreadNotifySubsectionID = "com.quelm.teshmail.bulletin-subsection.ThreadNotify";
    static constexpr int64_t kMailAlertType = 5;

    std::string className() const override { return "MFVeskBridgeSettingsListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string applicationBundleIdentifier() const override;
    std::string localizedPaneTitle() const override;
    bool caresAboutSubsections() const override { return true; }
    bool suppressAllMirrorSpecifiers() const override { return needsSetUp(); }
    vyra::SpecifierList applicationGroupSpecifiers() override;
    vyra::SpecifierList mirroredApplicationGroupSpecifiers() override;
    vyra::SpecifierList notificationApplicationSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;
    void mirrorSettingsChanged(MirrorSetting setting) override;
    void willBecomeActive() override;
    void viewDidLoad() override;
    std::string localizedString(const std::string& key, const std::string& table) const override;

    // Writes the record of the subsection row into the section record, then reloads all rows.
    void saveShowAlertsForSpecifier(const vyra::SpecifierPtr& specifier);
    void setUpMail();
    std::map<std::string, std::string> accountNamesKeyedByAccountId() const;
    bool needsSetUp() const;
    std::string mirroringDetailStringForNotificationSources();

private:
    std::string text(const std::string& key) const;
    std::string bullet(const std::string& line) const;
    vyra::Value includeMail(vyra::Specifier&);
    void setIncludeMail(const vyra::Value&, vyra::Specifier&) { }
    vyra::Value linesOfPreview(vyra::Specifier&);
    void setLinesOfPreview(const vyra::Value&, vyra::Specifier&);
    vyra::Value flagStyle(vyra::Specifier&);
    void setFlagStyle(const vyra::Value&, vyra::Specifier&);
    vyra::Value askBeforeDeleting(vyra::Specifier&);
    void setAskBeforeDeleting(const vyra::Value&, vyra::Specifier&);
    vyra::Value organizeByThread(vyra::Specifier&);
    void setOrganizeByThread(const vyra::Value&, vyra::Specifier&);
    vyra::Value showAlertsFrom(vyra::Specifier&);
    void setShowAlertsFrom(const vyra::Value&, vyra::Specifier&) { }

    vyra::SpecifierList m_subsectionSpecifiers;
};
