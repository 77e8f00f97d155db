/*
 * Drives what the user does to rows: entering edit mode, uncovering a row's swipe buttons,
 * committing an edit and dragging a row elsewhere. The data source is asked for permission and
 * carries out the change, while the delegate adjusts style, buttons and drop target. At most one
 * cell at a time is remembered as showing buttons, through a weak pointer to the cell rather than
 * an index path, so the row is looked up afresh when needed.
 */
#include "platform/ui/TableView.h"

#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <map>

// Editing: the edit mode, the delete confirmation of one row and rows the user moves.

namespace vyra {

void TableView::setEditing(bool editing, bool animated)
{
    // Swipe buttons go first, so no row carries them from one mode into the other.
    hideDeleteConfirmation(animated);
    // Must be set before the loop, because applyEditing hands m_editing to each cell.
    m_editing = editing;
    for (auto& [path, cell] : m_visibleCells)
        applyEditing(*cell, path, animated);
    if (editing && !m_allowsSelectionDuringEditing) {
        m_selected.clear();
        selectCellsForSelection();
    }
}

void TableView::applyEditing(TableViewCell& cell, const IndexPath& indexPath, bool animated)
{
    auto dataSource = m_dataSource.lock();
    // Without a data source to object, a row counts as editable.
    bool editable = !dataSource || dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath);
    auto delegate = m_delegate.lock();
    // The data source's refusal outranks the delegate: a row that cannot be edited gets None and
    // the delegate is not asked for a style. Style and indent are both set before setEditing, so
    // the cell already has them when it changes mode.
    cell.setEditingStyle(!editable ? TableViewCellEditingStyle::None
            : delegate             ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)
                                   : TableViewCellEditingStyle::Delete);
    if (delegate)
        cell.setShouldIndentWhileEditing(delegate->tableViewShouldIndentWhileEditingRowAtIndexPath(*this, indexPath));
    cell.setEditing(m_editing, animated);
}

void TableView::userCommitEditingStyleForRowAtIndexPath(TableViewCellEditingStyle style, const IndexPath& indexPath)
{
    auto dataSource = m_dataSource.lock();
    if (!dataSource || !dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath))
        return;
    // Holds the table for the length of the call, since the data source may run code that drops
    // the last other reference to it.
    auto keep = shared_from_this();
    dataSource->tableViewCommitEditingStyleForRowAtIndexPath(*this, style, indexPath);
}

void TableView::showDeleteConfirmationForRowAtIndexPath(const IndexPath& indexPath, bool animated)
{
    auto cell = cellForRowAtIndexPath(indexPath);
    auto dataSource = m_dataSource.lock();
    if (!cell || !dataSource || !dataSource->tableViewCanEditRowAtIndexPath(*this, indexPath))
        return;
    auto keep = shared_from_this();
    auto delegate = m_delegate.lock();
    auto style = delegate ? delegate->tableViewEditingStyleForRowAtIndexPath(*this, indexPath)
                          : TableViewCellEditingStyle::Delete;
    auto actions = delegate ? delegate->tableViewEditActionsForRowAtIndexPath(*this, indexPath)
                            : std::vector<TableViewRowActionPtr> {};
    // Custom actions are enough on their own to open the row. Without them the row needs the
    // Delete style, so an Insert row with no actions shows nothing.
    if (actions.empty() && style != TableViewCellEditingStyle::Delete)
        return;
    // Asking again for the row that is already open leaves its buttons as they are instead of
    // closing and rebuilding them.
    if (m_deleteConfirmationCell.lock() == cell)
        return;
    hideDeleteConfirmation(animated);
    // Each button acts on the row the cell shows when it is tapped: rows above it may have come or gone since.
    std::weak_ptr<TableView> weakTable = std::static_pointer_cast<TableView>(shared_from_this());
    // The cell keeps its buttons' closures, so a strong pointer here would form a cycle that keeps
    // the cell alive.
    std::weak_ptr<TableViewCell> weakCell = cell;
    auto onRow = [weakTable, weakCell](std::function<void(TableView&, const IndexPath&)> act) {
        return [weakTable, weakCell, act] {
            auto table = weakTable.lock();
            auto cell = weakCell.lock();
            if (!table || !cell)
                return;
            // The path is looked up before the buttons are hidden and the action runs last, free
            // to change the table. If the cell was opened at row 4 and two rows above it have
            // since gone, the action receives row 2; if the cell no longer shows a row, the
            // buttons close and nothing else happens.
            auto path = table->indexPathForCell(*cell);
            table->hideDeleteConfirmation(true);
            if (path)
                act(*table, *path);
        };
    };
    std::vector<TableViewCell::SwipeButton> buttons;
    for (const auto& action : actions) {
        buttons.push_back(
            { action->title(), action->backgroundColor(), onRow([action](TableView&, const IndexPath& path) {
                 if (action->handler())
                     action->handler()(*action, path);
             }) });
    }
    // Only when the delegate gave no actions does the row get the single red button, which commits
    // a Delete through the data source.
    if (buttons.empty()) {
        std::string title = "Delete";
        if (delegate) {
            if (auto custom = delegate->tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(*this, indexPath))
                title = *custom;
        }
        buttons.push_back({ title, Color::rgb255(255, 59, 48), onRow([](TableView& table, const IndexPath& path) {
                               table.userCommitEditingStyleForRowAtIndexPath(TableViewCellEditingStyle::Delete, path);
                           }) });
    }
    m_deleteConfirmationCell = cell;
    cell->setShowingSwipeButtons(animated, std::move(buttons));
}

void TableView::hideDeleteConfirmation(bool animated)
{
    auto cell = m_deleteConfirmationCell.lock();
    // Forgotten before the cell is told, so code that runs during the cell's change already finds
    // no open row.
    m_deleteConfirmationCell.reset();
    if (cell)
        cell->setShowingDeleteConfirmation(false, animated);
}

std::optional<IndexPath> TableView::indexPathForDeleteConfirmation() const
{
    auto cell = m_deleteConfirmationCell.lock();
    if (!cell)
        return std::nullopt;
    return indexPathForCell(*cell);
}

void TableView::userMoveRowAtIndexPathToIndexPath(const IndexPath& from, const IndexPath& to)
{
    auto dataSource = m_dataSource.lock();
    if (!dataSource || !dataSource->tableViewCanMoveRowAtIndexPath(*this, from))
        return;
    auto keep = shared_from_this();
    IndexPath target = to;
    // The delegate may redirect the drop; from here on the target counts, not the proposed path.
    if (auto delegate = m_delegate.lock())
        target = delegate->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(*this, from, to);
    dataSource->tableViewMoveRowAtIndexPathToIndexPath(*this, from, target);
    // The data source has moved its row; the table follows without asking for new cells.
    ensureData();
    if (m_sections.empty())
        return;
    // Fetched before the erase below, which removes the map entry the cell is filed under.
    auto cell = cellForRowAtIndexPath(from);
    std::map<IndexPath, std::shared_ptr<TableViewCell>> remapped;
    m_visibleCells.erase(from);
    auto& fromInfo = m_sections[static_cast<size_t>(from.section)];
    auto& toInfo = m_sections[static_cast<size_t>(target.section)];
    double h = fromInfo.rowHeights[static_cast<size_t>(from.row)];
    fromInfo.rowHeights.erase(fromInfo.rowHeights.begin() + from.row);
    fromInfo.rows--;
    // The target row counts positions after the removal, hence the erase first. The minimum keeps
    // the iterator inside the vector: a target of row 5 in a section of 3 appends the height.
    toInfo.rowHeights.insert(toInfo.rowHeights.begin() + std::min<long>(target.row, toInfo.rows), h);
    toInfo.rows++;
    for (auto& [path, c] : m_visibleCells) {
        IndexPath p = path;
        // The same two steps for the other cells: close the gap, then open one at the target.
        // Moving row 0 to row 2 turns row 1 into 0 and row 2 into 1, while row 3 drops to 2 and
        // returns to 3.
        if (p.section == from.section && p.row > from.row)
            p.row--;
        if (p.section == target.section && p.row >= target.row)
            p.row++;
        remapped[p] = c;
    }
    if (cell)
        remapped[target] = cell;
    m_visibleCells = std::move(remapped);
    m_dataValid = false;
    setNeedsLayout();
}

}
