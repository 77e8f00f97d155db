/*
 * Turns the page's sections and Specifier rows into what the table shows, and turns edits and taps
 * back into written values, actions or new pages. The callbacks look up the row or group first; a
 * cell is filled from valueForSpecifier and its change handler writes through
 * setValueForSpecifier. A tap passes the highlight test before the selection callback branches on
 * cell type. Header views stay on the group once made, while footer views are built for each
 * request.
 */
#include "platform/ui/ListController.h"
#include "platform/ui/ListHeaderFooterView.h"

#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/HyperlinkFooterView.h"
#include "platform/ui/ListTableCell.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PinEntryController.h"

#include <algorithm>

// The table side of a list page: cells, headers and footers, radio choices and what a tap does.

namespace vyra {

namespace {

// Falls back to comparing as reals when both sides are numbers, so a stored integer 2 matches a
// choice written as 2.0. The text "2" and the number 2 get no such help.
bool sameNumberOrValue(const Value& a, const Value& b)
{
    if (a == b)
        return true;
    return a.isNumber() && b.isNumber() && a.toReal() == b.toReal();
}

}

// Tries a cell the table can reuse, then a new cell of the row's own class, then a plain
// ListTableCell. The caller must fill the result, since a reused cell may have served another row.
std::shared_ptr<ListTableCell> ListController::cellForSpecifier(const SpecifierPtr& specifier)
{
    CellType type = specifier->cellType();
    std::string cellClass = specifier->cellClass();
    // The cell type is part of the identifier: a class C used with types named A and B gives "C.A"
    // and "C.B", so the two do not share cells.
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

// The group holds the chosen value and each choice row holds its own. With a group value of 3 and
// choices 1, 3 and 5, just the second is checked; a row outside a radio group is not.
bool ListController::isChoiceChecked(const SpecifierPtr& choice)
{
    auto group = groupSpecifierForSpecifier(choice);
    if (!group || !group->isRadioGroup())
        return false;
    return sameNumberOrValue(valueForSpecifier(group), choice->value());
}

void ListController::selectRadioChoice(const SpecifierPtr& group, const SpecifierPtr& choice)
{
    // The value belongs to the group, not to the tapped row. It must be written before the reload,
    // because isChoiceChecked reads it again when a cell is filled.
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
    // With 3 sections the valid indexes are 0 to 2; -1 or 3 gives zero rows instead of an
    // out-of-range read.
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
    // The handlers are kept by the cell, which may outlast the page or the row. Weak pointers keep
    // it from holding either alive, and a late call does nothing once one is gone.
    // shared_from_this needs a controller already owned by a shared_ptr.
    auto weakSelf = std::weak_ptr<ListController>(std::static_pointer_cast<ListController>(shared_from_this()));
    std::weak_ptr<Specifier> weakRow = specifier;
    cell->setValueChangedHandler([weakSelf, weakRow](const Value& value) {
        auto self = weakSelf.lock();
        auto row = weakRow.lock();
        if (self && row)
            self->setValueForSpecifier(value, row);
    });
    if (specifier->property(SpecifierKey::kIsCopyable).toBool()) {
        cell->setLongPressHandler([weakSelf, weakRow] {
            auto self = weakSelf.lock();
            auto row = weakRow.lock();
            if (self && row)
                self->copySpecifierValue(row);
        });
    }
    return cell;
}

double ListController::tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto specifier = specifierAtIndexPath(indexPath);
    if (!specifier || !specifier->hasProperty(SpecifierKey::kHeight))
        return kTableViewAutomaticDimension;
    return specifier->property(SpecifierKey::kHeight).toReal();
}

void ListController::copySpecifierValue(const SpecifierPtr& specifier)
{
    if (!specifier)
        return;
    Value value = valueForSpecifier(specifier);
    Pasteboard::general().setString(value.isString() ? value.string() : value.description());
}

std::optional<std::string> ListController::tableViewTitleForHeaderInSection(TableView&, long section)
{
    // A negative section is raised to 0 before the cast, so -1 asks for the first group and not
    // for a huge index.
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (!group || group->name().empty())
        return std::nullopt;
    return group->name();
}

std::optional<std::string> ListController::tableViewTitleForFooterInSection(TableView&, long section)
{
    // Link footers and footers with their own class come from tableViewViewForFooterInSection, so
    // no plain title is offered beside them.
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    if (!group || group->footerText().empty() || group->hyperlinkFooter() || !footerViewClassOf(group).empty())
        return std::nullopt;
    return group->footerText();
}

std::shared_ptr<View> ListController::makeHeaderFooterView(const std::string& name, const SpecifierPtr& group)
{
    // The class must be a View that also implements ListHeaderFooterView. An unknown name and a
    // class without that interface end the same way: a log line and null, before initWithSpecifier
    // is reached.
    auto view = ClassRegistry::shared().createAs<View>(name);
    auto headerFooter = std::dynamic_pointer_cast<ListHeaderFooterView>(view);
    if (!headerFooter) {
        SystemConsoleLog::logf(LogLevel::Error, kLogSubsystem, "%s: no header or footer view class named \"%s\"",
            className().c_str(), name.c_str());
        return nullptr;
    }
    headerFooter->initWithSpecifier(group);
    return view;
}

std::shared_ptr<View> ListController::footerViewForGroup(const SpecifierPtr& group)
{
    auto name = footerViewClassOf(group);
    return name.empty() ? nullptr : makeHeaderFooterView(name, group);
}

std::shared_ptr<View> ListController::headerViewForGroup(const SpecifierPtr& group)
{
    if (!group)
        return nullptr;
    // A view stored on the group wins over the class name. One made from the class name is stored
    // under the same key below, so the height and view callbacks share it; a failed creation
    // stores nothing.
    if (auto view = group->objectProperty<View>(SpecifierKey::kHeaderView))
        return view;
    auto name = group->stringProperty(SpecifierKey::kHeaderCellClass);
    if (name.empty())
        return nullptr;
    auto view = makeHeaderFooterView(name, group);
    if (view)
        group->setObjectProperty(SpecifierKey::kHeaderView, view);
    return view;
}

double ListController::selfSizedHeight(View& view, TableView& table)
{
    // The view takes the group's text when it lays out: lay it out at the table's width first.
    view.setFrame({ 0, 0, table.bounds().size.width, 0 });
    view.layoutIfNeeded();
    // The reference cast throws std::bad_cast for a view without ListHeaderFooterView, so callers
    // must check for it first or pass a view from makeHeaderFooterView.
    return dynamic_cast<ListHeaderFooterView&>(view).preferredHeightForWidth(table.bounds().size.width);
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
    return headerViewForGroup(groupSpecifierForSection(static_cast<size_t>(std::max(0L, section))));
}

double ListController::tableViewHeightForHeaderInSection(TableView& table, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    auto view = headerViewForGroup(group);
    auto header = std::dynamic_pointer_cast<ListHeaderFooterView>(view);
    if (!header)
        return kTableViewAutomaticDimension;
    // A view the group names by class sizes itself at the table's width; a view given as an object knows its
    // height already.
    if (!group->stringProperty(SpecifierKey::kHeaderCellClass).empty())
        return selfSizedHeight(*view, table);
    return header->preferredHeightForWidth(table.bounds().size.width);
}

double ListController::tableViewHeightForFooterInSection(TableView& table, long section)
{
    auto group = groupSpecifierForSection(static_cast<size_t>(std::max(0L, section)));
    // This view is made just to be measured; the one shown comes from a separate call. A footer
    // class must therefore reach the same height again from the group and the width.
    if (auto view = footerViewForGroup(group))
        return selfSizedHeight(*view, table);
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
    // A named action takes precedence, and the URL is opened only when there is none.
    if (!footer->action.empty()) {
        group->performNamed(footer->action, MethodTable::Kind::Action);
        return;
    }
    if (!footer->url.empty())
        HyperlinkFooterView::openURL(footer->url);
}

// tableViewWillSelectRowAtIndexPath relies on this answer too, so a cell type added here also
// needs a case in tableViewDidSelectRowAtIndexPath.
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
        // In a radio group a tap stores the choice and leaves the row's own action alone;
        // elsewhere the action is all that runs.
        if (group && group->isRadioGroup()) {
            selectRadioChoice(group, specifier);
            return;
        }
        specifier->performAction();
        return;
    }
    case CellType::Button:
        table.deselectRowAtIndexPath(indexPath, true);
        // This test comes before performActionForSpecifier, so a PIN row opens its sheet without
        // passing through the confirmation step.
        if (specifier->editPaneClass() == PinEntryController::kPaneClassName
            || specifier->hasProperty(PinEntryController::kModeKey)) {
            PinEntryController::showPINSheet(*this, specifier);
            return;
        }
        performActionForSpecifier(specifier);
        return;
    case CellType::Link:
    case CellType::LinkList:
        // A link with an action and no detail class acts like a button. If it names a detail
        // class, the page is shown even when an action is set, and this method leaves the row
        // selected.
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
