#pragma once

#include "companion/settings/BRVPreferencesListController.h"
#include "platform/runtime/OperationQueue.h"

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
    vyra::SpecifierList additionalSpecifiers() override { return fennixApps(); }

    vyra::SpecifierList specifiers() override;
    void reloadSpecifiers() override;
    // The pane of the row "GENERAL_LINK" (none without that row).
    std::shared_ptr<vyra::ViewController> generalViewController();

    // The section of the add-on apps installed on the watch: an empty group and one row per app, by title;
    // none without such apps.
    vyra::SpecifierList fennixApps();
    // Getter of the add-on app rows.
    vyra::Value fennixAppValue(vyra::Specifier& specifier);

    // One queue for the process that loads the rows' icons, at most eight at a time.
    static vyra::OperationQueuePtr sharedTopLevelIconsLazyLoadingQueue();

    // The layout editor's bundle, opened from its fixed path.
    static constexpr const char* kLayoutBundlePath
        = "/System/Library/VeskPreferenceBundles/Customization/MerrowLayoutSettings.bundle";
    // Asks a fresh instance of the layout editor's principal class to reset the watch's icon arrangement.
    // False when the editor is absent, cannot be loaded or does not offer the reset.
    static bool resetLayoutIconPositions();

    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    // The layout row's page is made by its selection (the layout editor's bundle is loaded then).
    bool shouldDeferPushForSpecifierID(const std::string& identifier) override;

private:
    void observeWatchEvents();

    int m_badgeToken = 0;
    int m_applicationsToken = 0;
};

// Properties of the add-on app rows.
inline constexpr const char* kBRVFennixAppBundleIDKey = "BRVFennixAppBundleIDKey";
inline constexpr const char* kBRVFennixAppWatchBundleIDKey = "BRVFennixAppWatchBundleIDKey";
inline constexpr const char* kBRVFennixInstallationState = "BRVFennixInstallationState";

// The text of a key in the strings table "Settings" of the app (the key itself when missing).
std::string SettingsLocalizedString(const std::string& key);
