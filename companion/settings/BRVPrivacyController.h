#pragma once

#include "platform/ui/ListController.h"

#include <string>

// The watch's privacy rows, then a group saying that privacy settings are shared with the phone, whose
// footer links to the phone's own privacy settings.
class BRVPrivacyController : public vyra::ListController {
public:
    static constexpr const char* kPrivacySettingsURL = "prefs:root=Privacy";

    BRVPrivacyController();
    std::string className() const override { return "BRVPrivacyController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    vyra::SpecifierList specifiers() override;
    // A group named `title` whose footer is the description, a blank, and the link text; the link covers
    // exactly the link text.
    vyra::SpecifierPtr customGroupSpecifierForTitleDescription(
        const std::string& title, const std::string& description);
    void showSettingsPrivacyPane();
};
