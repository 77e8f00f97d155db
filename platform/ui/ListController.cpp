/*
 * Runs the life of a settings page: it builds and caches the rows, makes the table, opens the
 * pages behind rows, and handles list files, confirmations and the navigation bar spinner. Rows
 * come from specifiers() through loadedSpecifiers(), which stores them until they are cleared; the
 * table then asks this object for them as its data source and delegate. Scroll wishes are kept in
 * members until there is a table to apply them to. The page must be owned by a shared_ptr before
 * its view loads or a row opens, since those steps call shared_from_this().
 */
#include "platform/ui/ListController.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ChoiceListController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ConfirmationPresenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace vyra {

ListController::ListController() = default;
ListController::~ListController() = default;

const MethodTable& ListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ListController");
        // A pointer to a virtual member dispatches on the object it is called for, so a subclass
        // override of either method is reached through the same entry.
        t.add("readPreferenceValue:", &ListController::readPreferenceValue);
        t.add("setPreferenceValue:specifier:", &ListController::setPreferenceValueSpecifier);
        return t;
    }();
    return table;
}

SpecifierList ListController::specifiers()
{
    // With nothing cached this is an empty list, which loadedSpecifiers() then stores as the
    // page's rows; a page without an override is therefore empty until rows are set.
    return m_specifiers;
}

const SpecifierList& ListController::loadedSpecifiers()
{
    // The m_building test stops recursion: an override of specifiers() that looks up a row while
    // building gets the rows stored so far instead of starting another build.
    if (m_specifiersLoaded || m_building)
        return m_specifiers;
    // specifiers() of a subclass usually stores its rows itself; store what it answers either way.
    m_building = true;
    // The returned list wins over anything stored during the build: an override that caches three
    // rows but returns none leaves the page empty.
    SpecifierList built = specifiers();
    m_building = false;
    m_specifiers = std::move(built);
    m_specifiersLoaded = true;
    // A lookup during the build may have computed sections from a partial list.
    invalidateSections();
    return m_specifiers;
}

void ListController::setCachedSpecifiers(SpecifierList specifiers)
{
    m_specifiers = std::move(specifiers);
    m_specifiersLoaded = true;
    invalidateSections();
}

void ListController::setSpecifiers(SpecifierList specifiers)
{
    setCachedSpecifiers(std::move(specifiers));
    reloadTableIfLoaded();
}

double ListController::verticalContentOffset()
{
    // Before the table exists the pending offset is the answer, so a position restored to a page
    // not yet shown can be read back unchanged.
    if (!m_table)
        return m_desiredVerticalOffset.value_or(0);
    return m_table->contentOffset().y;
}

void ListController::setDesiredVerticalContentOffset(double offset)
{
    m_desiredVerticalOffset = offset;
    // Without a table the offset waits for viewWillAppear(). With one it is applied now, along
    // with any pending scroll target, which runs second and so decides the final position.
    if (m_table)
        applyDesiredScrollPosition();
}

void ListController::setDesiredScrollTargetSpecifierID(const std::string& identifier)
{
    // Only recorded, even when the table exists; the next applyDesiredScrollPosition() uses it.
    m_desiredScrollTarget = identifier;
}

void ListController::scrollToSpecifierID(const std::string& identifier)
{
    auto row = specifierForID(identifier);
    // A group row is found by its identifier but has no index path, so naming a group scrolls
    // nowhere.
    auto indexPath = row ? indexPathForSpecifier(row) : std::nullopt;
    if (!indexPath)
        return;
    table()->scrollToRowAtIndexPath(*indexPath, TableViewScrollPosition::Top, false);
}

void ListController::applyDesiredScrollPosition()
{
    if (!m_table)
        return;
    if (m_desiredVerticalOffset) {
        m_table->setContentOffset(Point { m_table->contentOffset().x, *m_desiredVerticalOffset });
        m_desiredVerticalOffset.reset();
    }
    if (!m_desiredScrollTarget.empty()) {
        // Taken out and cleared before scrolling, so the target is used once, even if its row
        // turns out to be unknown.
        std::string target = std::move(m_desiredScrollTarget);
        m_desiredScrollTarget.clear();
        scrollToSpecifierID(target);
    }
}

Value ListController::valueForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return {};
    return specifier->performGetter();
}

void ListController::setValueForSpecifier(const Value& value, const SpecifierPtr& specifier)
{
    if (!specifier)
        return;
    specifier->performSetter(value);
}

void ListController::setSpecifier(const SpecifierPtr& specifier)
{
    m_specifier = specifier;
    // The row's name is only a fallback: a title set earlier stays, and a list file with a title
    // replaces it later.
    if (specifier && title().empty())
        setTitle(specifier->name());
}

void ListController::showController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    showControllerAbove(*this, controller, animated);
}

void ListController::handleURL(const Dictionary& url)
{
    // "path" names rows below this page, "/"-separated: open the first and hand it the rest.
    Value description(url);
    std::string path = description["path"].toString();
    if (path.empty())
        return;
    // For "General/About#40", first is "General" and the next page receives "About#40", which it
    // trims to "About" before its own lookup. Without a slash, find() gives npos and substr()
    // takes the whole path. A leading slash makes first empty, which matches no row, so nothing
    // opens.
    size_t slash = path.find('/');
    std::string first = path.substr(0, slash);
    // Offsets follow a '#'; they only position the page.
    if (size_t hash = first.find('#'); hash != std::string::npos)
        first.resize(hash);
    auto row = specifierForID(first);
    if (!row)
        return;
    auto controller = controllerForSpecifier(row);
    if (!controller)
        return;
    showController(controller, description["animate"].toBool(true));
    if (slash == std::string::npos)
        return;
    if (auto settings = std::dynamic_pointer_cast<SettingsController>(controller)) {
        // Copied whole so that other entries, such as "animate", reach the deeper pages too; only
        // the path is shortened.
        Dictionary rest = url;
        rest["path"] = path.substr(slash + 1);
        settings->handleURL(rest);
    }
}

Value ListController::readPreferenceValue(Specifier& specifier)
{
    // The qualified call runs the base class body; an unqualified one would dispatch back to this
    // override.
    return SettingsController::readPreferenceValue(specifier);
}

void ListController::setPreferenceValueSpecifier(const Value& value, Specifier& specifier)
{
    SettingsController::setPreferenceValueSpecifier(value, specifier);
}

std::shared_ptr<ViewController> ListController::controllerForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return nullptr;
    std::shared_ptr<ViewController> controller;
    std::string detail = specifier->detailControllerClass();
    // A link list row without a detail class gets the standard choice page, and a named class is
    // made by the registry. A row with neither falls through to the null return below and opens
    // nothing.
    if (detail.empty() && specifier->cellType() == CellType::LinkList)
        controller = std::make_shared<ChoiceListController>();
    else if (!detail.empty()) {
        auto object = ClassRegistry::shared().create(detail);
        controller = std::dynamic_pointer_cast<ViewController>(object);
        // Also reached when the registry did make an object but it is not a ViewController.
        if (!controller) {
            SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "%s: no page class named \"%s\" for row \"%s\"",
                className().c_str(), detail.c_str(), specifier->identifier().c_str());
            return nullptr;
        }
    }
    if (!controller)
        return nullptr;
    // A page named by this page's rows comes from the same bundle: it reads its list files and strings there.
    if (auto list = std::dynamic_pointer_cast<ListController>(controller); list && list->bundleResourcePath().empty())
        list->setBundleResourcePath(bundleResourcePath());
    if (auto settings = std::dynamic_pointer_cast<SettingsController>(controller)) {
        // A page that was given no root itself, such as the first one, passes its navigation
        // controller on. The row is handed over last, so a setSpecifier() override can already
        // read the root and parent.
        settings->setRootController(rootController() ? rootController() : navigationController());
        settings->setParentController(std::static_pointer_cast<ViewController>(shared_from_this()));
        settings->setSpecifier(specifier);
    }
    return controller;
}

void ListController::showControllerForSpecifier(const SpecifierPtr& specifier, bool animated)
{
    if (auto controller = controllerForSpecifier(specifier))
        showController(controller, animated);
}

std::shared_ptr<ResourceBundle> ListController::bundle() const
{
    std::filesystem::path path = bundleResourcePath();
    if (path.empty())
        return ResourceBundle::mainBundle();
    // Every localized text of a list asks; resolving the path each time costs a walk of the file system.
    if (m_resolvedBundle && m_resolvedBundlePath == path)
        return m_resolvedBundle;
    auto resolved = ResourceBundle::bundleWithHostPath(path);
    // A failed lookup is not remembered, so the next call tries again.
    if (resolved) {
        m_resolvedBundlePath = std::move(path);
        m_resolvedBundle = resolved;
    }
    return resolved;
}

std::string ListController::localizedString(const std::string& key, const std::string& table) const
{
    if (key.empty())
        return key;
    auto resources = bundle();
    if (!resources)
        return key;
    return resources->localizedStringForKey(key, key, table);
}

SpecifierList ListController::loadSpecifiersFromListFile(const std::string& name, std::shared_ptr<MethodTarget> target)
{
    ListFile::Options options;
    options.target = target ? target : std::static_pointer_cast<ListController>(shared_from_this());
    options.parent = m_specifier;
    // Goes through the virtual localizedString(), so a subclass that overrides it also decides the
    // texts of its list files.
    options.localize = [this](const std::string& key, const std::string& table) {
        return localizedString(key, table.empty() ? std::string("Localizable") : table);
    };
    std::filesystem::path file = bundleResourcePath() / (name + ".plist");
    // The strings table defaults to the file's own name: "Display" reads Display.plist and looks
    // its texts up in the table "Display".
    if (options.stringsTable.empty())
        options.stringsTable = name;
    auto contents = ListFile::load(file, options);
    if (!contents.ok()) {
        // A missing file is a page without file rows; one that is there but unusable breaks the page.
        std::error_code ec;
        // The error_code overload does not throw; if the check itself fails, the file counts as
        // missing. A recorded error stays when a later file loads well.
        if (std::filesystem::exists(file, ec))
            m_listFileError = contents.error();
        return {};
    }
    if (!contents->title.empty())
        setTitle(contents->title);
    return contents->specifiers;
}

void ListController::showConfirmationViewForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return;
    auto confirmation = specifier->confirmation();
    // Without a question to ask, the row counts as accepted at once, and the accepted handler then
    // runs its plain action.
    if (!confirmation) {
        confirmationViewAcceptedForSpecifier(specifier);
        return;
    }
    // The callbacks hold the page weakly, so an open question does not keep it alive; an answer
    // that arrives after the page is gone is dropped. The row is held strongly and stays valid
    // until then.
    auto weakSelf = std::weak_ptr<ListController>(std::static_pointer_cast<ListController>(shared_from_this()));
    ConfirmationPresenter::present(
        *this, *confirmation, specifier->name(),
        [weakSelf, specifier] {
            if (auto self = weakSelf.lock())
                self->confirmationViewAcceptedForSpecifier(specifier);
        },
        [weakSelf, specifier] {
            if (auto self = weakSelf.lock())
                self->confirmationViewCancelledForSpecifier(specifier);
        });
}

void ListController::confirmationViewAcceptedForSpecifier(const SpecifierPtr& specifier)
{
    auto confirmation = specifier->confirmation();
    // A named confirm action replaces the row's own action rather than running before it.
    if (confirmation && !confirmation->confirmAction.empty()) {
        specifier->performNamed(confirmation->confirmAction, MethodTable::Kind::Action);
        return;
    }
    specifier->performAction();
}

void ListController::confirmationViewCancelledForSpecifier(const SpecifierPtr& specifier)
{
    auto confirmation = specifier->confirmation();
    if (confirmation && !confirmation->cancelAction.empty())
        specifier->performNamed(confirmation->cancelAction, MethodTable::Kind::Action);
}

std::shared_ptr<TableView> ListController::table()
{
    // Asking for the table forces the view to load. Code that must not do so tests m_table
    // instead.
    loadViewIfNeeded();
    return m_table;
}

std::shared_ptr<TableView> ListController::newTableView() const
{
    return std::make_shared<TableView>(tableViewStyle());
}

void ListController::loadView()
{
    // Appearance applied before this point only changed m_listAppearance, so the colours are read
    // from there now.
    m_table = newTableView();
    m_table->setBackgroundColor(m_listAppearance.backgroundColor);
    m_table->setSeparatorColor(m_listAppearance.separatorColor);
    m_table->setTintColor(CompanionPalette::tintColor());
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    // The page owns the table and the table refers back weakly; strong references both ways would
    // keep both alive forever.
    m_table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_table->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    setView(m_table);
}

void ListController::applyAppearance(const AppearanceSettings& settings)
{
    ViewController::applyAppearance(settings);
    m_listAppearance.apply(settings);
    // Without a table the new colours wait in m_listAppearance for loadView().
    if (!m_table)
        return;
    m_table->setBackgroundColor(m_listAppearance.backgroundColor);
    m_table->setSeparatorColor(m_listAppearance.separatorColor);
}

void ListController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Builds the rows before the reload below asks for them.
    loadedSpecifiers();
    // Values may have changed while the page was covered: show them again.
    if (auto selected = m_table ? m_table->indexPathForSelectedRow() : std::nullopt)
        m_table->deselectRowAtIndexPath(*selected, animated);
    reloadTableIfLoaded();
    // Set after the reload so that it acts on the refreshed table. A scroll target stays pending
    // until viewDidAppear().
    if (m_table && m_desiredVerticalOffset) {
        m_table->setContentOffset(Point { m_table->contentOffset().x, *m_desiredVerticalOffset });
        m_desiredVerticalOffset.reset();
    }
}

void ListController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    applyDesiredScrollPosition();
}

void ListController::startNavigationBarSpinner(const std::string& identifier)
{
    if (isNavigationBarSpinnerRunning(identifier))
        return;
    auto item = navigationItem();
    // An empty m_spinnerIdentifier means the bar still shows the page's own item. When "b" starts
    // while "a" runs, the saved item must not be overwritten with the spinner of "a"; stopping "a"
    // then does nothing and stopping "b" restores the original item.
    if (m_spinnerIdentifier.empty())
        m_itemUnderSpinner = item->rightBarButtonItem();
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    spinner->setAccessibilityIdentifier(identifier);
    spinner->startAnimating();
    item->setRightBarButtonItem(std::make_shared<BarButtonItem>(spinner));
    m_spinnerIdentifier = identifier;
}

void ListController::stopNavigationBarSpinner(const std::string& identifier)
{
    if (!isNavigationBarSpinnerRunning(identifier))
        return;
    navigationItem()->setRightBarButtonItem(std::move(m_itemUnderSpinner));
    // std::move only permits a move, so the reset makes sure the page lets go of the item whatever
    // the callee does.
    m_itemUnderSpinner.reset();
    m_spinnerIdentifier.clear();
}

bool ListController::isNavigationBarSpinnerRunning(const std::string& identifier) const
{
    // An empty identifier never counts as running, so a spinner needs a non-empty one to be
    // stopped again.
    return !identifier.empty() && m_spinnerIdentifier == identifier;
}

}
