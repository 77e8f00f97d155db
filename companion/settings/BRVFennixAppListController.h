#pragma once

#include "platform/ui/AppSettingsListController.h"
#include "platform/ui/GlanceSettingsStore.h"

// Row properties of the add-on app rows and pages.
inline constexpr const char* kBRVFennixCurrentState = "BRVFennixCurrentState";
inline constexpr const char* kBRVFennixStateChanging = "BRVFennixStateChanging";
// The phone domain of the user's show-on-watch choices.
inline constexpr const char* kBRVFennixAppsDomain = "com.quelm.fennix-apps";

// The title of the show-on-watch switch, in the page's strings.
std::string BRVFennixShowsOnWatchTitle(const vyra::ListController& page);
// Stores the user's show-on-watch choice for an app identifier in the domain and announces it.
void BRVWriteFennixAppChoice(const std::string& identifier, bool shows);

// The page of one add-on watch app: the show-on-watch switch that installs or removes it on the watch, its
// glance switch, and the app's own watch settings from the "Settings-Watch.bundle" of its container app.
class BRVFennixAppListController : public vyra::AppSettingsListController, public vyra::GlanceSettingsListDelegate {
public:
    static constexpr const char* kShowGroupID = "SHOW_ON_PINDLE_GROUP_ID";
    static constexpr const char* kShowRowID = "SHOWS_ON_PINDLE";
    static constexpr const char* kGlanceGroupID = "SHOW_GLANCE_GROUP_ID";

    ~BRVFennixAppListController() override;
    std::string className() const override { return "BRVFennixAppListController"; }
    static const vyra::MethodTable& classMethodTable();
    const vyra::MethodTable& methodTable() const override { return classMethodTable(); }

    // Rebuilt on every request.
    vyra::SpecifierList specifiers() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    vyra::Value fennixAppShows(vyra::Specifier&);
    void setFennixAppShowsSpecifier(const vyra::Value& value, vyra::Specifier&);
    void refreshGlanceSpecifierEnableStateAndReloadSpecifier(bool reload);
    // The installer's report of an app's new install state (any thread).
    void updateInstallStateForApplication(const std::string& appKey, int64_t installState);

    std::shared_ptr<vyra::GlanceSettingsStore> manager() const { return m_manager; }
    vyra::SpecifierPtr glanceSpecifier() const { return m_glanceSpecifier; }

    // The footer of the show-on-watch group for an install state (empty for none).
    static std::string installStateFooterKey(int64_t state);

protected:
    std::string appSettingsDomain() const override;

private:
    void setUp();
    int64_t installState() const;
    // Applies the install state the installer now reports, on the main queue.
    void resetAfterFennixResponseWithState(int64_t state);
    // A request the installer refused: the change ends and the page shows the app's current state.
    void requestFailed(const vyra::Error& error);

    std::shared_ptr<vyra::GlanceSettingsStore> m_manager;
    vyra::SpecifierPtr m_glanceSpecifier;
    int m_observerToken = 0;
};
