#pragma once

#include "platform/runtime/EventCenter.h"
#include "platform/ui/ListController.h"

#include <array>
#include <optional>
#include <string>

// The base list of the settings host: rows from a list file, one row per settings plug-in bundle with the
// hard-coded rows (sorted by title), then the additional rows; and the selection of the General row.
class BRVPreferencesListController : public vyra::ListController {
public:
    // The in-process events the application object posts when it becomes active after a real resignation, and
    // when it really leaves the foreground.
    static constexpr const char* kWillBecomeActiveNotification = "com.quelm.Sennary.willBecomeActive";
    static constexpr const char* kWillResignActiveNotification = "com.quelm.Sennary.willResignActive";

    // Bundles that rows of the host's own list files open (Glances, Passcode, Health, Accessibility): put in the
    // scanned folder they still get no second row of their own.
    static constexpr std::array<const char*, 4> kFixedRowBundleIdentifiers { "com.quelm.Orlimbe.axbundle",
        "com.quelm.KelvoranSettings", "com.quelm.Wistoria", "com.quelm.Pennivale" };

    // The settings host's own lines of the system log (bundles it cannot list or open).
    static constexpr const char* kLogSubsystem = "settings";

    BRVPreferencesListController();
    ~BRVPreferencesListController() override;
    std::string className() const override { return "BRVPreferencesListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Subclass hooks.
    virtual std::string listTitle() const = 0;
    virtual std::optional<std::string> settingsFileName() const { return std::nullopt; }
    virtual bool reloadsWhenBecomingActive() const { return false; }
    virtual vyra::SpecifierList hardcodedSpecifiers() { return {}; }
    virtual vyra::SpecifierList additionalSpecifiers() { return {}; }
    virtual std::optional<std::string> localizedPrefsStringForString(const std::string&) const { return std::nullopt; }
    virtual std::optional<size_t> indexOfGeneralController() = 0;
    // Plug-in bundles of the folder that get no row in this list.
    virtual bool excludesPluginBundle(const std::string&) const { return false; }

    vyra::SpecifierList specifiers() override;
    // The rows of the plug-in folder, one per bundle (read without loading any bundle's code).
    vyra::SpecifierList pluginSpecifiers();
    // Rows that name a bundle open its principal class (its library is loaded then, once per process); a
    // bundle that cannot be opened gets an alert and no page.
    std::shared_ptr<vyra::ViewController> controllerForSpecifier(const vyra::SpecifierPtr& specifier) override;

    // The first row whose app-settings bundle identifier ends with `bundleIdentifier` as its last component.
    vyra::SpecifierPtr specifierForBundle(const std::string& bundleIdentifier);
    // The page of the selected root row: the first page of the split view's detail stack.
    std::shared_ptr<vyra::ViewController> categoryController() const;

    void selectGeneralCategory() { selectGeneralCategoryForcedShowController(false, true); }
    void selectGeneralCategoryForced(bool forced) { selectGeneralCategoryForcedShowController(forced, true); }
    void selectGeneralCategoryForcedShowController(bool forced, bool show);

    // Asks the application object to present the setup flow.
    void launchBridgeSetup();

    bool edgeToEdgeCells() const { return m_edgeToEdgeCells; }
    void setEdgeToEdgeCells(bool value) { m_edgeToEdgeCells = value; }

    void viewDidLoad() override;
    std::optional<vyra::IndexPath> tableViewWillSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;
    // With list and detail side by side the selection shows where a row leads: no disclosure indicators.
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    // Shows a page as the first page of the split view's detail side (the list's own stack without one).
    void showAsCategory(const std::shared_ptr<vyra::ViewController>& controller);
    // A plug-in page whose list file is broken is not shown: it gets the alert of a bundle that fails to load.
    void showController(const std::shared_ptr<vyra::ViewController>& controller, bool animated) override;
    using vyra::ListController::showController;

protected:
    // The reminders row of the host's lists.
    vyra::SpecifierPtr remindersSpecifier();
    // The wallet row's title says whether payment cards are offered in the phone's region: the cached answer
    // now, the fresh one when it arrives (on the main queue, while this list lives).
    void updateWalletTitle(const vyra::SpecifierList& rows);

    bool didFirstLoad() const { return m_didFirstLoad; }
    void setDidFirstLoad(bool value) { m_didFirstLoad = value; }

private:
    void presentBundleFailure(const vyra::SpecifierPtr& specifier, const vyra::Error& error);
    // Builds a plug-in list page's rows (as it would on appearing) and answers whether its list files were
    // sound; a broken page gets the bundle failure alert.
    bool pluginPageIsSound(const std::shared_ptr<vyra::ViewController>& controller);

    bool m_didFirstLoad = false;
    bool m_edgeToEdgeCells = false;
    vyra::EventCenter::TokenPtr m_becomeActiveToken;
};
