/*
 * Lays out the row of a friend slot and reports its state changes. The constructor reserves the
 * left margin and installs the shared layout manager, which shifts the edit control by that same
 * margin. Both transition methods call the base class first, then tell the delegate if it still
 * exists.
 */
#include "plugins/QJSettings/QJFriendCell.h"

#include "plugins/QJSettings/QJSettingsController.h"

using namespace vyra;

QJFriendCell::QJFriendCell()
    : ListTableCell(CellType::StaticText, kReuseIdentifier)
    , m_layoutMargins { 0, positionIndicatorPadding + positionIndicatorSize + positionIndicatorPadding, 0, 0 }
{
    setLayoutManager(QJFriendCellLayoutManager::shared());
    // The text starts at the left margin (62); the default inset is the list's 15.
    setIndentationWidth(m_layoutMargins.left - 15);
    // The level multiplies the width: one level of 62 - 15 = 47 moves the text from 15 to 62.
    setIndentationLevel(1);
    setSeparatorInset(EdgeInsets { 0, 47, 0, 0 });
}

void QJFriendCell::willTransitionToState(unsigned state)
{
    ListTableCell::willTransitionToState(state);
    if (auto delegate = m_delegate.lock())
        delegate->friendCellWillTransitionToShowingDeleteConfirmation(
            *this, true, state & TableViewCellStateMask::kShowingDeleteConfirmation);
}

void QJFriendCell::didTransitionToState(unsigned state)
{
    ListTableCell::didTransitionToState(state);
    if (auto delegate = m_delegate.lock())
        delegate->friendCellWillTransitionToShowingDeleteConfirmation(
            *this, false, state & TableViewCellStateMask::kShowingDeleteConfirmation);
}

void QJFriendCell::prepareForReuse()
{
    ListTableCell::prepareForReuse();
    // A recycled cell must not report to its former page; tableViewCellForRowAtIndexPath sets the
    // delegate again.
    m_delegate.reset();
}

const std::shared_ptr<QJFriendCellLayoutManager>& QJFriendCellLayoutManager::shared()
{
    static const auto manager = std::make_shared<QJFriendCellLayoutManager>();
    return manager;
}

Rect QJFriendCellLayoutManager::editingControlEndingRect(const TableViewCell& cell, unsigned state) const
{
    Rect rect = TableViewCellLayoutManager::editingControlEndingRect(cell, state);
    auto* friendCell = dynamic_cast<const QJFriendCell*>(&cell);
    // An empty rect stays as it is; otherwise x grows by 62 - 9 = 53.
    if (!rect.isEmpty() && friendCell && (state & TableViewCellStateMask::kShowingEditControl))
        rect.origin.x += friendCell->layoutMargins().left - 9;
    return rect;
}
