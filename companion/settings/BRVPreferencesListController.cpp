/*
 * Builds a settings list from a list file, the plug-in folder with the hard-coded rows, and the
 * additional rows, and opens the page behind a tapped row. specifiers() assembles and caches the
 * rows; a tap on a row that leads to a page goes through controllerForSpecifier, which makes the
 * page, and showAsCategory, which places it on the detail side or on the list's own stack. A
 * bundle that cannot be opened and a plug-in page with a broken list file both end in
 * presentBundleFailure. Callbacks from outside hold the list weakly and move to the main queue
 * before they touch its rows.
 */
#include "companion/settings/BRVPreferencesListController.h"

#include "companion/app/BRVFlags.h"
#include "companion/app/BRVPreferencesAppController.h"
#include "companion/settings/BRVPreferencesRootController.h"
#include "companion/settings/BRVSettingsListController.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FolderListing.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ListFile.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/SettingsBundleLoader.h"
#include "platform/ui/SplitViewController.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <set>
#include <vector>

using namespace vyra;

BRVPreferencesListController::BRVPreferencesListController()
{
    setBundleResourcePath(ResourceBundle::mainBundle()->bundlePath());
}

BRVPreferencesListController::~BRVPreferencesListController()
{
    // Null unless viewDidLoad subscribed, which it does only for a list that reloads on becoming
    // active.
    if (m_becomeActiveToken)
        m_becomeActiveToken->remove();
}

const MethodTable& BRVPreferencesListController::classMethodTable()
{
    // Built once, on the first call, and shared by all instances afterwards.
    static const MethodTable table = [] {
        MethodTable t("BRVPreferencesListController", &ListController::classMethodTable());
        t.add("launchBridgeSetup:", &BRVPreferencesListController::launchBridgeSetup);
        return t;
    }();
    return table;
}

void BRVPreferencesListController::viewDidLoad()
{
    ListController::viewDidLoad();
    // The token doubles as the mark of an existing subscription, so a repeated viewDidLoad does
    // not add a second observer.
    if (!reloadsWhenBecomingActive() || m_becomeActiveToken)
        return;
    // A strong capture could keep the list alive through its own observer, and the destructor that
    // removes the token would then not run.
    std::weak_ptr<BRVPreferencesListController> weakSelf
        = std::static_pointer_cast<BRVPreferencesListController>(shared_from_this());
    m_becomeActiveToken
        = EventCenter::defaultCenter().observe(kWillBecomeActiveNotification, [weakSelf](const Notification&) {
              // The pointer is locked only when the queued block runs, so a list destroyed in
              // between is skipped.
              TaskQueues::onMain([weakSelf] {
                  if (auto self = weakSelf.lock())
                      self->reloadSpecifiers();
              });
          });
}

namespace {

// A file name's extension and the name without it, split at the last dot (".bundle" is all extension).
std::pair<std::string, std::string> splitPathExtension(const std::string& name)
{
    // "a.b.bundle" gives "a.b" and "bundle"; "notes" has no dot and gives "notes" with an empty
    // extension.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return { name, {} };
    return { name.substr(0, dot), name.substr(dot + 1) };
}

bool isFixedRowBundle(const std::string& identifier)
{
    // The array holds C strings, but each is compared with a std::string, so the text is compared
    // and not the pointer. An empty identifier matches none of them.
    const auto& fixed = BRVPreferencesListController::kFixedRowBundleIdentifiers;
    return std::find(fixed.begin(), fixed.end(), identifier) != fixed.end();
}

}

// Turns each folder entry into at most one link row: entries are filtered by name and type, opened
// as bundles, checked against the fixed, excluded and already listed identifiers, and then titled.
// The rows come back in entry order; specifiers() sorts them by title.
SpecifierList BRVPreferencesListController::pluginSpecifiers()
{
    namespace fs = std::filesystem;
    // With an error code, a missing or unreadable folder becomes an empty list below instead of an
    // exception.
    std::error_code error;
    // The folder's links are resolved once; an entry that is a link itself is resolved on its own.
    fs::path folder = fs::canonical(ContainerPaths::resolve(ResourceBundle::kSettingsPlugInFolder), error);
    // The folder as its own listing gives it (kept while it is unchanged: the list is built often, and most
    // entries are bundle folders known already), sorted by name, so that of two entries with one identifier
    // (a link beside its bundle, a copy) the same one is kept. An unreadable folder lists nothing.
    auto entries = error ? std::vector<FolderListing::Entry>() : FolderListing::entries(folder);
    const std::string folderPrefix = folder.native() + "/";
    ListFile::Options options;
    // shared_from_this() needs a list that a shared_ptr already owns, so this method cannot be
    // called from a constructor.
    options.target = std::static_pointer_cast<BRVPreferencesListController>(shared_from_this());
    options.parent = specifier();
    if (options.parent)
        options.stringsTable = options.parent->stringsTable();
    // Titles are texts already (display names or their localized fallback).
    options.localize = nullptr;
    SpecifierList rows;
    std::set<std::string> listed;
    for (const auto& [entryName, type] : entries) {
        auto [bundleName, extension] = splitPathExtension(entryName);
        // "X.bundle.dSYM" splits into "X.bundle" and "dSYM" and is passed over as debug symbols.
        // An entry like ".bundle" has no name left that a row could give for its bundle.
        if (extension == "dSYM" || bundleName.empty())
            continue;
        // A link is resolved on its own; a file system that gives no type is asked.
        std::shared_ptr<ResourceBundle> bundle;
        // The folder path is canonical already, so a real directory below it needs no resolving of
        // its own. Other types, such as regular files, leave the bundle null and are logged and
        // skipped below.
        if (type == DT_DIR)
            bundle = ResourceBundle::bundleWithResolvedDirectory(folderPrefix + entryName);
        else if (type == DT_LNK || type == DT_UNKNOWN)
            bundle = ResourceBundle::bundleWithHostPath(folderPrefix + entryName);
        if (!bundle) {
            SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem,
                "Skipping plug-in folder entry %s: it is no bundle folder", entryName.c_str());
            continue;
        }
        // A bundle whose information cannot be read is still one bundle: it is listed by its entry's name and
        // fails when opened, like any bundle that cannot be loaded.
        if (auto& infoError = bundle->infoError())
            SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "Plug-in bundle %s has no readable %s: %s",
                entryName.c_str(), ResourceBundle::kInfoFileName, infoError->description().c_str());
        // May be empty; such a bundle still gets a row, but specifierForBundle cannot find it.
        std::string identifier = bundle->bundleIdentifier();
        if (isFixedRowBundle(identifier) || excludesPluginBundle(identifier))
            continue;
        // Only an identifier makes two entries one bundle; entries without one are never merged.
        if (!identifier.empty() && !listed.insert(identifier).second)
            continue;
        // The title is the bundle's display name, else the subclass's localized text for the
        // folder name, else the folder name itself: "X.bundle" without the first two is listed as
        // "X".
        std::string title = bundle->objectForInfoDictionaryKey(ResourceBundle::kDisplayNameKey).toString();
        if (title.empty())
            title = localizedPrefsStringForString(bundleName).value_or(bundleName);
        Dictionary row;
        row[SpecifierKey::kCell] = Value("Link");
        row[SpecifierKey::kLabel] = Value(title);
        row[SpecifierKey::kIdentifier] = Value(identifier);
        row[SpecifierKey::kHasIcon] = Value(true);
        row[SpecifierKey::kSearchApplicationsBundlePath] = Value(true);
        // The name goes in without its extension, so "X.bundle" is stored as "X".
        row[SpecifierKey::kBundle] = Value(bundleName);
        row[SpecifierKey::kIsController] = Value(true);
        // Lets a settings position that names the bundle find its row (specifierForBundle).
        row[SpecifierKey::kAppSettingsBundleIdentifier] = Value(identifier);
        // A description from which no specifier can be made adds nothing, so the list holds no
        // null rows.
        if (auto made = ListFile::specifierFromRowDescription(std::move(row), options))
            rows.push_back(std::move(made));
    }
    return rows;
}

// Answers null after a bundle failure, with the alert already presented; callers must accept a
// null page.
std::shared_ptr<ViewController> BRVPreferencesListController::controllerForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier || !SettingsBundleLoader::isBundleSpecifier(*specifier))
        return ListController::controllerForSpecifier(specifier);
    auto page = SettingsBundleLoader::principalControllerForSpecifier(*specifier);
    if (!page.ok()) {
        presentBundleFailure(specifier, page.error());
        return nullptr;
    }
    auto controller = page.value();
    // Bundle rows do not pass through the base method, so the page gets its root, parent and row
    // here. pluginPageIsSound later reads that row to recognise a plug-in page. A controller of
    // another kind is returned as it is.
    if (auto settings = std::dynamic_pointer_cast<SettingsController>(controller)) {
        // The navigation controller stands in when this list has no root controller of its own.
        settings->setRootController(rootController() ? rootController() : navigationController());
        settings->setParentController(std::static_pointer_cast<ViewController>(shared_from_this()));
        settings->setSpecifier(specifier);
    }
    return controller;
}

void BRVPreferencesListController::presentBundleFailure(const SpecifierPtr& specifier, const Error& error)
{
    // The path is an optional detail of the error; without it the log line ends after the
    // description, with no dangling dash.
    auto pathEntry = error.details.find(Error::kPathKey);
    std::string path = pathEntry != error.details.end() ? pathEntry->second.toString() : std::string();
    SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem,
        "Could not open the settings bundle \"%s\" of row \"%s\": %s%s%s",
        specifier->stringProperty(SpecifierKey::kBundle).c_str(), specifier->identifier().c_str(),
        error.description().c_str(), path.empty() ? "" : " - ", path.c_str());
    auto strings = ResourceBundle::mainBundle();
    std::string message = strings->localizedStringForKey("PLUGIN_LOAD_FAILED_MESSAGE", {}, "Localizable");
    // Only the first placeholder is replaced, by the row's title. A translation without one is
    // shown unchanged.
    if (size_t at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, specifier->name());
    auto alert = AlertController::create(strings->localizedStringForKey("PLUGIN_LOAD_FAILED_TITLE", {}, "Localizable"),
        message, AlertControllerStyle::Alert);
    alert->addAction(AlertAction::create(
        strings->localizedStringForKey("OK", {}, "Localizable"), AlertActionStyle::Cancel, [](AlertAction&) {}));
    presentViewController(alert, true);
}

SpecifierList BRVPreferencesListController::specifiers()
{
    // The folder scan and the subclass hooks run only while nothing is cached.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    setTitle(listTitle());
    SpecifierList rows;
    if (auto file = settingsFileName()) {
        auto fileRows = loadSpecifiersFromListFile(*file);
        rows.insert(rows.end(), fileRows.begin(), fileRows.end());
    }
    // When sensitive UI is suppressed, the plug-in rows, the hard-coded rows and the group above
    // them are all left out; the list file's rows and the additional rows stay.
    if (!BRVShouldSuppressSensitiveUI()) {
        SpecifierList sorted = pluginSpecifiers();
        auto hardcoded = hardcodedSpecifiers();
        sorted.insert(sorted.end(), hardcoded.begin(), hardcoded.end());
        // Both kinds are sorted as one list, so hard-coded rows stand among the plug-ins. The
        // empty group is added after sorting, which keeps it above them.
        Specifier::sortByTitle(sorted);
        rows.push_back(Specifier::emptyGroupSpecifier());
        rows.insert(rows.end(), sorted.begin(), sorted.end());
    }
    // Stored first: the additional rows may depend on the rows above them.
    setCachedSpecifiers(rows);
    auto additional = additionalSpecifiers();
    if (additional.empty())
        return rows;
    rows.insert(rows.end(), additional.begin(), additional.end());
    // Replaces the shorter list stored above; otherwise the next call would answer from the cache
    // without the additional rows.
    setCachedSpecifiers(rows);
    return rows;
}

SpecifierPtr BRVPreferencesListController::specifierForBundle(const std::string& bundleIdentifier)
{
    for (const auto& row : loadedSpecifiers()) {
        std::string identifier = row->stringProperty(SpecifierKey::kAppSettingsBundleIdentifier);
        // Rows without the property are passed over, or an empty argument would match the first of
        // them.
        if (identifier.empty())
            continue;
        // "a/b.c" is compared as "b.c", and an identifier without a slash is compared whole. The
        // argument is not split, so one that contains a slash matches no row.
        auto slash = identifier.find_last_of('/');
        std::string last = slash == std::string::npos ? identifier : identifier.substr(slash + 1);
        if (last == bundleIdentifier)
            return row;
    }
    return nullptr;
}

std::shared_ptr<ViewController> BRVPreferencesListController::categoryController() const
{
    auto app = BRVPreferencesAppController::shared();
    if (!app)
        return nullptr;
    auto panes = app->settingsPanes();
    return panes.empty() ? nullptr : panes.front();
}

// `forced` skips the check that a tap would have to pass, and `show` decides whether the page
// opens or the row is only marked. Without a General row or an index path for it, nothing happens.
void BRVPreferencesListController::selectGeneralCategoryForcedShowController(bool forced, bool show)
{
    auto index = indexOfGeneralController();
    if (!index)
        return;
    auto indexPath = indexPathForIndex(*index);
    if (!indexPath)
        return;
    auto tableView = table();
    if (!forced) {
        // An answer that redirects the selection to another row counts as a refusal, just as no
        // answer does.
        auto allowed = tableViewWillSelectRowAtIndexPath(*tableView, *indexPath);
        if (!allowed || *allowed != *indexPath)
            return;
    }
    tableView->selectRowAtIndexPath(*indexPath, false, TableViewScrollPosition::None);
    // Goes through the same handler as a tap, so the page is made and placed in the same way.
    if (show)
        tableViewDidSelectRowAtIndexPath(*tableView, *indexPath);
}

void BRVPreferencesListController::launchBridgeSetup()
{
    auto app = BRVPreferencesAppController::shared();
    if (!app)
        return;
    // The flow sets up a new watch: the one paired now is not its watch, and a reset of the flow must not
    // unpair it (the welcome screen's Start clears it the same way).
    app->setPairedPindle(nullptr);
    app->presentSetupFlowAnimated(true);
}

std::optional<IndexPath> BRVPreferencesListController::tableViewWillSelectRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    if (auto navigation = navigationController()) {
        // Refusing taps during a transition keeps a quick second tap from opening another page
        // before the first has settled.
        if (navigation->isInTransition())
            return std::nullopt;
        // A page that is presenting something, such as an alert, also blocks the selection beneath
        // it.
        if (auto top = navigation->topViewController(); top && top->presentedViewController())
            return std::nullopt;
    }
    return ListController::tableViewWillSelectRowAtIndexPath(tableView, indexPath);
}

// Controllers that are not list pages, and list pages whose row names no bundle, count as sound
// without being examined.
bool BRVPreferencesListController::pluginPageIsSound(const std::shared_ptr<ViewController>& controller)
{
    auto page = std::dynamic_pointer_cast<ListController>(controller);
    auto row = page ? page->specifier() : nullptr;
    if (!row || !SettingsBundleLoader::isBundleSpecifier(*row))
        return true;
    (void)page->loadedSpecifiers();
    // The error is read only after the rows were built just above, because building them is what
    // reads the list file.
    if (!page->listFileError())
        return true;
    presentBundleFailure(row, *page->listFileError());
    return false;
}

void BRVPreferencesListController::showController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!pluginPageIsSound(controller))
        return;
    ListController::showController(controller, animated);
}

void BRVPreferencesListController::showAsCategory(const std::shared_ptr<ViewController>& controller)
{
    // Null arrives here when a bundle could not be opened; its alert is already up.
    if (!controller)
        return;
    auto app = BRVPreferencesAppController::shared();
    auto split = app ? app->settingsSplitViewController() : nullptr;
    auto container = app ? app->settingsController() : nullptr;
    // With no split view, no detail container, or a collapsed split view, the page goes to the
    // list's own stack. showController makes the soundness check itself, so it is not repeated
    // here.
    if (!split || !container || split->isCollapsed()) {
        showController(controller, true);
        return;
    }
    // From here on showController is bypassed, so the check has to be made before the detail stack
    // is replaced.
    if (!pluginPageIsSound(controller))
        return;
    // The new page replaces the whole stack, so pages opened from the previously selected row do
    // not remain beneath it.
    container->setViewControllers({ controller }, false);
    // The container is brought in only when something else fills the detail side; otherwise
    // replacing its stack is enough.
    if (split->secondaryViewController() != container)
        split->showDetailViewController(container);
}

void BRVPreferencesListController::tableViewDidSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    // Rows that lead to no page, having neither a detail class nor a bundle, keep the base list's
    // handling.
    if (!row || (row->detailControllerClass().empty() && !SettingsBundleLoader::isBundleSpecifier(*row))) {
        ListController::tableViewDidSelectRowAtIndexPath(tableView, indexPath);
        return;
    }
    showAsCategory(controllerForSpecifier(row));
}

std::shared_ptr<TableViewCell> BRVPreferencesListController::tableViewCellForRowAtIndexPath(
    TableView& tableView, const IndexPath& indexPath)
{
    auto cell = ListController::tableViewCellForRowAtIndexPath(tableView, indexPath);
    auto split = splitViewController();
    // Cells that are not list cells keep their accessory, and a collapsed split view keeps all of
    // them.
    if (split && !split->isCollapsed() && std::dynamic_pointer_cast<ListTableCell>(cell))
        cell->setAccessoryType(TableViewCellAccessoryType::None);
    return cell;
}

SpecifierPtr BRVPreferencesListController::remindersSpecifier()
{
    // The page class is given by name and must match the name under which
    // BRVReminderListController is registered.
    auto reminders = Specifier::create(SettingsLocalizedString("REMINDERS"),
        std::static_pointer_cast<BRVPreferencesListController>(shared_from_this()), {}, {}, "BRVReminderListController",
        CellType::Link);
    reminders->setIdentifier("com.quelm.reminders");
    return reminders;
}

void BRVPreferencesListController::updateWalletTitle(const SpecifierList& rows)
{
    static constexpr const char* kWalletIdentifier = "com.quelm.Walbo";
    std::weak_ptr<BRVPreferencesListController> weakSelf
        = std::static_pointer_cast<BRVPreferencesListController>(shared_from_this());
    // The call answers twice: its return value is used at once for `rows`, and the callback later
    // corrects the title in the live list.
    bool walletSupported = BRVWalletSettingsSupported([weakSelf](bool supported) {
        TaskQueues::onMain([weakSelf, supported] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            // The row is looked up again by identifier, since the list may have been rebuilt or
            // may have lost the row by the time the answer arrives.
            if (auto wallet = self->specifierForID(kWalletIdentifier)) {
                wallet->setName(SettingsLocalizedString(
                    supported ? "VeskWalboBridgeSettings" : "VeskWalboBridgeSettings_NoTindra"));
                self->reloadSpecifier(wallet);
            }
        });
    });
    // A supported wallet keeps the title it came with; only the unsupported case changes it now.
    if (walletSupported)
        return;
    // Works on the rows passed in, not on the cache, so it can be used while the list is still
    // being built.
    for (const auto& row : rows) {
        if (row->identifier() == kWalletIdentifier) {
            row->setName(SettingsLocalizedString("VeskWalboBridgeSettings_NoTindra"));
            return;
        }
    }
}
