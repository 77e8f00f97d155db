#pragma once

#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraph.h"
#include "layout-editor/UI/Vorpa/Models/MRWHexAppGraphDelegate.h"
#include "layout-editor/UI/Vorpa/Models/MRWScrollableUniformHexLayout.h"
#include "layout-editor/UI/Vorpa/Views/MRWIconTapGestureRecognizer.h"
#include "layout-editor/UI/Vorpa/Views/MRWPanGestureRecognizer.h"
#include "layout-editor/UI/Vorpa/Views/MRWPressStateApplier.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIHexIconView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIInertialUpdater.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIPointAnimator.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/PinchGestureRecognizer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

// Option bits of the field, at creation and for every layout set-up.
enum MRWFieldOption : uint32_t {
    MRWFieldOptionLongPress = 1, // long press after 0.75 s starts a drag
    MRWFieldOptionZoom = 2, // pinch zooms the picture
    MRWFieldOptionTap = 4, // taps reported
    MRWFieldOptionEditing = 8, // long press after 0.4 s, no press springs, leaving retargets
    MRWFieldOptionJiggling = 16, // every icon but the centre one jiggles
    MRWFieldOptionRecenter = 32, // a fling always comes back to offset (0, 0) and keeps the target
    MRWFieldOptionTapEmptyHex = 64, // a tap on an empty cell is reported
};

// Makes the view of one app; the field asks for one per node.
class MRWUIHexIconViewFactory {
public:
    virtual ~MRWUIHexIconViewFactory() = default;
    virtual float defaultPixelDiameter() = 0;
    // Null: the app has no view and every view operation skips it.
    virtual MRWUIHexIconViewPtr createIconViewWithBundleIdentifier(const std::string& bundleIdentifier) = 0;
};

class MRWUIHexIconActionDelegate {
public:
    virtual ~MRWUIHexIconActionDelegate() = default;
    virtual void tappedIconWithBundleIdentifier(const std::string&) { }
    virtual void tappedEmptyHex(MRW::Hex) { }
    virtual void handleLongPress() { }
    // A drag ended with a drop: the arrangement is final and committed.
    virtual void iconsEdited() { }
};

// The interactive field of app icons on the hex grid. It keeps one view per app of the graph (whose delegate
// it is, animating every change), scrolls with a one-finger pan that continues with inertia and settles with
// an icon at the centre, zooms the picture with a pinch, shrinks pressed icons, reports taps, and moves an
// icon by long press and drag (the graph makes room for every cell the finger passes).
//
//   auto field = MRWUIFieldOfIconsView::create(bounds, graph, factory, MRWFieldOptionEditing | MRWFieldOptionZoom);
//   field->setActionDelegate(pane);   // iconsEdited() after every drop
//
// Coordinates of the content view are measured from the field's centre. Main thread only; every timer,
// display link and spring runs on the platform clock.
class MRWUIFieldOfIconsView : public vyra::View,
                              public MRWHexAppGraphDelegate,
                              public MRWUIInertialUpdaterDelegate,
                              public MRWPressStateApplierDelegate {
public:
    // Autoscroll direction bits.
    static constexpr uint32_t kAutoScrollTop = 1, kAutoScrollBottom = 2, kAutoScrollLeft = 4, kAutoScrollRight = 8;
    static constexpr float kDragFingerOffset = 50;
    static constexpr float kAutoScrollStep = 2;

    static std::shared_ptr<MRWUIFieldOfIconsView> create(const vyra::Rect& frame,
        const std::shared_ptr<MRWHexAppGraph>& iconGraph, const std::shared_ptr<MRWUIHexIconViewFactory>& viewFactory,
        uint32_t options);
    explicit MRWUIFieldOfIconsView(const vyra::Rect& frame);
    ~MRWUIFieldOfIconsView() override;
    std::string className() const override { return "MRWUIFieldOfIconsView"; }

    void setLayoutPercentCompleteAnimatedOptions(
        const MRWHexLayoutPtr& layout, float percentComplete, bool animated, uint32_t options);
    void layoutAnimated(bool animated);
    void layoutSubviews() override;

    std::weak_ptr<MRWUIHexIconActionDelegate> actionDelegate() const { return m_actionDelegate; }
    void setActionDelegate(std::weak_ptr<MRWUIHexIconActionDelegate> delegate)
    {
        m_actionDelegate = std::move(delegate);
    }

    // Target.
    void setTargetBundleIdentifier(const std::string& bundleIdentifier);
    const std::string& targetBundleIdentifier() const { return m_targetBundleIdentifier; }
    MRW::Hex targetHex() const;
    void lockTargetHex() { m_targetHexLocked = true; }
    void unlockTargetHex() { m_targetHexLocked = false; }
    MRW::Hex centeredHex() const;
    void setTargetHexToScrolledCenter();

    // Scrolling.
    vyra::Point contentOffset() const { return m_contentOffset; }
    void setContentOffset(vyra::Point offset);
    void setContentOffsetAnimated(vyra::Point offset, bool animated);
    void moveContentOffset(vyra::Point delta) { setContentOffset(m_contentOffset + delta); }
    vyra::Point contentOffsetToCenterHex(MRW::Hex hex) const;
    bool isAnimatingContentOffset() const { return m_contentOffsetAnimator != nullptr; }

    // Lookups.
    MRWUIHexIconViewPtr iconViewForBundleIdentifier(const std::string& bundleIdentifier) const;
    MRWUIHexIconViewPtr iconViewAtHexPoint(MRW::Hex hex) const;
    void enumerateIconViewsWithBlock(const std::function<void(const MRWUIHexIconViewPtr&)>& block) const;
    MRW::Hex hexForPoint(vyra::Point contentPoint) const;
    MRW::Hex closestIconHexToHex(MRW::Hex hex) const;
    MRW::Hex closestIconHexToPoint(vyra::Point contentPoint) const;

    // State.
    uint32_t options() const { return m_options; }
    bool isEditing() const { return m_options & MRWFieldOptionEditing; }
    bool isJiggling() const { return m_options & MRWFieldOptionJiggling; }
    const MRWHexLayoutPtr& layout() const { return m_layout; }
    float defaultPixelDiameter() const { return m_defaultPixelDiameter; }
    const MRWHexAppNodePtr& lastTouchedNode() const { return m_lastTouchedNode; }
    bool recognizersEnabled() const { return m_recognizersEnabled; }
    const std::shared_ptr<vyra::View>& contentView() const { return m_contentView; }
    const std::shared_ptr<MRWIconTapGestureRecognizer>& tapRecognizer() const { return m_tapRecognizer; }
    const std::shared_ptr<MRWPanGestureRecognizer>& panRecognizer() const { return m_panRecognizer; }
    const std::shared_ptr<vyra::PinchGestureRecognizer>& pinchRecognizer() const { return m_pinchRecognizer; }
    const std::shared_ptr<MRWUIInertialUpdater>& inertialUpdater() const { return m_inertialUpdater; }
    const std::shared_ptr<MRWPressStateApplier>& pressApplier() const { return m_pressApplier; }

    // Dragging.
    bool isDragging() const { return !m_dragView.expired(); }
    MRWHexAppNodePtr draggingNode() const;
    bool attemptBeginDraggingNodeFromPoint(const MRWHexAppNodePtr& node, vyra::Point contentPoint);
    void endDragging();
    bool isAutoScrolling() const { return m_autoScrolling; }
    uint32_t autoScrollDirection() const { return m_autoScrollDirection; }
    bool canAutoScrollInDirection(uint32_t direction) const;
    void checkAutoScroll(vyra::Point fieldPoint);
    // One display frame of autoscroll.
    void autoScroll();

    // The scripted performance harness: circles the content at `panDistance` around where it is, one turn
    // every 2 s, for `panCount` seconds, then puts it back; the test's start and end go to the application.
    void KWLPanAroundPanDistancePanCount(const std::string& testName, float panDistance, int panCount);
    bool isRunningHarnessPan() const { return m_kwlPanDisplayLink != nullptr; }

    // MRWHexAppGraphDelegate
    void hexAppGraphAddedNodesRemovedNodesMovedNodes(MRWHexAppGraph& graph,
        const std::vector<MRWHexAppNodePtr>& addedNodes, const std::vector<MRWHexAppNodePtr>& removedNodes,
        const std::vector<MRWHexAppNodePtr>& movedNodes) override;
    // MRWUIInertialUpdaterDelegate
    vyra::Point inertialUpdaterWillDecelerateWithTarget(MRWUIInertialUpdater&, vyra::Point target) override;
    void inertialUpdaterScrolledWithDelta(MRWUIInertialUpdater&, vyra::Point delta) override;
    void inertialUpdaterFinishedScrolling(MRWUIInertialUpdater&) override;
    // MRWPressStateApplierDelegate
    MRWHexLayoutAttributes originalLayoutAttributesForHex(MRW::Hex hex) override;
    void pressStateApplierDidUpdate() override;

private:
    void loadIconViews();
    void createIconViewForNode(const MRWHexAppNodePtr& node);
    void layoutIcons();
    void layoutIconView(const MRWUIHexIconViewPtr& view);
    void enableGestureRecognizers(bool enabled);
    void cancelContentOffsetAnimation();
    void centerContentView();

    void handleIconTap(MRWIconTapGestureRecognizer& recognizer);
    void handlePanGesture(MRWPanGestureRecognizer& recognizer);
    void handleScrollingPan(MRWPanGestureRecognizer& recognizer);
    void handlePinch(vyra::PinchGestureRecognizer& recognizer);
    void beginPressStateForNode(const MRWHexAppNodePtr& node);
    void endPressState();

    void beginDraggingViewAtPointNode(const MRWUIHexIconViewPtr& view, vyra::Point point, const MRWHexAppNodePtr& node);
    void handleDraggingPan(MRWPanGestureRecognizer& recognizer);
    void dragToPointTranslation(vyra::Point point, vyra::Point translation);
    void activateAutoScrolling();
    void deactivateAutoScrolling();
    void finishAutoscroll() { deactivateAutoScrolling(); }

    void updateKWL(vyra::DisplayLink& link);

    uint32_t m_options = 0;
    std::shared_ptr<vyra::View> m_contentView;
    std::map<std::string, MRWUIHexIconViewPtr> m_iconViewDict;
    std::weak_ptr<MRWHexAppGraph> m_iconGraph;
    std::weak_ptr<MRWUIHexIconViewFactory> m_viewFactory;
    bool m_recognizersEnabled = false;
    bool m_targetHexLocked = false;
    float m_defaultPixelDiameter = 0;
    std::shared_ptr<MRWUniformHexLayout> m_contentOffsetLayout;
    std::shared_ptr<MRWPanGestureRecognizer> m_panRecognizer;
    std::shared_ptr<MRWUIInertialUpdater> m_inertialUpdater;
    vyra::Point m_contentOffset;
    vyra::Point m_lastTranslation;
    std::shared_ptr<vyra::DisplayLink> m_autoScrollLink;
    bool m_autoScrolling = false;
    uint32_t m_autoScrollDirection = 0;
    std::shared_ptr<MRWUIPointAnimator> m_contentOffsetAnimator;
    std::shared_ptr<MRWIconTapGestureRecognizer> m_tapRecognizer;
    MRW::Hex m_touchedHex;
    MRWUIHexIconViewPtr m_pressedIcon;
    std::shared_ptr<MRWPressStateApplier> m_pressApplier;
    vyra::Point m_dragStartPoint;
    std::weak_ptr<MRWUIHexIconView> m_dragView;
    bool m_didPanDrag = false;
    std::shared_ptr<vyra::PinchGestureRecognizer> m_pinchRecognizer;
    std::shared_ptr<vyra::DisplayLink> m_kwlPanDisplayLink;
    double m_kwlPanStartTime = 0;
    vyra::Point m_kwlPanStartContentOffset;
    int m_kwlPanCount = 0;
    float m_kwlPanDistance = 0;
    std::string m_kwlPanTestName;
    MRWHexAppNodePtr m_lastTouchedNode;
    std::weak_ptr<MRWUIHexIconActionDelegate> m_actionDelegate;
    std::string m_targetBundleIdentifier;
    MRWHexLayoutPtr m_layout;
};
