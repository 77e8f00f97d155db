#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/ListTableCell.h"

#include <memory>

class QJFriendCell;

// Told around every state change of a friend cell, so the page can fade the slot's position indicator while
// the delete confirmation shows.
class QJFriendCellDelegate {
public:
    virtual ~QJFriendCellDelegate() = default;
    // `willTransition` is true before the change and false after it.
    virtual void friendCellWillTransitionToShowingDeleteConfirmation(QJFriendCell&, bool, bool) { }
};

// The row of one friend slot: its text starts right of the slot's clock-position indicator.
class QJFriendCell : public vyra::ListTableCell {
public:
    static constexpr const char* kReuseIdentifier = "QJFriendCell";

    QJFriendCell();
    std::string className() const override { return "QJFriendCell"; }

    std::shared_ptr<QJFriendCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<QJFriendCellDelegate>& delegate) { m_delegate = delegate; }
    // Room for the indicator on the left: padding, indicator, padding.
    vyra::EdgeInsets layoutMargins() const { return m_layoutMargins; }

    void willTransitionToState(unsigned state) override;
    void didTransitionToState(unsigned state) override;
    void prepareForReuse() override;

private:
    std::weak_ptr<QJFriendCellDelegate> m_delegate;
    vyra::EdgeInsets m_layoutMargins;
};

// Moves a friend cell's edit-mode circle right of the slot's indicator.
class QJFriendCellLayoutManager : public vyra::TableViewCellLayoutManager {
public:
    static const std::shared_ptr<QJFriendCellLayoutManager>& shared();
    vyra::Rect editingControlEndingRect(const vyra::TableViewCell& cell, unsigned state) const override;
};
