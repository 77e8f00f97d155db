// The drag-and-drop half of the icon field: lifting an icon, moving it cell by cell, autoscroll near the
// edges, and the drop or cancel.
#include "layout-editor/UI/Vorpa/Views/MRWUIFieldOfIconsView.h"

using State = vyra::GestureRecognizerState;

namespace {

// A dragged icon is drawn 50 pt above the finger, where the finger does not hide it.
vyra::Point OffsetLocationForDragging(vyra::Point p)
{
    return { p.x, p.y - MRWUIFieldOfIconsView::kDragFingerOffset };
}

}

// Null when nothing is being dragged, and also when the dragged view has gone, since the field
// holds it only weakly.
MRWHexAppNodePtr MRWUIFieldOfIconsView::draggingNode() const
{
    auto view = m_dragView.lock();
    return view ? view->node() : nullptr;
}

// A false return leaves the drag state untouched, so the caller can treat the touch as something
// else. The graph isn't changed here; it is first committed when the pan begins.
bool MRWUIFieldOfIconsView::attemptBeginDraggingNodeFromPoint(const MRWHexAppNodePtr& node, vyra::Point contentPoint)
{
    // The centre app never moves.
    if (!node || node->hex().isZero())
        return false;
    auto view = iconViewForBundleIdentifier(node->bundleIdentifier());
    if (!view)
        return false;
    beginDraggingViewAtPointNode(view, OffsetLocationForDragging(contentPoint), node);
    return true;
}

void MRWUIFieldOfIconsView::beginDraggingViewAtPointNode(
    const MRWUIHexIconViewPtr& view, vyra::Point point, const MRWHexAppNodePtr&)
{
    m_dragView = view;
    m_didPanDrag = false;
    // Subview order decides drawing order, so the lifted icon must come last to pass over its
    // neighbours.
    m_contentView->bringSubviewToFront(view);
    view->beginDraggingAtPoint(point);
}

void MRWUIFieldOfIconsView::handleDraggingPan(MRWPanGestureRecognizer& recognizer)
{
    auto graph = m_iconGraph.lock();
    auto step = [&] {
        dragToPointTranslation(OffsetLocationForDragging(recognizer.locationInView(m_contentView.get())),
            recognizer.translationInView(m_contentView.get()));
    };
    switch (recognizer.state()) {
    case State::Began:
        // The start point carries the same 50 pt lift as the drawn icon, so cells are later picked
        // under the icon and not under the finger.
        m_dragStartPoint = OffsetLocationForDragging(recognizer.touchPointInView(m_contentView.get()));
        // What a cancel returns to.
        if (graph)
            graph->commitMove();
        step();
        break;
    case State::Changed:
        // This takes field coordinates, while the step uses content ones. It runs first because
        // the step leaves the graph alone whenever autoscroll is on.
        checkAutoScroll(recognizer.locationInView(this));
        step();
        break;
    case State::Ended: {
        // Autoscroll has to stop before the last step, which would otherwise return early and
        // never move the node to the cell under the drop.
        finishAutoscroll();
        step();
        endDragging();
        if (auto delegate = m_actionDelegate.lock())
            delegate->iconsEdited();
        break;
    }
    case State::Cancelled:
    case State::Failed:
        // The revert must come before endDragging(), which makes final whatever cell the node
        // holds at that moment. iconsEdited() isn't sent on this path.
        if (graph)
            graph->revertMove();
        endDragging();
        break;
    case State::Possible:
        break;
    }
}

void MRWUIFieldOfIconsView::dragToPointTranslation(vyra::Point point, vyra::Point translation)
{
    m_didPanDrag = true;
    auto view = m_dragView.lock();
    if (!view)
        return;
    view->dragToPoint(point);
    // During autoscroll only the view follows the finger; the arrangement waits until the finger
    // is back inside the edge bands.
    if (m_autoScrolling)
        return;
    // A touch at (100, 80) gives the start point (100, 30); after a translation of (40, 0) the
    // cell is looked up at (140, 30).
    MRW::Hex cell = hexForPoint(m_dragStartPoint + translation);
    // Over the centre the arrangement stays as it was at the last other cell.
    if (cell.isZero())
        return;
    // Passing false keeps the move provisional, so a cancel can still undo it; endDragging()
    // repeats the move with true.
    if (auto graph = m_iconGraph.lock())
        graph->moveNodeToHexFinal(view->node(), cell, false);
}

void MRWUIFieldOfIconsView::endDragging()
{
    m_didPanDrag = false;
    finishAutoscroll();
    auto view = m_dragView.lock();
    auto graph = m_iconGraph.lock();
    if (view && view->node()) {
        MRW::Hex cell = view->node()->hex();
        // A dragged app that left the graph (removed mid-drag) has no move to make final.
        if (graph && graph->nodeWithBundleIdentifier(view->node()->bundleIdentifier()) == view->node()) {
            graph->moveNodeToHexFinal(view->node(), cell, true);
            graph->commitMove();
        }
        // The cell is read again because the final move has run since. Without a layout the view
        // gets default attributes.
        view->endDraggingToLayoutAttributes(
            m_layout ? m_layout->layoutAttributesForItemAtHex(view->node()->hex()) : MRWHexLayoutAttributes {});
    }
    // Cleared last, so isDragging() and draggingNode() still answer for this icon while the final
    // move is made.
    m_dragView.reset();
}

// Autoscroll

void MRWUIFieldOfIconsView::checkAutoScroll(vyra::Point p)
{
    // A 60 pt icon gives a 40 pt band. In a 300 by 500 field, a finger at (270, 480) is 30 pt from
    // the right and 20 pt from the bottom, so both bits are set: 8 | 2 = 10.
    double band = m_defaultPixelDiameter * 2.0 / 3.0;
    double w = bounds().width(), h = bounds().height();
    vyra::Rect inset(band, band, w - 2 * band, h - 2 * band);
    if (inset.contains(p)) {
        deactivateAutoScrolling();
        return;
    }
    uint32_t direction = 0;
    if (std::abs(p.x - w) < band)
        direction |= kAutoScrollRight;
    else if (std::abs(p.x) < band)
        direction |= kAutoScrollLeft;
    if (std::abs(p.y - h) < band)
        direction |= kAutoScrollBottom;
    else if (std::abs(p.y) < band)
        direction |= kAutoScrollTop;
    m_autoScrollDirection = direction;
    activateAutoScrolling();
}

void MRWUIFieldOfIconsView::activateAutoScrolling()
{
    m_autoScrolling = true;
    // A running link is kept, so a change of direction takes effect on its next frame.
    if (m_autoScrollLink)
        return;
    // The field owns the link, so a strong capture in its callback would keep the field alive.
    std::weak_ptr<MRWUIFieldOfIconsView> weak = sharedAs<MRWUIFieldOfIconsView>();
    m_autoScrollLink = vyra::DisplayLink::create([weak](vyra::DisplayLink&) {
        if (auto self = weak.lock())
            self->autoScroll();
    });
    m_autoScrollLink->addToRunLoop();
}

void MRWUIFieldOfIconsView::deactivateAutoScrolling()
{
    m_autoScrolling = false;
    if (!m_autoScrollLink)
        return;
    m_autoScrollLink->invalidate();
    m_autoScrollLink.reset();
}

void MRWUIFieldOfIconsView::autoScroll()
{
    // Each axis is decided separately: in a corner, one can stop while the other goes on.
    float dy = 0, dx = 0;
    if ((m_autoScrollDirection & kAutoScrollTop) && canAutoScrollInDirection(kAutoScrollTop))
        dy = -kAutoScrollStep;
    else if ((m_autoScrollDirection & kAutoScrollBottom) && canAutoScrollInDirection(kAutoScrollBottom))
        dy = kAutoScrollStep;
    if ((m_autoScrollDirection & kAutoScrollLeft) && canAutoScrollInDirection(kAutoScrollLeft))
        dx = -kAutoScrollStep;
    else if ((m_autoScrollDirection & kAutoScrollRight) && canAutoScrollInDirection(kAutoScrollRight))
        dx = kAutoScrollStep;
    if (dx == 0 && dy == 0)
        return;
    setContentOffset(m_contentOffset + vyra::Point { dx, dy });
    // The icon drifts with the content until the finger moves again.
    if (auto view = m_dragView.lock())
        view->dragToPoint(view->center() + vyra::Point { dx, dy });
}

bool MRWUIFieldOfIconsView::canAutoScrollInDirection(uint32_t direction) const
{
    auto graph = m_iconGraph.lock();
    if (!graph || !m_layout)
        return false;
    double w = bounds().width(), h = bounds().height();
    auto dragged = draggingNode();
    for (const auto& node : graph->allNodes()) {
        // The lifted icon doesn't count, so it can't keep the scroll going by itself.
        if (node == dragged)
            continue;
        auto a = m_layout->layoutAttributesForItemAtHex(node->hex());
        double s = a.diameter, half = s / 2;
        // Content-view coordinates are measured from the field's centre.
        vyra::Point c { a.x + w / 2, a.y + h / 2 };
        vyra::Rect rect;
        // Each rectangle is the field grown by half an icon, less an icon-wide strip on the side
        // opposite the scroll. With a 500 pt height and 60 pt icons, scrolling to the top needs a
        // centre between y = -30 and 470, so it stops before the last icon slips out at the
        // bottom.
        switch (direction) {
        case kAutoScrollTop:
            rect = { -half, -half, w + s, h };
            break;
        case kAutoScrollBottom:
            rect = { -half, half, w + s, h };
            break;
        case kAutoScrollLeft:
            rect = { -half, -half, w, h + s };
            break;
        case kAutoScrollRight:
            rect = { half, -half, w, h + s };
            break;
        default:
            // Combined bits match no case and end in false, so callers must ask about one
            // direction at a time.
            continue;
        }
        if (rect.contains(c))
            return true;
    }
    return false;
}
