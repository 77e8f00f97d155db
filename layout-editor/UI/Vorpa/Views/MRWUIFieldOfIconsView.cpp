/*
 * Shows the nodes of an icon graph as views placed by a hex layout, and turns touches into
 * scrolling, dragging, taps and press feedback. Changes of offset or press state request a layout
 * pass, in which layoutIcons updates the layout with the current bounds and then places the views,
 * through the press applier while it has a state. Lookups go from cell to node to bundle
 * identifier to view, with points in content coordinates, whose origin is the middle of the field.
 * Graph, view factory and action delegate are held weakly, so someone else must keep them alive.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUIFieldOfIconsView.h"

#include "layout-editor/UI/Vorpa/Models/MRWHexIterators.h"
#include "layout-editor/UI/Vorpa/Models/MRWLog.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <limits>
#include <numbers>

using State = vyra::GestureRecognizerState;

namespace {

// The spacing of float values at 1, used as the tolerance when comparing completion values.
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr double kEditingLongPressDuration = 0.4;
constexpr double kLongPressDuration = 0.75;
constexpr double kPressFadeDuration = 0.1;
// The timing-curve field of the press fade.
constexpr unsigned kPressFadeOptions = 0x50000;

std::string describe(const MRWHexAppNodePtr& node)
{
    return node ? node->description() : "(null)";
}

}

// The order of the steps matters. Setting the layout uses the inertial updater and the three
// recognisers without null checks, so all of them must exist by then. The press applier is created
// last, which is why layoutIconView tests for it.
std::shared_ptr<MRWUIFieldOfIconsView> MRWUIFieldOfIconsView::create(const vyra::Rect& frame,
    const std::shared_ptr<MRWHexAppGraph>& iconGraph, const std::shared_ptr<MRWUIHexIconViewFactory>& viewFactory,
    uint32_t options)
{
    auto field = std::make_shared<MRWUIFieldOfIconsView>(frame);
    field->m_iconGraph = iconGraph;
    if (iconGraph)
        iconGraph->setDelegate(field);
    field->m_viewFactory = viewFactory;
    field->m_defaultPixelDiameter
        = viewFactory ? viewFactory->defaultPixelDiameter() : MRWHexLayout::kDefaultPixelDiameter;
    // A second, plain uniform layout that ignores scrolling: contentOffsetToCenterHex needs grid
    // positions that do not depend on the current offset.
    field->m_contentOffsetLayout = std::make_shared<MRWUniformHexLayout>(field->m_defaultPixelDiameter);
    // The app at cell (0, 0) is the first target. Without one the identifier stays empty and
    // targetHex falls back to that same cell.
    if (auto centre = iconGraph ? iconGraph->nodeAtHex({ 0, 0 }) : nullptr)
        field->m_targetBundleIdentifier = centre->bundleIdentifier();
    field->setAutoresizingMask(vyra::AutoresizingMask::kFlexibleWidth | vyra::AutoresizingMask::kFlexibleHeight);
    field->m_contentView = std::make_shared<vyra::View>();
    field->centerContentView();
    field->addSubview(field->m_contentView);
    field->loadIconViews();

    field->m_inertialUpdater = std::make_shared<MRWUIInertialUpdater>();
    field->m_inertialUpdater->setDelegate(field);

    // The field keeps the recognisers, so handlers that held the field strongly would form a cycle
    // and neither would be freed.
    std::weak_ptr<MRWUIFieldOfIconsView> weak = field;
    field->m_tapRecognizer = std::make_shared<MRWIconTapGestureRecognizer>([weak](vyra::GestureRecognizer& g) {
        if (auto self = weak.lock())
            self->handleIconTap(static_cast<MRWIconTapGestureRecognizer&>(g));
    });
    field->m_panRecognizer = std::make_shared<MRWPanGestureRecognizer>([weak](vyra::GestureRecognizer& g) {
        if (auto self = weak.lock())
            self->handlePanGesture(static_cast<MRWPanGestureRecognizer&>(g));
    });
    field->m_pinchRecognizer = std::make_shared<vyra::PinchGestureRecognizer>([weak](vyra::GestureRecognizer& g) {
        if (auto self = weak.lock())
            self->handlePinch(static_cast<vyra::PinchGestureRecognizer&>(g));
    });
    field->addGestureRecognizer(field->m_tapRecognizer);
    field->addGestureRecognizer(field->m_panRecognizer);
    field->addGestureRecognizer(field->m_pinchRecognizer);
    // Off until there is a layout. The call below switches them on as the options allow, because a
    // completion of 0 is a whole number.
    field->enableGestureRecognizers(false);

    field->setLayoutPercentCompleteAnimatedOptions(
        std::make_shared<MRWScrollableUniformHexLayout>(field->m_defaultPixelDiameter), 0, false, options);

    field->m_pressApplier = std::make_shared<MRWPressStateApplier>();
    field->m_pressApplier->setDelegate(field);
    return field;
}

MRWUIFieldOfIconsView::MRWUIFieldOfIconsView(const vyra::Rect& frame)
    : vyra::View(frame)
{
}

MRWUIFieldOfIconsView::~MRWUIFieldOfIconsView()
{
    // A run loop can hold a display link too, so the links are invalidated and not merely
    // released.
    for (auto* link : { &m_autoScrollLink, &m_kwlPanDisplayLink }) {
        if (*link)
            (*link)->invalidate();
    }
    if (m_contentOffsetAnimator)
        m_contentOffsetAnimator->cancel();
}

// Icon views

void MRWUIFieldOfIconsView::loadIconViews()
{
    auto graph = m_iconGraph.lock();
    if (!graph)
        return;
    for (const auto& node : *graph)
        createIconViewForNode(node);
}

void MRWUIFieldOfIconsView::createIconViewForNode(const MRWHexAppNodePtr& node)
{
    auto factory = m_viewFactory.lock();
    // Without a factory, or when it returns no view, the node simply stays unshown. Callers that
    // look a view up must therefore expect null even for a node in the graph.
    auto view = factory ? factory->createIconViewWithBundleIdentifier(node->bundleIdentifier()) : nullptr;
    if (!view)
        return;
    view->setNode(node);
    m_iconViewDict[node->bundleIdentifier()] = view;
    // The centre app lies behind every other icon.
    if (node->hex().isZero())
        m_contentView->insertSubviewAtIndex(view, 0);
    else
        m_contentView->addSubview(view);
}

MRWUIHexIconViewPtr MRWUIFieldOfIconsView::iconViewForBundleIdentifier(const std::string& bundleIdentifier) const
{
    auto found = m_iconViewDict.find(bundleIdentifier);
    return found == m_iconViewDict.end() ? nullptr : found->second;
}

MRWUIHexIconViewPtr MRWUIFieldOfIconsView::iconViewAtHexPoint(MRW::Hex hex) const
{
    // Null for an empty cell and also for a node that has no view, so a result means there is an
    // icon to show or touch.
    auto graph = m_iconGraph.lock();
    auto node = graph ? graph->nodeAtHex(hex) : nullptr;
    return node ? iconViewForBundleIdentifier(node->bundleIdentifier()) : nullptr;
}

// The block runs while the dictionary is being walked, so it must not add or remove icon views.
void MRWUIFieldOfIconsView::enumerateIconViewsWithBlock(
    const std::function<void(const MRWUIHexIconViewPtr&)>& block) const
{
    if (!block)
        return;
    for (const auto& [identifier, view] : m_iconViewDict)
        block(view);
}

// Graph changes

void MRWUIFieldOfIconsView::hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph&,
    const std::vector<MRWHexAppNodePtr>& addedNodes, const std::vector<MRWHexAppNodePtr>& removedNodes,
    const std::vector<MRWHexAppNodePtr>& movedNodes)
{
    // The layout is brought up to date first, since the added icons are placed with it straight
    // away.
    if (m_layout)
        m_layout->updateWithBounds(bounds());
    std::vector<MRWUIHexIconViewPtr> added;
    for (const auto& node : addedNodes) {
        createIconViewForNode(node);
        auto view = iconViewForBundleIdentifier(node->bundleIdentifier());
        if (!view)
            continue;
        // A new icon is laid out on its cell before it is scaled down, so it grows in place
        // instead of flying in from elsewhere.
        layoutIconView(view);
        view->setTransform(vyra::AffineTransform::scale(0.01, 0.01));
        view->setAlpha(0);
        added.push_back(view);
    }
    std::vector<MRWUIHexIconViewPtr> removed;
    vyra::View::animate(
        0.25, 0, vyra::ViewAnimationOptions::kBeginFromCurrentState,
        [&] {
            for (const auto& view : added) {
                view->setTransform(vyra::AffineTransform::identity());
                view->setAlpha(1);
            }
            bool targetRemoved = false;
            for (const auto& node : removedNodes) {
                // Only noted here, because choosing a new target must wait until the removed icons
                // are out of the dictionary.
                targetRemoved = targetRemoved || node->bundleIdentifier() == m_targetBundleIdentifier;
                auto view = iconViewForBundleIdentifier(node->bundleIdentifier());
                if (!view) {
                    MRWLogError("ERROR: no view for '" + node->bundleIdentifier() + "'");
                    continue;
                }
                // The drag ends before its icon shrinks away.
                if (view == m_dragView.lock())
                    endDragging();
                if (m_pressedIcon == view)
                    m_pressedIcon = nullptr;
                // Erased at once, so lookups and layout passes no longer reach the view while it
                // shrinks.
                m_iconViewDict.erase(node->bundleIdentifier());
                view->setTransform(vyra::AffineTransform::scale(0.01, 0.01));
                view->setAlpha(0);
                removed.push_back(view);
            }
            if (targetRemoved)
                setTargetHexToScrolledCenter();
            // Read after the removals, which may have ended the drag. A view still being dragged
            // is not pulled onto its cell, even if its node has moved.
            auto dragged = m_dragView.lock();
            for (const auto& node : movedNodes) {
                auto view = iconViewForBundleIdentifier(node->bundleIdentifier());
                if (view && view != dragged)
                    layoutIconView(view);
            }
        },
        [removed](bool) {
            for (const auto& view : removed)
                view->removeFromSuperview();
        });
}

// Layouts

void MRWUIFieldOfIconsView::setLayoutPercentCompleteAnimatedOptions(
    const MRWHexLayoutPtr& layout, float percentComplete, bool animated, uint32_t options)
{
    // Also serves to change only the options or the completion: with the layout already in use,
    // dragging, inertia and offset are left alone. The jiggling and editing states are read before
    // anything changes, so that the steps at the end can tell whether they were entered or left.
    cancelContentOffsetAnimation();
    bool wasJiggling = isJiggling();
    bool wasEditing = isEditing();
    bool layoutChanged = layout != m_layout;
    if (!layoutChanged) {
        m_options = options;
    } else {
        if (isDragging())
            endDragging();
        m_options = options;
        // Inertia still running belongs to the old layout's offset and would go on moving the new
        // one.
        m_inertialUpdater->endUpdating();
        m_layout = layout;
        if (m_layout) {
            // The target goes in before the update and the offset is read back after it, so the
            // field's own copy agrees with what the layout holds.
            m_layout->setTargetHex(targetHex());
            m_layout->updateWithBounds(bounds());
            m_contentOffset = m_layout->contentOffset();
        }
    }
    // Touches are accepted only at whole completion values: 0 and 1 pass, while 0.5, in the middle
    // of a transition, switches the recognisers off.
    enableGestureRecognizers(std::abs(percentComplete - std::trunc(percentComplete)) < kFloatEpsilon);
    if (m_layout && std::abs(m_layout->percentComplete() - percentComplete) >= kFloatEpsilon) {
        m_layout->setPercentComplete(percentComplete);
        setNeedsLayout();
    }
    // Views are told only when the state has flipped. The app at cell (0, 0) is left out and does
    // not receive the change.
    if (wasJiggling != isJiggling()) {
        bool jiggling = isJiggling();
        enumerateIconViewsWithBlock([jiggling](const MRWUIHexIconViewPtr& view) {
            if (view->node() && !view->node()->hex().isZero())
                view->setJiggling(jiggling);
        });
    }
    if (layoutChanged)
        layoutAnimated(animated);
    // An icon is picked up sooner while editing: after 0.4 seconds instead of 0.75.
    m_tapRecognizer->setLongPressDuration(isEditing() ? kEditingLongPressDuration : kLongPressDuration);
    // Cells may have changed hands during editing, so the target becomes whichever icon is now in
    // the middle.
    if (wasEditing && !isEditing())
        setTargetHexToScrolledCenter();
}

void MRWUIFieldOfIconsView::enableGestureRecognizers(bool enabled)
{
    // Every recogniser needs the flag, and all but the pan need an option as well. Editing counts
    // as a wish for long presses, so it turns on both the tap recogniser and its timer.
    m_recognizersEnabled = enabled;
    bool longPress = m_options & (MRWFieldOptionLongPress | MRWFieldOptionEditing);
    m_tapRecognizer->setLongPressEnabled(enabled && longPress);
    m_pinchRecognizer->setEnabled(enabled && (m_options & MRWFieldOptionZoom));
    m_tapRecognizer->setEnabled(
        enabled && (m_options & (MRWFieldOptionLongPress | MRWFieldOptionTap | MRWFieldOptionEditing)));
    m_panRecognizer->setEnabled(enabled);
}

void MRWUIFieldOfIconsView::centerContentView()
{
    auto b = bounds();
    // The origin is put at the middle of the field, so content point (0, 0) is its centre. In
    // bounds of 300 by 400 the frame starts at (150, 200).
    m_contentView->setFrame({ b.width() / 2, b.height() / 2, b.width(), b.height() });
}

void MRWUIFieldOfIconsView::layoutSubviews()
{
    vyra::View::layoutSubviews();
    centerContentView();
    layoutIcons();
}

void MRWUIFieldOfIconsView::layoutIcons()
{
    // The layout must know the current bounds before any attributes are read from it.
    if (m_layout)
        m_layout->updateWithBounds(bounds());
    for (const auto& [identifier, view] : m_iconViewDict)
        layoutIconView(view);
}

void MRWUIFieldOfIconsView::layoutIconView(const MRWUIHexIconViewPtr& view)
{
    auto node = view->node();
    if (!node || !m_layout)
        return;
    // Both branches start from the same layout, since the applier asks for its unpressed
    // attributes through originalLayoutAttributesForHex.
    if (m_pressApplier && m_pressApplier->isEnabled())
        view->applyLayoutAttributes(m_pressApplier->layoutAttributesForHex(node->hex()));
    else
        view->applyLayoutAttributes(m_layout->layoutAttributesForItemAtHex(node->hex()));
}

void MRWUIFieldOfIconsView::layoutAnimated(bool animated)
{
    // Without animation the icons are only marked for the next layout pass, so several changes in
    // a row cost one pass. With animation they are placed at once, inside the animation block.
    if (!animated) {
        setNeedsLayout();
        return;
    }
    vyra::View::animate(0.25, 0, vyra::ViewAnimationOptions::kBeginFromCurrentState, [this] { layoutIcons(); });
}

// Target

MRW::Hex MRWUIFieldOfIconsView::targetHex() const
{
    // The target is stored as an app, not a cell, so it follows the app when the graph moves it.
    // An unknown app or a lost graph gives cell (0, 0).
    auto graph = m_iconGraph.lock();
    auto node = graph ? graph->nodeWithBundleIdentifier(m_targetBundleIdentifier) : nullptr;
    return node ? node->hex() : MRW::Hex {};
}

void MRWUIFieldOfIconsView::setTargetBundleIdentifier(const std::string& bundleIdentifier)
{
    auto graph = m_iconGraph.lock();
    // A locked target is kept and the refused change is logged; the caller is not told.
    if (m_targetHexLocked) {
        auto current = graph ? graph->nodeWithBundleIdentifier(m_targetBundleIdentifier) : nullptr;
        auto wanted = graph ? graph->nodeWithBundleIdentifier(bundleIdentifier) : nullptr;
        MRWLogError("cannot change locked target " + describe(current) + " to " + describe(wanted));
        return;
    }
    // The cell is taken before and after the change, because two identifiers can resolve to the
    // same one, such as the (0, 0) fallback, and then no layout is needed.
    MRW::Hex old = targetHex();
    m_targetBundleIdentifier = bundleIdentifier;
    MRW::Hex now = targetHex();
    if (m_layout)
        m_layout->setTargetHex(now);
    if (!(now == old))
        setNeedsLayout();
}

MRW::Hex MRWUIFieldOfIconsView::centeredHex() const
{
    // Content point (0, 0) is the middle of the field, so this is the cell currently scrolled
    // there.
    return hexForPoint({ 0, 0 });
}

void MRWUIFieldOfIconsView::setTargetHexToScrolledCenter()
{
    auto graph = m_iconGraph.lock();
    MRW::Hex c = centeredHex();
    // Scrolling may stop over a gap in the arrangement; then the nearest icon is used. With no
    // icon at all the identifier becomes empty, and the target falls back to cell (0, 0).
    if (!graph || !graph->nodeAtHex(c)) {
        MRWLogError("ERROR: no icon at " + c.toString() + " (scrolling did not settle with icon centered)");
        c = closestIconHexToHex(c);
    }
    auto node = graph ? graph->nodeAtHex(c) : nullptr;
    setTargetBundleIdentifier(node ? node->bundleIdentifier() : std::string());
}

// Lookups

MRW::Hex MRWUIFieldOfIconsView::hexForPoint(vyra::Point contentPoint) const
{
    return m_layout ? m_layout->hexAtPoint(contentPoint) : MRW::Hex {};
}

MRW::Hex MRWUIFieldOfIconsView::closestIconHexToHex(MRW::Hex hex) const
{
    if (!m_layout)
        return {};
    // Measured from where the layout shows the cell now, with scrolling included, as the point
    // lookup expects.
    auto a = m_layout->layoutAttributesForItemAtHex(hex);
    return closestIconHexToPoint({ a.x, a.y });
}

MRW::Hex MRWUIFieldOfIconsView::closestIconHexToPoint(vyra::Point contentPoint) const
{
    MRW::Hex result;
    if (!m_layout)
        return result;
    MRW::Hex h = m_layout->hexAtPoint(contentPoint);
    // The usual case: the point lies on a cell with an icon, and no search is needed.
    if (iconViewAtHexPoint(h))
        return h;
    // No ring beyond the farthest icon can hold one: without any icon there is nothing to walk.
    int32_t farthest = -1;
    for (const auto& [identifier, view] : m_iconViewDict) {
        if (auto node = view->node())
            farthest = std::max(farthest, MRW::distance(node->hex(), h));
    }
    // Stays at -1 when no view has a node; the answer is then cell (0, 0), which need not hold an
    // icon.
    if (farthest < 1)
        return result;
    std::optional<int32_t> limit;
    double best = std::numeric_limits<float>::max();
    MRW::SpiralIterator spiral(h, MRW::SpiralIterator::limitForRings(farthest));
    while (auto step = spiral.next()) {
        int32_t away = MRW::distance(step.hex, h);
        if (limit && away > *limit)
            break;
        auto view = iconViewAtHexPoint(step.hex);
        if (!view)
            continue;
        // The first icon found does not end the search, as one ring further out may be nearer in a
        // straight line. On a uniform grid with a side of 27.5 and the point at a corner of h, a
        // second-ring icon can be 55 points away while a first-ring icon across the cell is about
        // 73 away.
        if (!limit)
            limit = away + 1;
        auto a = m_layout->layoutAttributesForItemAtHex(step.hex);
        double d = std::hypot(a.x - contentPoint.x, a.y - contentPoint.y);
        // At equal distances the icon met first on the spiral wins.
        if (d < best) {
            best = d;
            result = step.hex;
        }
    }
    return result;
}

// Scrolling

vyra::Point MRWUIFieldOfIconsView::contentOffsetToCenterHex(MRW::Hex hex) const
{
    if (!m_contentOffsetLayout)
        return {};
    // The unscrolled position of a cell is also the offset that brings it to the middle, since the
    // scrolled layout subtracts the offset. For 40-point icons cell (1, 0) needs about (47.6, 0).
    auto a = m_contentOffsetLayout->layoutAttributesForItemAtHex(hex);
    return { a.x, a.y };
}

void MRWUIFieldOfIconsView::setContentOffset(vyra::Point offset)
{
    // The offset is kept both here and in the layout, and the two must change together. The point
    // animator comes through here at every step, so this method must not cancel the animation.
    m_contentOffset = offset;
    if (m_layout)
        m_layout->setContentOffset(offset);
    layoutAnimated(false);
}

void MRWUIFieldOfIconsView::setContentOffsetAnimated(vyra::Point offset, bool animated)
{
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    // An earlier animation and inertial scrolling would both go on writing the offset, so they are
    // stopped before the new animation starts.
    cancelContentOffsetAnimation();
    m_inertialUpdater->endUpdating();
    std::weak_ptr<MRWUIFieldOfIconsView> weak = sharedAs<MRWUIFieldOfIconsView>();
    m_contentOffsetAnimator = MRWUIPointAnimator::animateFromPointToPointWithApplierCompletion(
        m_contentOffset, offset,
        [weak](vyra::Point p) {
            if (auto self = weak.lock())
                self->setContentOffset(p);
        },
        [weak] {
            if (auto self = weak.lock())
                self->m_contentOffsetAnimator.reset();
        });
}

void MRWUIFieldOfIconsView::cancelContentOffsetAnimation()
{
    // The local copy keeps the animator alive during cancel, even if its completion clears the
    // member.
    if (auto animator = m_contentOffsetAnimator)
        animator->cancel();
    m_contentOffsetAnimator.reset();
}

vyra::Point MRWUIFieldOfIconsView::inertialUpdaterWillDecelerateWithTarget(MRWUIInertialUpdater&, vyra::Point target)
{
    // The result is the distance still to travel, not a position. Recentring therefore returns the
    // negated offset, which ends at (0, 0).
    if (m_options & MRWFieldOptionRecenter)
        return { -m_contentOffset.x, -m_contentOffset.y };
    // Snaps to the icon nearest the predicted stop. From an offset of (40, 0), settling on cell
    // (1, 0) of the 40-point grid returns about (7.6, 0).
    MRW::Hex h = closestIconHexToPoint(target);
    return contentOffsetToCenterHex(h) - m_contentOffset;
}

void MRWUIFieldOfIconsView::inertialUpdaterScrolledWithDelta(MRWUIInertialUpdater&, vyra::Point delta)
{
    moveContentOffset(delta);
}

void MRWUIFieldOfIconsView::inertialUpdaterFinishedScrolling(MRWUIInertialUpdater&)
{
    // When recentring, the scroll returns to the origin and the target stays as it was.
    if (!(m_options & MRWFieldOptionRecenter))
        setTargetHexToScrolledCenter();
}

void MRWUIFieldOfIconsView::handlePanGesture(MRWPanGestureRecognizer& recognizer)
{
    if (isDragging())
        handleDraggingPan(recognizer);
    else
        handleScrollingPan(recognizer);
}

void MRWUIFieldOfIconsView::handleScrollingPan(MRWPanGestureRecognizer& recognizer)
{
    cancelContentOffsetAnimation();
    switch (recognizer.state()) {
    case State::Began:
        // A scroll has begun, so the touch may no longer count as a tap. The reset also drops the
        // long-press timer, which could otherwise start a drag in mid-scroll.
        m_tapRecognizer->setState(State::Cancelled);
        m_tapRecognizer->reset();
        m_lastTranslation = {};
        break;
    case State::Changed: {
        vyra::Point t = recognizer.translationInView(nullptr);
        // Previous minus current, because the offset runs against the finger: moving 10 points
        // left gives a delta of +10, and the larger offset shifts the icons left.
        vyra::Point delta = m_lastTranslation - t;
        m_lastTranslation = t;
        m_inertialUpdater->addDragDelta(delta);
        break;
    }
    case State::Ended:
    case State::Cancelled:
    case State::Failed:
        m_inertialUpdater->endDragging();
        break;
    case State::Possible:
        break;
    }
}

void MRWUIFieldOfIconsView::handlePinch(vyra::PinchGestureRecognizer& recognizer)
{
    // Visual only: layout, offset and hit testing stay as they are.
    switch (recognizer.state()) {
    case State::Began:
    case State::Changed:
        setTransform(vyra::AffineTransform::scale(recognizer.scale(), recognizer.scale()));
        break;
    case State::Ended:
    case State::Cancelled:
    case State::Failed:
        // The zoom is not kept: however the pinch ends, the field goes back to its normal size.
        vyra::View::animate(0.25, 0, vyra::ViewAnimationOptions::kBeginFromCurrentState,
            [this] { setTransform(vyra::AffineTransform::identity()); });
        break;
    case State::Possible:
        break;
    }
}

// Taps and press states

void MRWUIFieldOfIconsView::handleIconTap(MRWIconTapGestureRecognizer& recognizer)
{
    cancelContentOffsetAnimation();
    auto graph = m_iconGraph.lock();
    auto delegate = m_actionDelegate.lock();
    switch (recognizer.state()) {
    case State::Began:
        // Touching the field stops a scroll that is still coasting, before the cell under the
        // finger is looked up.
        m_inertialUpdater->endUpdating();
        m_touchedHex = hexForPoint(recognizer.locationInView(m_contentView.get()));
        beginPressStateForNode(graph ? graph->nodeAtHex(m_touchedHex) : nullptr);
        break;
    case State::Changed: {
        // The node is taken first, because endPressState clears the pressed icon. The press
        // feedback ends here since the icon may now be dragged instead.
        auto node = m_pressedIcon ? m_pressedIcon->node() : nullptr;
        endPressState();
        if (delegate)
            delegate->handleLongPress();
        attemptBeginDraggingNodeFromPoint(node, recognizer.locationInView(m_contentView.get()));
        break;
    }
    case State::Ended: {
        auto node = m_pressedIcon ? m_pressedIcon->node() : nullptr;
        endPressState();
        // A long press has been handled at Changed and is not a tap as well. If the icon was
        // picked up but m_didPanDrag is not set, the drag is ended here.
        if (recognizer.isLongPress()) {
            if (!m_didPanDrag && isDragging())
                endDragging();
            break;
        }
        // The node is null for an empty cell, for a node without a view, and for an icon removed
        // while it was pressed. The last two are therefore also reported as an empty cell when
        // that option is set.
        if (node) {
            setTargetBundleIdentifier(node->bundleIdentifier());
            if (delegate)
                delegate->tappedIconWithBundleIdentifier(node->bundleIdentifier());
        } else if ((m_options & MRWFieldOptionTapEmptyHex) && delegate) {
            delegate->tappedEmptyHex(m_touchedHex);
        }
        break;
    }
    case State::Cancelled:
        if (!m_didPanDrag && isDragging())
            endDragging();
        endPressState();
        break;
    case State::Failed:
    case State::Possible:
        break;
    }
}

void MRWUIFieldOfIconsView::beginPressStateForNode(const MRWHexAppNodePtr& node)
{
    // Recorded even when null, so a touch on an empty cell clears the node of the touch before.
    m_lastTouchedNode = node;
    if (!node)
        return;
    auto view = iconViewForBundleIdentifier(node->bundleIdentifier());
    if (view) {
        vyra::View::animate(kPressFadeDuration, 0, kPressFadeOptions, [view] { view->setAlpha(0.5); });
        m_pressedIcon = view;
    }
    // While editing, the icon only fades and its neighbours keep their places.
    if (!isEditing())
        m_pressApplier->setPressedHex(node->hex());
    layoutAnimated(false);
}

void MRWUIFieldOfIconsView::endPressState()
{
    // May be called without a press under way: there is then no view to fade back, and the applier
    // has no active state to reverse.
    if (auto view = m_pressedIcon)
        vyra::View::animate(
            0.25, 0, vyra::ViewAnimationOptions::kBeginFromCurrentState, [view] { view->setAlpha(1.0); });
    m_pressedIcon = nullptr;
    // This only starts the way back. The applier stays enabled and asks for layouts until its
    // springs have run out.
    m_pressApplier->clearPressedHex();
    layoutAnimated(false);
}

MRWHexLayoutAttributes MRWUIFieldOfIconsView::originalLayoutAttributesForHex(MRW::Hex hex)
{
    // Must read the layout directly: asking the applier from here would recurse without end, as it
    // calls this method for its starting values.
    return m_layout ? m_layout->layoutAttributesForItemAtHex(hex) : MRWHexLayoutAttributes {};
}

void MRWUIFieldOfIconsView::pressStateApplierDidUpdate()
{
    layoutAnimated(false);
}

// The performance harness

void MRWUIFieldOfIconsView::KWLPanAroundPanDistancePanCount(
    const std::string& testName, float panDistance, int panCount)
{
    if (m_kwlPanDisplayLink)
        m_kwlPanDisplayLink->invalidate();
    // Zero means not started; the first frame replaces it with its own timestamp, so the wait for
    // that frame is not counted.
    m_kwlPanStartTime = 0;
    m_kwlPanStartContentOffset = m_contentOffset;
    m_kwlPanDistance = panDistance;
    m_kwlPanTestName = testName;
    m_kwlPanCount = panCount;
    std::weak_ptr<MRWUIFieldOfIconsView> weak = sharedAs<MRWUIFieldOfIconsView>();
    m_kwlPanDisplayLink = vyra::DisplayLink::create([weak](vyra::DisplayLink& link) {
        if (auto self = weak.lock())
            self->updateKWL(link);
    });
    m_kwlPanDisplayLink->addToRunLoop();
}

void MRWUIFieldOfIconsView::updateKWL(vyra::DisplayLink& link)
{
    if (m_kwlPanStartTime == 0) {
        m_kwlPanStartTime = link.timestamp();
        vyra::Application::startedTest(m_kwlPanTestName);
    }
    double elapsed = link.timestamp() - m_kwlPanStartTime;
    // The count is also the run time in seconds. Each second covers half a circle around the
    // starting offset, so a count of 4 makes two full circles. With a count of 0 the test starts
    // and finishes in the same frame.
    if (elapsed < m_kwlPanCount) {
        double angle = std::numbers::pi * elapsed;
        setContentOffset({ m_kwlPanStartContentOffset.x + m_kwlPanDistance * std::sin(angle),
            m_kwlPanStartContentOffset.y + m_kwlPanDistance * std::cos(angle) });
        return;
    }
    vyra::Application::finishedTest(m_kwlPanTestName);
    // Holds the link until the method returns, since this code runs inside the link's own callback
    // and the member is about to be cleared.
    auto keep = m_kwlPanDisplayLink;
    m_kwlPanDisplayLink->invalidate();
    m_kwlPanDisplayLink.reset();
    m_kwlPanTestName.clear();
    setContentOffset(m_kwlPanStartContentOffset);
}
