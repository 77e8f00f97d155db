/*
 * Adds deleting and reordering to a specifier list by answering the table's editing questions from
 * each row's properties. The Edit button leads to setEditing(), which switches the table; the
 * table then asks which rows take part and reports a deletion or a move. Both end in a change to
 * the controller's specifiers, and a subclass can refuse a deletion or hear of a move.
 */
#include "platform/ui/EditableListController.h"

#include "platform/ui/NavigationItem.h"

namespace vyra {

const MethodTable& EditableListController::classMethodTable()
{
    static const MethodTable table("EditableListController", &ListController::classMethodTable());
    return table;
}

bool EditableListController::isSpecifierEditable(const SpecifierPtr& specifier) const
{
    if (!specifier || specifier->isGroup())
        return false;
    // The row's own property wins; editableByDefault() only fills in when it gives no answer.
    return specifier->property(kEditableKey).toBool(editableByDefault());
}

bool EditableListController::isSpecifierMovable(const SpecifierPtr& specifier) const
{
    return specifier && !specifier->isGroup() && specifier->property(kMovableKey).toBool();
}

bool EditableListController::performDeletionActionForSpecifier(const SpecifierPtr&)
{
    return true;
}

void EditableListController::viewDidLoad()
{
    ListController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(editButtonItem());
}

void EditableListController::setEditing(bool editing, bool animated)
{
    ListController::setEditing(editing, animated);
    if (auto t = table())
        t->setEditing(editing, animated);
    editingDidChange(editing);
}

bool EditableListController::tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    auto row = specifierAtIndexPath(indexPath);
    // A row that can only be moved has to count as editable too; its editing style is then None,
    // so it gets no delete control.
    return isSpecifierEditable(row) || isSpecifierMovable(row);
}

bool EditableListController::tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath& indexPath)
{
    return isSpecifierMovable(specifierAtIndexPath(indexPath));
}

TableViewCellEditingStyle EditableListController::tableViewEditingStyleForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    return isSpecifierEditable(specifierAtIndexPath(indexPath)) ? TableViewCellEditingStyle::Delete
                                                                : TableViewCellEditingStyle::None;
}

void EditableListController::tableViewCommitEditingStyleForRowAtIndexPath(
    TableView&, TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    if (style != TableViewCellEditingStyle::Delete)
        return;
    auto row = specifierAtIndexPath(indexPath);
    if (!isSpecifierEditable(row))
        return;
    // Asked before the removal, so the hook still finds the row in the list.
    if (!performDeletionActionForSpecifier(row))
        return;
    removeSpecifier(row, true);
}

IndexPath EditableListController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    TableView& table, const IndexPath& from, const IndexPath& proposed)
{
    // Rows stay in their group: a drop into another group lands at the nearest end of its own.
    if (proposed.section == from.section)
        return proposed;
    // From group 1 with four rows, a drop in group 3 lands at row 3 and one in group 0 at row 0.
    // The max keeps an empty group from giving -1.
    long rows = tableViewNumberOfRowsInSection(table, from.section);
    return proposed.section < from.section ? IndexPath::forRowInSection(0, from.section)
                                           : IndexPath::forRowInSection(std::max(0L, rows - 1), from.section);
}

void EditableListController::tableViewMoveRowAtIndexPathToIndexPath(
    TableView&, const IndexPath& from, const IndexPath& to)
{
    auto fromIndex = indexForIndexPath(from);
    if (!fromIndex || from == to)
        return;
    auto row = specifierAtIndex(*fromIndex);
    if (!isSpecifierMovable(row))
        return;
    // The table has already moved the cell; move the row without reloading.
    SpecifierList rows = cachedSpecifiers();
    // The row comes out before the target is looked up, because the target path counts rows as
    // they stand without it.
    rows.erase(rows.begin() + static_cast<long>(*fromIndex));
    setCachedSpecifiers(rows);
    auto toIndex = indexForIndexPath(to);
    size_t target = toIndex ? *toIndex : rows.size();
    if (!toIndex) {
        // Past the last row of the group: after the group's last row.
        auto group = specifiersInGroup(static_cast<size_t>(to.section));
        // With rows A, B and C, moving A to row 2 leaves B and C, so row 2 does not exist; A then
        // goes one past C.
        if (!group.empty()) {
            if (auto last = indexOfSpecifier(group.back()))
                target = *last + 1;
        }
    }
    rows = cachedSpecifiers();
    // Keeps the insert position within the list.
    target = std::min(target, rows.size());
    rows.insert(rows.begin() + static_cast<long>(target), row);
    setCachedSpecifiers(rows);
    // Both are indexes into the flat list, the first counted before the row was taken out and the
    // second after.
    didMoveSpecifier(row, *fromIndex, target);
}

}
