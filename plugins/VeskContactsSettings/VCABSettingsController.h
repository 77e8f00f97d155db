#pragma once

#include "platform/store/ContactsStore.h"
#include "platform/ui/CompanionPaneController.h"
#include "plugins/VeskContactsSettings/VCABContactsDomain.h"

// The contacts pane: mirroring the phone shows a summary of the phone's contact settings and pushes the
// phone's values; custom settings show the watch's own rows and push the watch copy's values. No alert rows.
class VCABSettingsController : public vyra::CompanionPaneController {
public:
    VCABSettingsController();
    ~VCABSettingsController() override;
    void didCreate();
    std::string className() const override { return "VCABSettingsController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    static const std::set<std::string>& contactsKeys() { return VCABContactsDomain::contactsKeys(); }

    std::string applicationBundleIdentifier() const override { return "com.quelm.PeoplePicker"; }
    std::string localizedPaneTitle() const override;
    bool suppressAlertSpecifiers() const override { return true; }
    void mirrorSettingsChanged(MirrorSetting setting) override;
    vyra::SpecifierList mirroredApplicationGroupSpecifiers() override;
    std::string localizedMirroringDetailFooter() override;

    vyra::Value contactsSortOrder(vyra::Specifier&);
    void setContactsSortOrderSpecifier(const vyra::Value& value, vyra::Specifier&);
    vyra::Value personNameOrder(vyra::Specifier&);
    void setPersonNameOrderSpecifier(const vyra::Value& value, vyra::Specifier&);

    // YES pushes the watch copy's five keys; NO pushes the phone's own, so the watch takes the phone's values.
    void synchronizeContactsSettings(bool fromWatchCopy);

    vyra::SpecifierPtr contactsSortOrderSpecifier() const { return m_contactsSortOrderSpecifier; }
    vyra::SpecifierPtr personNameOrderSpecifier() const { return m_personNameOrderSpecifier; }
    const vyra::ContactsStorePtr& addressBook() const { return m_addressBook; }

private:
    std::string text(const std::string& key) const { return localizedString(key, "VCABSettings"); }

    VCABContactsDomain m_domain;
    vyra::ContactsStorePtr m_addressBook;
    int m_changeToken = 0;
    vyra::SpecifierPtr m_contactsSortOrderSpecifier;
    vyra::SpecifierPtr m_personNameOrderSpecifier;
};
