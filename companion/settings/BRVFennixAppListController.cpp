/*
 * Runs the page of one add-on watch app, whose switch starts an install or removal that finishes
 * later. The setter records the wanted value and a "changing" flag as properties on the page's
 * specifier, and while that flag is set the switch and the glance row follow the wanted value
 * instead of the install state. An installer report for this app, or the failure path, ends the
 * change through resetAfterFennixResponseWithState, which stores the new state and redraws the
 * rows. setUp() creates the glance store and the installer observer, so it has to run before
 * either is used.
 */
#include "companion/settings/BRVFennixAppListController.h"

#include "companion/settings/BRVNotificationAppController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPaneController.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

VYRA_REGISTER_CLASS(BRVFennixAppListController);

namespace {

// An install in progress already counts as shown. Removing and not installed both count as not
// shown.
bool showsForState(int64_t state)
{
    return state == WatchAddOnInstaller::kInstalling || state == WatchAddOnInstaller::kInstalled;
}

}

// Puts the localized device wording in place of the first "%@", whose length is the 2 passed to
// replace. A string without the placeholder is returned unchanged.
std::string BRVFennixShowsOnWatchTitle(const ListController& page)
{
    std::string title = page.localizedString("SHOWS_ON_PINDLE_%@", "Localizable");
    if (size_t at = title.find("%@"); at != std::string::npos)
        title.replace(at, 2, page.localizedString("HORVIK_ALL_STRING", "Localizable"));
    return title;
}

// Called by both the app's page and its notification pane, so the two store choices in the same
// way. The domain is synchronized only if the set succeeded, so the logged error belongs to the
// first step that failed. The notification goes out last, so that listeners reading the domain
// come after the write.
void BRVWriteFennixAppChoice(const std::string& identifier, bool shows)
{
    auto domain = PrefsDomainStore::forDomain(kBRVFennixAppsDomain);
    Status written = domain->setBoolForKey(shows, identifier);
    if (written.ok())
        written = domain->synchronize();
    if (!written.ok())
        PAIRING_LOG_WARNING(
            "Could not store the choice for %s: %s", identifier.c_str(), written.error().description().c_str());
    (void)CrossProcessNotify::post(CompanionPaneController::kAddOnAppsChangedNotification);
}

// Undoes setUp(). Either part may be absent if the page was destroyed before it was set up, and a
// token of 0 means no observer was registered.
BRVFennixAppListController::~BRVFennixAppListController()
{
    if (m_manager)
        m_manager->setListDelegate({});
    if (m_observerToken > 0)
        WatchAddOnInstaller::sharedDeviceConnection()->removeObserver(m_observerToken);
}

// These selector names must match the strings given to the switch row in specifiers().
const MethodTable& BRVFennixAppListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVFennixAppListController", &AppSettingsListController::classMethodTable());
        t.add("fennixAppShows:", &BRVFennixAppListController::fennixAppShows);
        t.add("setFennixAppShows:specifier:", &BRVFennixAppListController::setFennixAppShowsSpecifier);
        return t;
    }();
    return table;
}

// Only the two states in transition have a footer. For every other state the empty key tells the
// caller to skip the string lookup.
std::string BRVFennixAppListController::installStateFooterKey(int64_t state)
{
    if (state == WatchAddOnInstaller::kInstalling)
        return "PINDLE_APP_INSTALLING";
    if (state == WatchAddOnInstaller::kRemoving)
        return "PINDLE_APP_UNINSTALLING";
    return {};
}

// Safe to repeat: the store doubles as the "already done" mark, so the observer is registered
// once. It relies on shared_from_this(), so it cannot run from a constructor and is called from
// each entry point that may come first.
void BRVFennixAppListController::setUp()
{
    if (m_manager)
        return;
    auto self = std::static_pointer_cast<BRVFennixAppListController>(shared_from_this());
    m_manager = GlanceSettingsStore::create();
    m_manager->setListDelegate(std::static_pointer_cast<GlanceSettingsListDelegate>(self));
    std::weak_ptr<BRVFennixAppListController> weakSelf = self;
    m_observerToken
        = WatchAddOnInstaller::sharedDeviceConnection()->addObserver([weakSelf](const std::string& key, int64_t state) {
              // Reports may arrive on any thread, while the rows are touched on the main queue.
              // The weak pointer is checked again there because the page may have closed in
              // between, and it keeps the observer from holding the page alive.
              TaskQueues::main()->async([weakSelf, key, state] {
                  if (auto self = weakSelf.lock())
                      self->updateInstallStateForApplication(key, state);
              });
          });
}

void BRVFennixAppListController::viewDidLoad()
{
    setUp();
    AppSettingsListController::viewDidLoad();
}

// Usually setUp() has nothing left to do here, but it guarantees the store exists for the reload,
// which runs on each appearance.
void BRVFennixAppListController::viewWillAppear(bool animated)
{
    AppSettingsListController::viewWillAppear(animated);
    setUp();
    m_manager->reloadSettings();
}

// The app's settings are read from the domain that carries the row's identifier. It is empty when
// the page has no row.
std::string BRVFennixAppListController::appSettingsDomain() const
{
    auto row = specifier();
    return row ? row->identifier() : std::string();
}

int64_t BRVFennixAppListController::installState() const
{
    auto row = specifier();
    return row ? row->property(kBRVFennixInstallationState).toInteger() : 0;
}

// Assembles the page from the bottom up by inserting at the front. With both switches present the
// result is the show group at 0, the show switch at 1, the glance group at 2, the glance switch at
// 3, and the app's own rows from 4 on.
SpecifierList BRVFennixAppListController::specifiers()
{
    setUp();
    auto row = specifier();
    if (!row)
        return {};
    m_glanceSpecifier = m_manager->glanceSpecifierForApplication(row->identifier());
    // The bundle path is put on the row before the base class builds the app's own rows. An app
    // without a record or location leaves the property as it was.
    if (auto record = InstalledAppDirectory::applicationRecordForBundleIdentifier(row->identifier());
        record && !record->bundleLocation.empty())
        row->setProperty(
            kAppSettingsBundleKey, ContainerPaths::resolve(record->bundleLocation + "/Settings-Watch.bundle").string());
    clearCachedSpecifiers();
    SpecifierList rows = AppSettingsListController::specifiers();
    if (m_glanceSpecifier) {
        // Starts disabled and stays so until the refresh at the end of this method has looked at
        // the install state.
        m_glanceSpecifier->setEnabled(false);
        rows.insert(rows.begin(), Specifier::groupSpecifierWithIdentifier(kGlanceGroupID));
        rows.insert(rows.begin() + 1, m_glanceSpecifier);
    }
    if (installState() != WatchAddOnInstaller::kNothingToShow) {
        auto group = Specifier::groupSpecifierWithIdentifier(kShowGroupID);
        std::string footer = installStateFooterKey(installState());
        group->setFooterText(footer.empty() ? std::string() : localizedString(footer, "Localizable"));
        auto shows = Specifier::create(BRVFennixShowsOnWatchTitle(*this),
            std::static_pointer_cast<BRVFennixAppListController>(shared_from_this()),
            "setFennixAppShows:specifier:", "fennixAppShows:", {}, CellType::Switch);
        shows->setIdentifier(kShowRowID);
        rows.insert(rows.begin(), group);
        rows.insert(rows.begin() + 1, shows);
    }
    setCachedSpecifiers(rows);
    // Runs after the rows are cached and passes false, because these rows are only now being
    // handed out and need no reload.
    if (m_glanceSpecifier)
        refreshGlanceSpecifierEnableStateAndReloadSpecifier(false);
    return rows;
}

// During a change the switch shows what the user asked for. After turning it on for an app that is
// not installed, it reads on although the stored state still says otherwise.
Value BRVFennixAppListController::fennixAppShows(Specifier&)
{
    auto row = specifier();
    if (row && row->property(kBRVFennixStateChanging).toBool())
        return Value(row->property(kBRVFennixCurrentState).toBool());
    return Value(showsForState(installState()));
}

// Sends the request and puts the page into its changing state. The page leaves that state in
// resetAfterFennixResponseWithState, not here.
void BRVFennixAppListController::setFennixAppShowsSpecifier(const Value& value, Specifier&)
{
    auto row = specifier();
    if (!row)
        return;
    bool shows = value.toBool();
    BRVWriteFennixAppChoice(row->identifier(), shows);
    row->setProperty(kBRVFennixCurrentState, shows);

    // The installer is given the section's identifier when a section record is attached to the
    // row, and otherwise the watch bundle identifier stored on it.
    auto record = row->objectProperty<AlertSectionInfo>(kBRVNotificationAppYVSectionInfo);
    std::string watchApp = record ? record->sectionID : row->stringProperty(kBRVFennixAppWatchBundleIDKey);
    std::weak_ptr<BRVFennixAppListController> weakSelf
        = std::static_pointer_cast<BRVFennixAppListController>(shared_from_this());
    // A refused request must not leave the page waiting for a report that never comes.
    auto completion = [weakSelf](std::optional<int64_t>, std::optional<Error> error) {
        // Success needs no work here, since the installer's observer report carries the new state
        // and ends the change.
        if (!error)
            return;
        TaskQueues::main()->async([weakSelf, error] {
            if (auto self = weakSelf.lock())
                self->requestFailed(*error);
        });
    };
    auto installer = WatchAddOnInstaller::sharedDeviceConnection();
    if (shows)
        installer->installApplication(watchApp, completion);
    else
        installer->removeApplication(watchApp, completion);
    // Answers and reports are handled in blocks queued on the main queue. When this method runs
    // there too, even an immediate answer cannot clear the flag before it is set.
    row->setProperty(kBRVFennixStateChanging, true);

    if (auto group = specifierForID(kShowGroupID)) {
        group->setFooterText(
            localizedString(shows ? "PINDLE_APP_INSTALLING" : "PINDLE_APP_UNINSTALLING", "Localizable"));
        reloadSpecifier(group, true);
    }
    reloadSpecifierID(kShowRowID, true);
    refreshGlanceSpecifierEnableStateAndReloadSpecifier(true);
}

// Keeps the glance switch in step with the app. During a change the wanted value is mapped to a
// state: on becomes kInstalling, which enables the row, and off becomes kNotInstalled, which
// disables it.
void BRVFennixAppListController::refreshGlanceSpecifierEnableStateAndReloadSpecifier(bool reload)
{
    auto row = specifier();
    if (!m_glanceSpecifier || !row)
        return;
    int64_t state = row->property(kBRVFennixStateChanging).toBool()
        ? (row->property(kBRVFennixCurrentState).toBool() ? WatchAddOnInstaller::kInstalling
                                                          : WatchAddOnInstaller::kNotInstalled)
        : installState();
    bool enabled = showsForState(state);
    m_glanceSpecifier->setEnabled(enabled);
    // An app that is not shown cannot keep its glance, so the glance is stopped in the store and
    // the switch is set to off as well.
    if (!enabled) {
        m_manager->stopShowingGlanceForSpecifier(m_glanceSpecifier);
        m_glanceSpecifier->setValue(false);
    }
    if (reload)
        reloadSpecifier(m_glanceSpecifier, true);
}

// The observer hears about all apps, so reports whose key differs from this row's bundle
// identifier are dropped.
void BRVFennixAppListController::updateInstallStateForApplication(const std::string& appKey, int64_t installState)
{
    PAIRING_LOG_WARNING(
        "########### updateInstallStateForApplication:(%s) installState:(%d)", appKey.c_str(), int(installState));
    auto row = specifier();
    if (!row || appKey != row->stringProperty(kBRVFennixAppBundleIDKey))
        return;
    resetAfterFennixResponseWithState(installState);
}

void BRVFennixAppListController::resetAfterFennixResponseWithState(int64_t state)
{
    std::weak_ptr<BRVFennixAppListController> weakSelf
        = std::static_pointer_cast<BRVFennixAppListController>(shared_from_this());
    // The row is looked up inside the block, because the page may have gone by the time it runs.
    TaskQueues::main()->async([weakSelf, state] {
        auto self = weakSelf.lock();
        auto row = self ? self->specifier() : nullptr;
        if (!row)
            return;
        // The state and the flag are both updated before any reload, because the switch getter and
        // the glance refresh read them to decide what to show.
        row->setProperty(kBRVFennixInstallationState, state);
        row->setProperty(kBRVFennixStateChanging, false);
        self->reloadSpecifierID(kShowRowID, true);
        if (auto group = self->specifierForID(kShowGroupID)) {
            group->setFooterText({});
            self->reloadSpecifier(group, true);
        }
        self->refreshGlanceSpecifierEnableStateAndReloadSpecifier(true);
        self->m_manager->reloadSettings();
    });
}

// Asks the installer what it now holds for the app instead of assuming the old state still
// applies, then ends the change with the answer.
void BRVFennixAppListController::requestFailed(const Error& error)
{
    auto row = specifier();
    if (!row)
        return;
    std::string appKey = row->stringProperty(kBRVFennixAppBundleIDKey);
    PAIRING_LOG_WARNING("########### Install change of %s failed: %s", appKey.c_str(), error.description().c_str());
    std::weak_ptr<BRVFennixAppListController> weakSelf
        = std::static_pointer_cast<BRVFennixAppListController>(shared_from_this());
    // Read before the fetch, since the reply may come on another thread. This value is used if the
    // fetch fails, the app is not listed, or its entry has no usable state, so the changing flag
    // is cleared in each case.
    int64_t recorded = installState();
    WatchAddOnInstaller::sharedDeviceConnection()->fetchInstalledApplications(
        [weakSelf, appKey, recorded](Dictionary applications, std::optional<Error> fetchError) {
            int64_t state = recorded;
            if (!fetchError && applications.contains(appKey))
                state = applications[appKey][WatchAddOnInstaller::kInstallStateKey].toInteger(recorded);
            TaskQueues::main()->async([weakSelf, state] {
                if (auto self = weakSelf.lock())
                    self->resetAfterFennixResponseWithState(state);
            });
        });
}
