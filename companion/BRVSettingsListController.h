#pragma once

#include "companion/BRVPreferencesListController.h"

// The root list of the watch's settings ("My Watch"): the rows of the list file "Settings", the plug-in rows,
// and the General row the application object shows in the detail column.
class BRVSettingsListController : public BRVPreferencesListController {
public:
    BRVSettingsListController();
    ~BRVSettingsListController() override;
    std::string className() const override { return "BRVSettingsListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    std::string listTitle() const override;
    std::optional<std::string> settingsFileName() const override { return std::string("Settings"); }
    bool reloadsWhenBecomingActive() const override { return true; }
    vyra::SpecifierList hardcodedSpecifiers() override;
    std::optional<std::string> localizedPrefsStringForString(const std::string& string) const override;
    std::optional<size_t> indexOfGeneralController() override;

    vyra::SpecifierList specifiers() override;
    void reloadSpecifiers() override;
    // The pane of the row "GENERAL_LINK" (none without that row).
    std::shared_ptr<vyra::ViewController> generalViewController();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

private:
    int m_badgeToken = 0;
};

// The text of a key in the strings table "Settings" of the app (the key itself when missing).
std::string SettingsLocalizedString(const std::string& key);
