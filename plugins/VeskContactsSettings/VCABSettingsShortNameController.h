/*
 * Declares the controller of the short-name page, whose rows reach its getters and setters through
 * a method table looked up by name. The specifiers kept as members let the format block be shown
 * or hidden after the page is built.
 */
#pragma once

#include "platform/ui/ListController.h"
#include "plugins/VeskContactsSettings/VCABContactsDomain.h"

// The watch's short names: on or off, the format (a radio block shown only while short names are on) and
// whether nicknames win.
class VCABSettingsShortNameController : public vyra::ListController {
public:
    std::string className() const override { return "VCABSettingsShortNameController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;

    vyra::Value shortNameEnabled();
    void setShortNameEnabled(const vyra::Value& value);
    vyra::Value shortNameFormat();
    void setShortNameFormat(const vyra::Value& value);
    vyra::Value preferNicknames();
    void setPreferNicknames(const vyra::Value& value);

    // This and the next accessor return null, and the list accessor an empty list, until
    // specifiers() has built the rows.
    vyra::SpecifierPtr shortNameEnabledSpecifier() const { return m_shortNameEnabledSpecifier; }
    vyra::SpecifierPtr shortNameFormatsGroup() const { return m_shortNameFormatsGroup; }
    const vyra::SpecifierList& shortNameFormatsSpecifiers() const { return m_shortNameFormatsSpecifiers; }

private:
    std::string text(const std::string& key) const { return localizedString(key, "VCABSettings"); }

    VCABContactsDomain m_domain;
    vyra::SpecifierPtr m_shortNameEnabledSpecifier;
    vyra::SpecifierPtr m_shortNameFormatsGroup;
    // Holds m_shortNameFormatsGroup first and then the four choices, whether or not they are on
    // the page.
    vyra::SpecifierList m_shortNameFormatsSpecifiers;
};
