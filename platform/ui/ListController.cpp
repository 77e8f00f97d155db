#include "platform/ui/ListController.h"
#include "platform/ui/ListHeaderFooterView.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ChoiceListController.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ConfirmationPresenter.h"
#include "platform/ui/HyperlinkFooterView.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PinEntryController.h"

#include <algorithm>

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "SettingsListKit";

bool sameNumberOrValue(const Value& a, const Value& b)
{
    if (a == b)
        return true;
    return a.isNumber() && b.isNumber() && a.toReal() == b.toReal();
}

}

ListController::ListController() = default;
ListController::~ListController() = default;

const MethodTable& ListController::classMethodTable()
{
    static const MethodTable table = [] {
        MethodTable t("ListController");
        t.add("readPreferenceValue:", &ListController::readPreferenceValue);
        t.add("setPreferenceValue:specifier:", &ListController::setPreferenceValueSpecifier);
        return t;
    }();
    return table;
}

SpecifierList ListController::specifiers()
{
    return m_specifiers;
}

const SpecifierList& ListController::loadedSpecifiers()
{
    if (m_specifiersLoaded || m_building)
        return m_specifiers;
    // specifiers() of a subclass usually stores its rows itself; store what it answers either way.
    m_building = true;
    SpecifierList built = specifiers();
    m_building = false;
    m_specifiers = std::move(built);
    m_specifiersLoaded = true;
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
    if (!m_table)
        return m_desiredVerticalOffset.value_or(0);
    return m_table->contentOffset().y;
}

void ListController::setDesiredVerticalContentOffset(double offset)
{
    m_desiredVerticalOffset = offset;
    if (m_table)
        applyDesiredScrollPosition();
}

void ListController::setDesiredScrollTargetSpecifierID(const std::string& identifier)
{
    m_desiredScrollTarget = identifier;
}

void ListController::scrollToSpecifierID(const std::string& identifier)
{
    auto row = specifierForID(identifier);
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
        std::string target = std::move(m_desiredScrollTarget);
        m_desiredScrollTarget.clear();
        scrollToSpecifierID(target);
    }
}

void ListController::reloadTableIfLoaded()
{
    if (m_table)
        m_table->reloadData();
}

void ListController::reloadSpecifiers()
{
    m_specifiers.clear();
    m_specifiersLoaded = false;
    invalidateSections();
    loadedSpecifiers();
    reloadTableIfLoaded();
}

void ListController::reloadSpecifier(const SpecifierPtr& specifier, bool animated)
{
    if (!specifier || !m_table)
        return;
    auto animation = animated ? TableViewRowAnimation::Fade : TableViewRowAnimation::None;
    if (specifier->isGroup()) {
        if (auto section = sectionOfGroupSpecifier(specifier))
            m_table->reloadSections({ static_cast<long>(*section) }, animation);
        return;
    }
    if (auto indexPath = indexPathForSpecifier(specifier))
        m_table->reloadRowsAtIndexPaths({ *indexPath }, animation);
}

void ListController::reloadSpecifierID(std::string_view identifier, bool animated)
{
    reloadSpecifier(specifierForID(identifier), animated);
}

void ListController::reloadSpecifierAtIndex(size_t index, bool animated)
{
    reloadSpecifier(specifierAtIndex(index), animated);
}

void ListController::reloadGroup(std::string_view groupIdentifier, bool animated)
{
    reloadSpecifier(specifierForID(groupIdentifier), animated);
}

void ListController::insertContiguousSpecifiers(const SpecifierList& specifiers, size_t index, bool animated)
{
    if (specifiers.empty())
        return;
    loadedSpecifiers();
    index = std::min(index, m_specifiers.size());
    m_specifiers.insert(m_specifiers.begin() + static_cast<long>(index), specifiers.begin(), specifiers.end());
    invalidateSections();
    // Rows may add or split sections; the table is reloaded in one pass rather than guessed at.
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::insertSpecifier(const SpecifierPtr& specifier, size_t index, bool animated)
{
    if (specifier)
        insertContiguousSpecifiers({ specifier }, index, animated);
}

void ListController::insertSpecifierAfterSpecifier(
    const SpecifierPtr& specifier, const SpecifierPtr& after, bool animated)
{
    auto index = indexOfSpecifier(after);
    insertSpecifier(specifier, index ? *index + 1 : loadedSpecifiers().size(), animated);
}

void ListController::insertSpecifierAfterSpecifierID(
    const SpecifierPtr& specifier, std::string_view identifier, bool animated)
{
    insertSpecifierAfterSpecifier(specifier, specifierForID(identifier), animated);
}

void ListController::insertContiguousSpecifiersAfterSpecifier(
    const SpecifierList& specifiers, const SpecifierPtr& after, bool animated)
{
    auto index = indexOfSpecifier(after);
    insertContiguousSpecifiers(specifiers, index ? *index + 1 : loadedSpecifiers().size(), animated);
}

void ListController::addSpecifier(const SpecifierPtr& specifier, bool animated)
{
    insertSpecifier(specifier, loadedSpecifiers().size(), animated);
}

void ListController::addSpecifiers(const SpecifierList& specifiers, bool animated)
{
    insertContiguousSpecifiers(specifiers, loadedSpecifiers().size(), animated);
}

void ListController::removeContiguousSpecifiers(const SpecifierList& specifiers, bool animated)
{
    loadedSpecifiers();
    bool removed = false;
    for (const auto& specifier : specifiers) {
        auto it = std::find(m_specifiers.begin(), m_specifiers.end(), specifier);
        if (it == m_specifiers.end())
            continue;
        m_specifiers.erase(it);
        removed = true;
    }
    if (!removed)
        return;
    invalidateSections();
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::removeSpecifier(const SpecifierPtr& specifier, bool animated)
{
    if (specifier)
        removeContiguousSpecifiers({ specifier }, animated);
}

void ListController::removeSpecifierID(std::string_view identifier, bool animated)
{
    removeSpecifier(specifierForID(identifier), animated);
}

void ListController::removeSpecifierAtIndex(size_t index, bool animated)
{
    removeSpecifier(specifierAtIndex(index), animated);
}

void ListController::replaceContiguousSpecifiers(
    const SpecifierList& old, const SpecifierList& replacement, bool animated)
{
    loadedSpecifiers();
    size_t index = m_specifiers.size();
    if (!old.empty()) {
        if (auto first = indexOfSpecifier(old.front()))
            index = *first;
    }
    for (const auto& specifier : old) {
        auto it = std::find(m_specifiers.begin(), m_specifiers.end(), specifier);
        if (it != m_specifiers.end())
            m_specifiers.erase(it);
    }
    index = std::min(index, m_specifiers.size());
    m_specifiers.insert(m_specifiers.begin() + static_cast<long>(index), replacement.begin(), replacement.end());
    invalidateSections();
    (void)animated;
    reloadTableIfLoaded();
}

void ListController::removeAllSpecifiers(bool animated)
{
    loadedSpecifiers();
    SpecifierList all = m_specifiers;
    removeContiguousSpecifiers(all, animated);
}

SpecifierPtr ListController::specifierForID(std::string_view identifier)
{
    if (identifier.empty())
        return nullptr;
    for (const auto& specifier : loadedSpecifiers()) {
        if (specifier->identifier() == identifier)
            return specifier;
    }
    return nullptr;
}

std::optional<size_t> ListController::indexOfSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return std::nullopt;
    const auto& all = loadedSpecifiers();
    auto it = std::find(all.begin(), all.end(), specifier);
    if (it == all.end())
        return std::nullopt;
    return static_cast<size_t>(it - all.begin());
}

std::optional<size_t> ListController::indexOfSpecifierID(std::string_view identifier)
{
    return indexOfSpecifier(specifierForID(identifier));
}

SpecifierPtr ListController::specifierAtIndex(size_t index)
{
    const auto& all = loadedSpecifiers();
    return index < all.size() ? all[index] : nullptr;
}

const std::vector<ListController::Section>& ListController::sections()
{
    const auto& all = loadedSpecifiers();
    if (m_sectionsValid)
        return m_sections;
    m_sections.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->isGroup() || m_sections.empty()) {
            if (!m_sections.empty())
                m_sections.back().end = i;
            m_sections.push_back({ i, i, all[i]->isGroup() });
        }
    }
    if (!m_sections.empty())
        m_sections.back().end = all.size();
    m_sectionsValid = true;
    return m_sections;
}

size_t ListController::numberOfGroups()
{
    return sections().size();
}

std::optional<size_t> ListController::indexForIndexPath(const IndexPath& indexPath)
{
    const auto& all = sections();
    if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= all.size() || indexPath.row < 0)
        return std::nullopt;
    const Section& section = all[indexPath.section];
    if (static_cast<size_t>(indexPath.row) >= section.rowCount())
        return std::nullopt;
    return section.firstRow() + indexPath.row;
}

SpecifierPtr ListController::specifierAtIndexPath(const IndexPath& indexPath)
{
    auto index = indexForIndexPath(indexPath);
    return index ? specifierAtIndex(*index) : nullptr;
}

std::optional<IndexPath> ListController::indexPathForIndex(size_t index)
{
    const auto& all = sections();
    for (size_t s = 0; s < all.size(); ++s) {
        const Section& section = all[s];
        if (index >= section.firstRow() && index < section.end)
            return IndexPath::forRowInSection(static_cast<long>(index - section.firstRow()), static_cast<long>(s));
    }
    return std::nullopt;
}

std::optional<IndexPath> ListController::indexPathForSpecifier(const SpecifierPtr& specifier)
{
    auto index = indexOfSpecifier(specifier);
    return index ? indexPathForIndex(*index) : std::nullopt;
}

SpecifierPtr ListController::groupSpecifierForSection(size_t section)
{
    const auto& all = sections();
    if (section >= all.size() || !all[section].hasGroup)
        return nullptr;
    return specifierAtIndex(all[section].begin);
}

SpecifierPtr ListController::groupSpecifierForSpecifier(const SpecifierPtr& specifier)
{
    auto indexPath = indexPathForSpecifier(specifier);
    if (!indexPath)
        return nullptr;
    return groupSpecifierForSection(static_cast<size_t>(indexPath->section));
}

std::optional<size_t> ListController::sectionOfGroupSpecifier(const SpecifierPtr& group)
{
    auto index = indexOfSpecifier(group);
    if (!index)
        return std::nullopt;
    const auto& all = sections();
    for (size_t s = 0; s < all.size(); ++s) {
        if (all[s].hasGroup && all[s].begin == *index)
            return s;
    }
    return std::nullopt;
}

SpecifierList ListController::specifiersInGroup(size_t section)
{
    const auto& all = sections();
    if (section >= all.size())
        return {};
    const auto& rows = loadedSpecifiers();
    return SpecifierList(
        rows.begin() + static_cast<long>(all[section].firstRow()), rows.begin() + static_cast<long>(all[section].end));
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
        Dictionary rest = url;
        rest["path"] = path.substr(slash + 1);
        settings->handleURL(rest);
    }
}

Value ListController::readPreferenceValue(Specifier& specifier)
{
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
    if (detail.empty() && specifier->cellType() == CellType::LinkList)
        controller = std::make_shared<ChoiceListController>();
    else if (!detail.empty()) {
        auto object = ClassRegistry::shared().create(detail);
        controller = std::dynamic_pointer_cast<ViewController>(object);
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
    return ResourceBundle::bundleWithHostPath(path);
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
    options.localize = [this](const std::string& key, const std::string& table) {
        return localizedString(key, table.empty() ? std::string("Localizable") : table);
    };
    std::filesystem::path file = bundleResourcePath() / (name + ".plist");
    if (options.stringsTable.empty())
        options.stringsTable = name;
    auto contents = ListFile::load(file, options);
    if (!contents.ok())
        return {};
    if (!contents->title.empty())
        setTitle(contents->title);
    return contents->specifiers;
}

void ListController::showConfirmationViewForSpecifier(const SpecifierPtr& specifier)
{
    if (!specifier)
        return;
    auto confirmation = specifier->confirmation();
    if (!confirmation) {
        confirmationViewAcceptedForSpecifier(specifier);
        return;
    }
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
    loadViewIfNeeded();
    return m_table;
}

std::shared_ptr<TableView> ListController::newTableView() const
{
    return std::make_shared<TableView>(tableViewStyle());
}

void ListController::loadView()
{
    m_table = newTableView();
    m_table->setBackgroundColor(m_listAppearance.backgroundColor);
    m_table->setSeparatorColor(m_listAppearance.separatorColor);
    m_table->setTintColor(CompanionPalette::tintColor());
    auto self = std::static_pointer_cast<ListController>(shared_from_this());
    m_table->setDataSource(std::weak_ptr<TableViewDataSource>(self));
    m_table->setDelegate(std::weak_ptr<TableViewDelegate>(self));
    setView(m_table);
}

void ListController::applyAppearance(const AppearanceSettings& settings)
{
    ViewController::applyAppearance(settings);
    m_listAppearance.apply(settings);
    if (!m_table)
        return;
    m_table->setBackgroundColor(m_listAppearance.backgroundColor);
    m_table->setSeparatorColor(m_listAppearance.separatorColor);
}

void ListController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    loadedSpecifiers();
    // Values may have changed while the page was covered: show them again.
    if (auto selected = m_table ? m_table->indexPathForSelectedRow() : std::nullopt)
        m_table->deselectRowAtIndexPath(*selected, animated);
    reloadTableIfLoaded();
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

std::shared_ptr<ListTableCell> ListController::cellForSpecifier(const SpecifierPtr& specifier)
{
    CellType type = specifier->cellType();
    std::string cellClass = specifier->cellClass();
    std::string reuseIdentifier
        = cellClass.empty() ? ListTableCell::reuseIdentifierForCellType(type) : cellClass + "." + cellTypeName(type);
    if (m_table) {
        if (auto reused
            = std::dynamic_pointer_cast<ListTableCell>(m_table->dequeueReusableCellWithIdentifier(reuseIdentifier)))
            return reused;
    }
    if (!cellClass.empty()) {
        if (auto cell = ClassRegistry::shared().createAs<ListTableCell>(cellClass)) {
            cell->setCellType(type);
            cell->setListAppearance(m_listAppearance);
            return cell;
        }
        SystemConsoleLog::logf(
            LogLevel::Error, kLogSubsystem, "%s: no cell class named \"%s\"", className().c_str(), cellClass.c_str());
    }
    auto cell = std::make_shared<ListTableCell>(type, reuseIdentifier);
    cell->setListAppearance(m_listAppearance);
    return cell;
}

bool ListController::isChoiceChecked(const SpecifierPtr& choice)
{
    auto group = groupSpecifierForSpecifier(choice);
    if (!group || !group->isRadioGroup())
        return false;
    return sameNumberOrValue(valueForSpecifier(group), choice->value());
}

void ListController::selectRadioChoice(const SpecifierPtr& group, const SpecifierPtr& choice)
{
    setValueForSpecifier(choice->value(), group);
    reloadSpecifier(group);
}

long ListController::numberOfSectionsInTableView(TableView&)
{
    return static_cast<long>(sections().size());
}

long ListController::tableViewNumberOfRowsInSection(TableView&, long section)
{
    const auto& all = sections();
    if (section < 0 || static_cast<size_t>(section) >= all.size())
        return 0;
    return static_cast<long>(all[section].rowCount());
}

std::shared_ptr<TableViewCell> ListController::tableViewCellForRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto specifier = specifierAtIndexPath(indexPath);
    if (!specifier)
        return std::make_shared<ListTableCell>(CellType::StaticText);
    auto cell = cellForSpecifier(specifier);
    cell->refreshCellContentsWithSpecifier(specifier, valueForSpecifier(specifier));
    if (specifier->cellType() == CellType::ListItem)
        cell->setChecked(isChoiceChecked(specifier));
    auto weakSelf = std::weak_ptr<ListController>(std::static_pointer_cast<ListController>(shared_from_this()));
    std::weak_ptr<Specifier> weakRow = specifier;
    cell->setValueChangedHandler([weakSelf, weakRow](const Value& value) {
        auto self = weakSelf.lock();
        auto row = weakRow.lock();
        if (self && row)
            self->setValueForSpecifier(value, row);
    });
    return cell;
}

std::optional<std::string> ListController::tableViewTitleForHeaderInSection(TableView&, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (!group || group->name().empty())
        return std::nullopt;
    return group->name();
}

std::optional<std::string> ListController::tableViewTitleForFooterInSection(TableView&, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (!group || group->footerText().empty() || group->hyperlinkFooter() || !footerViewClassOf(group).empty())
        return std::nullopt;
    return group->footerText();
}

std::shared_ptr<View> ListController::footerViewForGroup(const SpecifierPtr& group)
{
    auto name = footerViewClassOf(group);
    if (name.empty())
        return nullptr;
    auto view = ClassRegistry::shared().createAs<View>(name);
    auto footer = std::dynamic_pointer_cast<ListHeaderFooterView>(view);
    if (!footer) {
        SystemConsoleLog::logf(
            LogLevel::Error, kLogSubsystem, "%s: no footer view class named \"%s\"", className().c_str(), name.c_str());
        return nullptr;
    }
    footer->initWithSpecifier(group);
    return view;
}

std::string ListController::footerViewClassOf(const SpecifierPtr& group)
{
    return group ? group->stringProperty(SpecifierKey::kFooterViewClass) : std::string();
}

std::shared_ptr<View> ListController::tableViewViewForFooterInSection(TableView&, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (auto view = footerViewForGroup(group))
        return view;
    if (!group || !group->hyperlinkFooter())
        return nullptr;
    auto footer = std::make_shared<HyperlinkFooterView>(*group->hyperlinkFooter());
    footer->setColors(m_listAppearance.altTextColor, m_listAppearance.footerHyperlinkColor);
    auto weakSelf = std::weak_ptr<ListController>(std::static_pointer_cast<ListController>(shared_from_this()));
    std::weak_ptr<Specifier> weakGroup = group;
    footer->setLinkAction([weakSelf, weakGroup] {
        auto self = weakSelf.lock();
        auto row = weakGroup.lock();
        if (self && row)
            self->openFooterLink(row);
    });
    return footer;
}

std::shared_ptr<View> ListController::tableViewViewForHeaderInSection(TableView&, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    return group ? group->objectProperty<View>(SpecifierKey::kHeaderView) : nullptr;
}

double ListController::tableViewHeightForHeaderInSection(TableView& table, long section)
{
    auto view = tableViewViewForHeaderInSection(table, section);
    auto header = std::dynamic_pointer_cast<ListHeaderFooterView>(view);
    if (!header)
        return kTableViewAutomaticDimension;
    return header->preferredHeightForWidth(table.bounds().size.width);
}

double ListController::tableViewHeightForFooterInSection(TableView& table, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (auto view = footerViewForGroup(group)) {
        // The view takes the group's text when it lays out: lay it out at the table's width first.
        view->setFrame({ 0, 0, table.bounds().size.width, 0 });
        view->layoutIfNeeded();
        return std::dynamic_pointer_cast<ListHeaderFooterView>(view)->preferredHeightForWidth(
            table.bounds().size.width);
    }
    if (!group || !group->hyperlinkFooter())
        return kTableViewAutomaticDimension;
    HyperlinkFooterView footer(*group->hyperlinkFooter());
    return footer.preferredHeightForWidth(table.bounds().size.width);
}

void ListController::openFooterLink(const SpecifierPtr& group)
{
    auto footer = group->hyperlinkFooter();
    if (!footer)
        return;
    if (!footer->action.empty()) {
        group->performNamed(footer->action, MethodTable::Kind::Action);
        return;
    }
    if (!footer->url.empty())
        HyperlinkFooterView::openURL(footer->url);
}

bool ListController::tableViewShouldHighlightRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto specifier = specifierAtIndexPath(indexPath);
    if (!specifier || !specifier->enabled())
        return false;
    switch (specifier->cellType()) {
    case CellType::Link:
    case CellType::LinkList:
    case CellType::ListItem:
    case CellType::Button:
        return true;
    default:
        return false;
    }
}

std::optional<IndexPath> ListController::tableViewWillSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    if (!tableViewShouldHighlightRowAtIndexPath(table, indexPath))
        return std::nullopt;
    return indexPath;
}

void ListController::performActionForSpecifier(const SpecifierPtr& specifier)
{
    if (specifier->confirmation()) {
        showConfirmationViewForSpecifier(specifier);
        return;
    }
    specifier->performAction();
}

void ListController::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    auto specifier = specifierAtIndexPath(indexPath);
    if (!specifier || !specifier->enabled())
        return;
    switch (specifier->cellType()) {
    case CellType::ListItem: {
        table.deselectRowAtIndexPath(indexPath, true);
        auto group = groupSpecifierForSpecifier(specifier);
        if (group && group->isRadioGroup()) {
            selectRadioChoice(group, specifier);
            return;
        }
        specifier->performAction();
        return;
    }
    case CellType::Button:
        table.deselectRowAtIndexPath(indexPath, true);
        if (specifier->editPaneClass() == PinEntryController::kPaneClassName
            || specifier->hasProperty(PinEntryController::kModeKey)) {
            PinEntryController::showPINSheet(*this, specifier);
            return;
        }
        performActionForSpecifier(specifier);
        return;
    case CellType::Link:
    case CellType::LinkList:
        if (!specifier->action().empty() && specifier->detailControllerClass().empty()) {
            table.deselectRowAtIndexPath(indexPath, true);
            specifier->performAction();
            return;
        }
        showControllerForSpecifier(specifier, true);
        return;
    default:
        table.deselectRowAtIndexPath(indexPath, false);
        return;
    }
}

}
