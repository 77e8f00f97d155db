/*
 * Builds and drives the root settings list of the companion app. specifiers() takes the base
 * class's rows and applies badge, icons, internal row, filtering and help footer in a fixed order
 * before caching the result. Appearing registers two cross-process observers, whose events reload
 * the list on the main queue, and the destructor cancels them. The class also turns the installed
 * watch apps into rows, opens the layout editor from a separately loaded bundle, and offers that
 * editor's icon reset to other pages.
 */
#include "companion/settings/BRVSettingsListController.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVNotificationAppController.h"
#include "companion/settings/BRVSettingsIcons.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/BundleLoader.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/CrossProcessNotify.h"
#include "platform/runtime/PairingLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/ListFile.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/watch/WatchAddOnInstaller.h"

using namespace vyra;

namespace {

constexpr const char* kGeneralIdentifier = "GENERAL_LINK";
constexpr const char* kNotOnPindleIdentifier = "NOT_ON_PINDLE_ID";
constexpr const char* kAppLayoutIdentifier = "APP_LAYOUT_ID";
constexpr const char* kPairingIdentifier = "PAIRING_ID";
constexpr const char* kInternalSettingsIdentifier = "INTERNAL_SETTINGS";
// Watch apps that have a pane of their own and so no add-on row.
constexpr const char* kStocksWatchApp = "com.quelm.stocks.watchapp";
constexpr const char* kWeatherWatchApp = "com.quelm.weather.watchapp";
constexpr size_t kKeptAddOnIcons = 25;
// The build waits this long for the installed add-on apps; a late answer comes with the next update event.
constexpr double kFennixAppsWaitSeconds = 5;

// The page shown for the layout row when the layout editor is not installed.
class BRVEmptyPane : public ListController {
public:
    // Needs no rows or actions of its own; the selection code gives it a title and shows it.
    std::string className() const override { return "BRVEmptyPane"; }
};

}

std::string SettingsLocalizedString(const std::string& key)
{
    return BRVLocalizedString(key, "Settings");
}

BRVSettingsListController::BRVSettingsListController() = default;

// A token of 0 means that the registration was never made or failed, so there is nothing to
// cancel. The callbacks hold the controller weakly and do not keep it from getting here.
BRVSettingsListController::~BRVSettingsListController()
{
    if (m_badgeToken > 0)
        CrossProcessNotify::cancel(m_badgeToken);
    if (m_applicationsToken > 0)
        CrossProcessNotify::cancel(m_applicationsToken);
}

const MethodTable& BRVSettingsListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("BRVSettingsListController", &BRVPreferencesListController::classMethodTable());
        // fennixApps() gives this string to its rows as their getter, so the two must stay the
        // same.
        t.add("fennixAppValue:", &BRVSettingsListController::fennixAppValue);
        return t;
    }();
    return table;
}

std::string BRVSettingsListController::listTitle() const
{
    return ResourceBundle::mainBundle()->localizedStringForKey("SETTINGS", {}, "Localizable");
}

std::optional<std::string> BRVSettingsListController::localizedPrefsStringForString(const std::string& string) const
{
    return SettingsLocalizedString(string);
}

SpecifierList BRVSettingsListController::hardcodedSpecifiers()
{
    return { remindersSpecifier() };
}

std::optional<size_t> BRVSettingsListController::indexOfGeneralController()
{
    return indexOfSpecifierID(kGeneralIdentifier);
}

// The order of the steps matters: the icon passes run before the sensitive rows are removed, and
// the footer is placed last so that it lands on a group that is still in the list.
SpecifierList BRVSettingsListController::specifiers()
{
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    SpecifierList rows = BRVPreferencesListController::specifiers();

    if (BRVPreferencesAppController::hasUpdateAvailable()) {
        for (const auto& row : rows) {
            if (row->identifier() == kGeneralIdentifier)
                row->setBadgeNumber(1);
        }
    }

    // Has to run before BRVSetUpAppIconSpecifiers() below, which skips rows that already carry an
    // app identifier for their icon.
    BRVSetUpSquareIconSpecifiers(rows);

    // Both conditions must hold: an internal install, and no request to hide sensitive UI.
    if (DeviceInfo::isInternalInstall() && !BRVShouldSuppressSensitiveUI()) {
        Dictionary description;
        description[SpecifierKey::kCell] = Value("Link");
        description[SpecifierKey::kLabel] = Value("Internal Settings");
        description[SpecifierKey::kBundle] = Value("BrevikSettings-Vesk");
        description[SpecifierKey::kIsController] = Value(true);
        description[SettingsBundleLoader::kSearchInternalBundlePathKey] = Value(true);
        description[SpecifierKey::kIdentifier] = Value(kInternalSettingsIdentifier);
        ListFile::Options options;
        options.target = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
        // Returns the key itself, so the label appears as written in the description and is not
        // looked up in a strings table.
        options.localize = [](const std::string& key, const std::string&) { return key; };
        // The separating group is added together with the row, so a description that yields no row
        // leaves no empty group behind.
        if (auto internal = ListFile::specifierFromRowDescription(description, options)) {
            internal->setIcon(MaskedSettingsIcon(
                Image::named("internal", ResourceBundle::mainBundle()->bundlePath(), Screen::mainScreen().scale())));
            rows.push_back(Specifier::emptyGroupSpecifier());
            rows.push_back(internal);
        }
    }

    updateWalletTitle(rows);

    setTitle(SettingsLocalizedString("MY_WATCH"));

    // True keeps the app identifiers that rows already have, including the image names set by the
    // square pass.
    BRVSetUpAppIconSpecifiers(rows, true);

    if (BRVShouldSuppressSensitiveUI()) {
        static const char* const sensitive[]
            = { kGeneralIdentifier, "HEALTH_SETTINGS_ID", "DO_NOT_DISTURB_ID", "PASSCODE_ID", "NOTIFICATIONS_ID" };
        // Removes the rows themselves but not the groups around them.
        std::erase_if(rows, [](const SpecifierPtr& row) {
            for (const char* identifier : sensitive) {
                if (row->identifier() == identifier)
                    return true;
            }
            return false;
        });
    }

    // The help link under the last group.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        // Walking backwards, the first group met is the last one in the list; the loop stops after
        // giving it the footer. A list without groups gets none.
        if (!(*it)->isGroup())
            continue;
        Specifier::HyperlinkFooter footer;
        footer.text = SettingsLocalizedString("LEARN_MORE_FOOTER");
        footer.location = 0;
        footer.length = footer.text.size();
        footer.url = BRVGuidedToursURL();
        (*it)->setHyperlinkFooter(footer);
        break;
    }

    // Cached only when complete, so the early return above hands out rows with badge, icons and
    // footer already in place.
    setCachedSpecifiers(rows);
    return rows;
}

void BRVSettingsListController::reloadSpecifiers()
{
    reloadSpecifierID(kNotOnPindleIdentifier);
    BRVPreferencesListController::reloadSpecifiers();
}

// Null when the General row is not in the list, which is the case while sensitive UI is
// suppressed.
std::shared_ptr<ViewController> BRVSettingsListController::generalViewController()
{
    auto general = specifierForID(kGeneralIdentifier);
    if (!general)
        return nullptr;
    return controllerForSpecifier(general);
}

void BRVSettingsListController::viewWillAppear(bool animated)
{
    observeWatchEvents();
    // Undoes the back button that selecting the pairing row installs, so that it does not carry
    // over to the next page opened from here.
    navigationItem()->setBackBarButtonItem(nullptr);
    reloadSpecifiers();
    BRVPreferencesListController::viewWillAppear(animated);
}

void BRVSettingsListController::observeWatchEvents()
{
    std::weak_ptr<BRVSettingsListController> weakSelf
        = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
    // The zero check keeps repeated appearances from registering twice. A failed registration
    // leaves the token at 0 and is tried again the next time the page appears.
    if (m_applicationsToken == 0) {
        auto token = CrossProcessNotify::registerDispatch(
            WatchAddOnInstaller::kApplicationsUpdatedNotification, TaskQueues::main(), [weakSelf](int) {
                if (auto self = weakSelf.lock())
                    self->reloadSpecifiers();
            });
        if (token.ok())
            m_applicationsToken = token.value();
    }
    if (m_badgeToken == 0) {
        std::weak_ptr<BRVSettingsListController> weakSelf
            = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
        // The General badge is worked out in specifiers(), so a change in the update state has to
        // reload the list to become visible.
        auto token = CrossProcessNotify::registerDispatch(
            kBRVSoftwareUpdateBadgeNotification, TaskQueues::main(), [weakSelf](int) {
                if (auto self = weakSelf.lock())
                    self->reloadSpecifiers();
            });
        if (token.ok())
            m_badgeToken = token.value();
    }
}

void BRVSettingsListController::viewDidAppear(bool animated)
{
    BRVPreferencesListController::viewDidAppear(animated);
    auto split = splitViewController();
    // With both columns visible, General is selected once so that the detail side has content. A
    // collapsed split view leaves the flag unset, so the selection can still happen on a later
    // appearance.
    if (split && !split->isCollapsed() && !didFirstLoad()) {
        selectGeneralCategoryForcedShowController(false, false);
        setDidFirstLoad(true);
    }
}

// Names the same row that tableViewDidSelectRowAtIndexPath() opens itself through showAsCategory()
// instead of passing it to the base class.
bool BRVSettingsListController::shouldDeferPushForSpecifierID(const std::string& identifier)
{
    return identifier == kAppLayoutIdentifier;
}

// The layout row is handled completely here and returns early. Other rows go on to the base class,
// the pairing row with its own back button first.
void BRVSettingsListController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    if (row && row->identifier() == kAppLayoutIdentifier) {
        std::shared_ptr<ViewController> page;
        auto bundle = ResourceBundle::bundleWithPath(kLayoutBundlePath);
        if (bundle) {
            PAIRING_LOG_WARNING("########### Found Layout Bundle!");
            auto loaded = SettingsBundleLoader::principalControllerForBundle(*bundle);
            if (!loaded.ok())
                PAIRING_LOG_WARNING("%s", loaded.error().description().c_str());
            auto instance = loaded.ok() ? loaded.value() : nullptr;
            // A bundle may supply a navigation controller; its first page is shown in that case,
            // not the controller around it. An empty navigation controller, or a different kind of
            // controller, is used as it is.
            if (auto navigation = std::dynamic_pointer_cast<NavigationController>(instance);
                navigation && !navigation->viewControllers().empty())
                page = navigation->viewControllers().front();
            else
                page = instance;
        }
        // Reached both when the bundle is absent and when its controller could not be loaded. The
        // "not found" line is logged just for the first case, as a load failure has already logged
        // its own error.
        if (!page) {
            if (!bundle)
                PAIRING_LOG_WARNING("########### Did Not Find Layout Bundle!");
            auto empty = std::make_shared<BRVEmptyPane>();
            empty->setTitle(ResourceBundle::mainBundle()->localizedStringForKey("MY_PINDLE", {}, "Localizable"));
            page = empty;
        }
        showAsCategory(page);
        return;
    }
    if (row && row->identifier() == kPairingIdentifier)
        navigationItem()->setBackBarButtonItem(std::make_shared<BarButtonItem>(
            ResourceBundle::mainBundle()->localizedStringForKey("BACK", {}, "Localizable"), BarButtonItemStyle::Plain));
    BRVPreferencesListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
}

// Asks the installer for the installed watch apps and turns them into sorted rows under an
// untitled group. It blocks the calling thread for up to kFennixAppsWaitSeconds, so the answer
// must not need that thread to be delivered.
SpecifierList BRVSettingsListController::fennixApps()
{
    struct Fetch {
        Semaphore answered;
        Dictionary applications;
    };
    // Shared with the callback, so an answer that arrives after the timeout still writes to live
    // memory, although nobody reads it any more.
    auto fetch = std::make_shared<Fetch>();
    WatchAddOnInstaller::sharedDeviceConnection()->fetchInstalledApplications(
        [fetch](Dictionary applications, std::optional<Error> error) {
            // An error is logged but still signals below, so the wait ends at once instead of
            // running to the timeout.
            if (error)
                PAIRING_LOG_WARNING("Installed watch apps unavailable: %s", error->description().c_str());
            fetch->applications = std::move(applications);
            fetch->answered.signal();
        });
    // The semaphore orders the installer thread's write before this read.
    if (!fetch->answered.wait(kFennixAppsWaitSeconds)) {
        PAIRING_LOG_WARNING("No answer from the watch app installer; the add-on apps are left out");
        return {};
    }
    Dictionary applications = fetch->applications;

    auto self = std::static_pointer_cast<BRVSettingsListController>(shared_from_this());
    SpecifierList rows;
    for (const auto& [appKey, info] : applications) {
        // These two are known by their watch app identifiers, which are the keys of the
        // dictionary.
        if (appKey == kStocksWatchApp || appKey == kWeatherWatchApp)
            continue;
        std::string container = info[WatchAddOnInstaller::kContainerAppBundleIDKey].toString();
        std::string name = info[WatchAddOnInstaller::kAppNameKey].toString();
        auto row
            = Specifier::create(name, self, {}, "fennixAppValue:", "BRVFennixAppListController", CellType::LinkList);
        row->setProperty(SpecifierKey::kListFile, "Root");
        // The row is identified by the containing app, whereas its icon is looked up by the watch
        // app key. The two identifiers are not interchangeable.
        row->setIdentifier(container);
        row->setProperty(SpecifierKey::kAppSettingsBundleIdentifier, container);
        row->setProperty(SpecifierKey::kLazyIconAppIdentifier, appKey);
        row->setProperty(kBRVFennixAppBundleIDKey, appKey);
        row->setProperty(SpecifierKey::kLazyIconLoading, true);
        row->setProperty(kBRVFennixAppWatchBundleIDKey, info[WatchAddOnInstaller::kWatchAppBundleIDKey]);
        row->setProperty(kBRVFennixInstallationState, info[WatchAddOnInstaller::kInstallStateKey]);
        auto section = std::make_shared<AlertSectionInfo>();
        section->sectionID = info[WatchAddOnInstaller::kWatchAppBundleIDKey].toString();
        row->setObjectProperty(kBRVNotificationAppYVSectionInfo, section);
        row->setCellClass("BRVLinkCell");
        rows.push_back(row);
    }
    // Returned without the group header, so that no empty section appears when there are no add-on
    // apps.
    if (rows.empty())
        return rows;
    // Sorting comes first so that the icons kept loaded belong to the topmost rows. With 30 apps,
    // indexes 0 to 24 are marked and the last five are not.
    Specifier::sortByTitle(rows);
    for (size_t i = 0; i < rows.size() && i < kKeptAddOnIcons; ++i)
        rows[i]->setProperty(SpecifierKey::kLazyIconKeepLoaded, true);
    // Inserted after sorting and marking, so the group is neither moved by the sort nor counted
    // among the 25.
    rows.insert(rows.begin(), Specifier::emptyGroupSpecifier());
    return rows;
}

Value BRVSettingsListController::fennixAppValue(Specifier& specifier)
{
    return specifier.value();
}

OperationQueuePtr BRVSettingsListController::sharedTopLevelIconsLazyLoadingQueue()
{
    return BRVSharedTopLevelIconsLazyLoadingQueue();
}

// Loads the layout editor's bundle and calls its reset by name, so this code needs no compile-time
// knowledge of the editor's class. It is static and needs no settings list on screen;
// BRVResetController calls it.
bool BRVSettingsListController::resetLayoutIconPositions()
{
    auto bundle = ResourceBundle::bundleWithPath(kLayoutBundlePath);
    if (!bundle)
        return false;
    auto instance = BundleLoader::createPrincipalObject(*bundle);
    if (!instance.ok()) {
        PAIRING_LOG_WARNING("%s", instance.error().description().c_str());
        return false;
    }
    // The editor offers the reset as a named method of its principal class.
    auto target = std::dynamic_pointer_cast<MethodTarget>(instance.value());
    // The principal object may not be a MethodTarget or may lack the method; both end as a null
    // pointer and return false.
    const MethodTable::Method* reset = target ? target->methodTable().lookup("resetIconPositions") : nullptr;
    // The kind is checked because the call below passes arguments for an action; an entry of a
    // different kind under the same name is refused.
    if (!reset || reset->kind != MethodTable::Kind::Action)
        return false;
    // No row triggered this call, so an empty specifier and a null value fill the arguments. True
    // means that the method was called, not that it reported success.
    Specifier none;
    reset->call(*target, Value(), none);
    return true;
}
