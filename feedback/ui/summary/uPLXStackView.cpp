/*
 * Stacks views vertically at full width with a fixed gap, using constraints it generates itself.
 * The managed list holds the order; inserting or removing a view edits that list and requests a
 * constraint update. updateConstraints then drops the view's constraints and derives a fresh set
 * from the list. The list is guarded by a mutex, which is released before calls that add or remove
 * subviews, because willRemoveSubview locks it too.
 */
#include "feedback/ui/summary/uPLXStackView.h"

#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

namespace {

using vyra::LayoutAttribute;
using vyra::LayoutConstraint;
using vyra::LayoutRelation;

using vyra::LayoutPriority::kDefaultLow;
using vyra::LayoutPriority::kRequired;

}

uPLXStackView::uPLXStackView(const vyra::Rect& frame)
    : vyra::View(frame)
{
    setTranslatesAutoresizingMaskIntoConstraints(false);
}

// Returns a copy, so the caller can iterate while the stack changes.
std::vector<std::shared_ptr<vyra::View>> uPLXStackView::managedViews() const
{
    std::lock_guard lock(m_mutex);
    return m_managedViews;
}

// Rebuilds at once, unlike insertions and removals, which wait for the next constraint update.
void uPLXStackView::setViewSpacing(double spacing)
{
    m_viewSpacing = spacing;
    rebuildConstraints();
}

// Required compression resistance keeps a view from being squeezed below its content height when
// the stack is short of room.
void uPLXStackView::adopt(const std::shared_ptr<vyra::View>& view)
{
    view->setContentCompressionResistancePriorityForAxis(kRequired, vyra::LayoutAxis::Vertical);
    addSubview(view);
}

void uPLXStackView::appendView(const std::shared_ptr<vyra::View>& view)
{
    insertViewAtIndex(view, managedViews().size());
}

void uPLXStackView::prependView(const std::shared_ptr<vyra::View>& view)
{
    insertViewAtIndex(view, 0);
}

// Inserting a view that is already managed moves it. The index counts after its old entry is taken
// out: moving A to 2 in A, B, C gives B, C, A. Larger indexes are clamped to the end, and null is
// ignored.
void uPLXStackView::insertViewAtIndex(const std::shared_ptr<vyra::View>& view, size_t index)
{
    if (!view)
        return;
    adopt(view);
    {
        std::lock_guard lock(m_mutex);
        m_managedViews.erase(std::remove(m_managedViews.begin(), m_managedViews.end(), view), m_managedViews.end());
        m_managedViews.insert(m_managedViews.begin() + long(std::min(index, m_managedViews.size())), view);
    }
    setNeedsUpdateConstraints();
}

void uPLXStackView::setViews(const std::vector<std::shared_ptr<vyra::View>>& views)
{
    removeAllViews();
    for (auto& view : views) {
        if (!view)
            continue;
        adopt(view);
        std::lock_guard lock(m_mutex);
        m_managedViews.push_back(view);
    }
    setNeedsUpdateConstraints();
}

// Clears the list first, so willRemoveSubview finds no entry for the departing views and requests
// no update for each. Every subview goes, whether managed or not.
void uPLXStackView::removeAllViews()
{
    {
        std::lock_guard lock(m_mutex);
        m_managedViews.clear();
    }
    // A copy, because removing a view changes the list being walked.
    auto subviews = this->subviews();
    for (auto& view : subviews)
        view->removeFromSuperview();
    auto own = constraints();
    removeConstraints(own);
}

// Keeps the list right when a view is taken out directly rather than through the stack's own
// methods.
void uPLXStackView::willRemoveSubview(const std::shared_ptr<vyra::View>& view)
{
    vyra::View::willRemoveSubview(view);
    bool managed = false;
    {
        std::lock_guard lock(m_mutex);
        auto at = std::find(m_managedViews.begin(), m_managedViews.end(), view);
        if (at != m_managedViews.end()) {
            m_managedViews.erase(at);
            managed = true;
        }
    }
    if (managed)
        setNeedsUpdateConstraints();
}

// Chains the views from top to bottom. With views A and B and a spacing of 8, A's top meets the
// stack's top, B's top lies 8 below A's bottom, and B's bottom meets the stack's bottom. An empty
// list gives no constraints.
std::vector<std::shared_ptr<LayoutConstraint>> uPLXStackView::constraintsForAllManagedViews()
{
    std::vector<std::shared_ptr<vyra::View>> views;
    {
        std::lock_guard lock(m_mutex);
        // Views that now have another parent are dropped first, since a constraint to a view
        // outside this hierarchy cannot be installed.
        m_managedViews.erase(std::remove_if(m_managedViews.begin(), m_managedViews.end(),
                                 [this](auto& view) { return view->superviewPointer() != this; }),
            m_managedViews.end());
        views = m_managedViews;
    }
    std::vector<std::shared_ptr<LayoutConstraint>> all;
    if (views.empty())
        return all;
    auto self = sharedAs<vyra::View>();
    auto sides = [&](const std::shared_ptr<vyra::View>& view) {
        auto pinned = LayoutConstraint::constraintsWithVisualFormat("|[v]|", 0, {}, { { "v", view } });
        if (pinned)
            all.insert(all.end(), pinned->begin(), pinned->end());
    };
    sides(views.front());
    all.push_back(LayoutConstraint::constraintWithItem(
        views.front(), LayoutAttribute::Top, LayoutRelation::Equal, self, LayoutAttribute::Top, 1, 0));
    for (size_t i = 1; i < views.size(); ++i) {
        all.push_back(LayoutConstraint::constraintWithItem(views[i], LayoutAttribute::Top, LayoutRelation::Equal,
            views[i - 1], LayoutAttribute::Bottom, 1, m_viewSpacing));
        sides(views[i]);
    }
    auto bottom = LayoutConstraint::constraintWithItem(
        views.back(), LayoutAttribute::Bottom, LayoutRelation::Equal, self, LayoutAttribute::Bottom, 1, 0);
    // The low priority lets the stack be taller than its content without stretching the last view
    // against stronger constraints.
    bottom->setPriority(kDefaultLow);
    all.push_back(bottom);
    return all;
}

// Removes all constraints this view holds, not just generated ones, so a constraint added to the
// stack from outside is lost at the next rebuild.
void uPLXStackView::rebuildConstraints()
{
    auto own = constraints();
    removeConstraints(own);
    addConstraints(constraintsForAllManagedViews());
}

void uPLXStackView::updateConstraints()
{
    rebuildConstraints();
    vyra::View::updateConstraints();
}

// Lays out the children in the same pass, after the base class has handled the stack itself.
void uPLXStackView::layoutSubviews()
{
    vyra::View::layoutSubviews();
    for (auto& view : subviews())
        view->layoutIfNeeded();
}
