/*
 * Marks the one row that waits for the watch with a spinner, and can select it again later.
 * Starting remembers the row and changes its cell; stopping forgets the row and restores the cell.
 */
#include "companion/settings/BRVRemoteLoadingListController.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

using namespace vyra;

void BRVRemoteLoadingListController::startSpinnerInCellForSpecifier(const SpecifierPtr& row)
{
    // Clears the previous row first, since only one is remembered.
    stopSpinner();
    m_remoteLoadingSpecifier = row;
    auto indexPath = indexPathForSpecifier(row);
    if (!indexPath || !isViewLoaded())
        return;
    // Reloaded before the cell is fetched, as a reload may replace the cell and lose a spinner set
    // earlier.
    reloadSpecifier(row);
    auto cell = table()->cellForRowAtIndexPath(*indexPath);
    if (!cell)
        return;
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->startAnimating();
    cell->setAccessoryView(spinner);
    cell->detailTextLabel()->setHidden(true);
}

void BRVRemoteLoadingListController::stopSpinner()
{
    // Forgotten before any early return, so a row without a visible cell is cleared too.
    auto row = std::move(m_remoteLoadingSpecifier);
    m_remoteLoadingSpecifier = nullptr;
    if (!row)
        return;
    auto indexPath = indexPathForSpecifier(row);
    if (!indexPath || !isViewLoaded())
        return;
    if (auto cell = table()->cellForRowAtIndexPath(*indexPath)) {
        cell->setAccessoryView(nullptr);
        cell->detailTextLabel()->setHidden(false);
    }
    reloadSpecifier(row);
}

void BRVRemoteLoadingListController::reselect(const SpecifierPtr& row)
{
    auto indexPath = indexPathForSpecifier(row);
    if (!indexPath || !isViewLoaded())
        return;
    tableViewDidSelectRowAtIndexPath(*table(), *indexPath);
}
