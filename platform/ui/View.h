#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class AppearanceSettings;
class GestureRecognizer;
class GraphicsContext;
class Layer;
class LayoutConstraint;
class MotionEffect;
enum class LayoutAxis;
class ViewController;
class Window;
class ScreenTextWriter;

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Which edges and sizes follow the superview when its size changes.
namespace AutoresizingMask {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kFlexibleLeftMargin = 1 << 0;
inline constexpr unsigned kFlexibleWidth = 1 << 1;
inline constexpr unsigned kFlexibleRightMargin = 1 << 2;
inline constexpr unsigned kFlexibleTopMargin = 1 << 3;
inline constexpr unsigned kFlexibleHeight = 1 << 4;
inline constexpr unsigned kFlexibleBottomMargin = 1 << 5;
}

namespace ViewAnimationOptions {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kAllowUserInteraction = 1 << 1;
inline constexpr unsigned kBeginFromCurrentState = 1 << 2;
inline constexpr unsigned kCurveEaseInOut = 0;
inline constexpr unsigned kCurveEaseIn = 1 << 16;
inline constexpr unsigned kCurveEaseOut = 2 << 16;
inline constexpr unsigned kCurveLinear = 3 << 16;
inline constexpr unsigned kTransitionCrossDissolve = 5 << 20;
}

// A rectangle in the view tree: geometry, state, subviews in order, layout and touches. Views are made
// with std::make_shared (the tree links them weakly to their superview and window).
class View : public Responder {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    std::string className() const override { return "View"; }

    // Geometry. The frame is in the superview's coordinates; the bounds' origin is the scroll offset of
    // the content. A transform is applied about the center.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return m_bounds; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return m_center; }
    void setCenter(Point center);
    AffineTransform transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);

    double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    // Inherited from the superview when not set; the window's default when nothing in the chain sets it.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    virtual void tintColorDidChange() { }
    bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips) { m_clipsToBounds = clips; }
    ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode) { m_contentMode = mode; }
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    bool isMultipleTouchEnabled() const { return m_multipleTouchEnabled; }
    void setMultipleTouchEnabled(bool enabled) { m_multipleTouchEnabled = enabled; }
    long tag() const { return m_tag; }
    void setTag(long tag) { m_tag = tag; }

    const std::string& accessibilityIdentifier() const { return m_accessibilityIdentifier; }
    void setAccessibilityIdentifier(std::string identifier) { m_accessibilityIdentifier = std::move(identifier); }
    const std::string& accessibilityLabel() const { return m_accessibilityLabel; }
    void setAccessibilityLabel(std::string label) { m_accessibilityLabel = std::move(label); }

    unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool value) { m_autoresizesSubviews = value; }

    // The tree.
    std::shared_ptr<View> superview() const;
    // The superview without taking a reference (valid while this view is attached).
    View* superviewPointer() const { return m_parent; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return m_subviews; }
    std::shared_ptr<Window> window() const;
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    void sendSubviewToBack(const std::shared_ptr<View>& view);
    bool isDescendantOfView(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);

    virtual void didAddSubview(const std::shared_ptr<View>&) { }
    virtual void willRemoveSubview(const std::shared_ptr<View>&) { }
    virtual void willMoveToSuperview(const std::shared_ptr<View>&) { }
    virtual void didMoveToSuperview() { }
    virtual void willMoveToWindow(const std::shared_ptr<Window>&) { }
    virtual void didMoveToWindow() { }
    // A storyboard made the view (a scene's view or a cell prototype) and connected its outlets.
    virtual void awakeFromNib() { }

    // Layout. setNeedsLayout marks the view and schedules a layout pass of its window on the main queue;
    // layoutIfNeeded runs the pending passes of this subtree now, top-down.
    virtual void layoutSubviews();
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return m_needsLayout; }
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // The natural size, or (-1, -1) for none.
    virtual Size intrinsicContentSize() const { return { -1, -1 }; }

    // Constraint-based layout (LayoutConstraint.h). At each layout pass of a view whose frame is its own (it
    // translates autoresizing masks into constraints, as every view does until told otherwise), the constraints
    // held by it and by its constraint-placed descendants are solved together and give those descendants their
    // frames; a view the constraints leave free keeps its frame. A required constraint that cannot hold is
    // logged and left out.
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const;
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    bool translatesAutoresizingMaskIntoConstraints() const;
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    // A class that lays out with constraints only answers true: its window then runs constraint passes even
    // before any constraint exists (so updateConstraints can make them).
    virtual bool requiresConstraintBasedLayout() const { return false; }
    // How strongly the view keeps to its intrinsic size: hugging against growing (default 250), compression
    // resistance against shrinking (default 750).
    float contentHuggingPriorityForAxis(LayoutAxis axis) const;
    void setContentHuggingPriorityForAxis(float priority, LayoutAxis axis);
    float contentCompressionResistancePriorityForAxis(LayoutAxis axis) const;
    void setContentCompressionResistancePriorityForAxis(float priority, LayoutAxis axis);
    // Runs before the constraints are solved, while the view needs it (from the start, and after
    // setNeedsUpdateConstraints); a controller's root view then asks its controller's updateViewConstraints.
    virtual void updateConstraints() { }
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const;
    void updateConstraintsIfNeeded();

    // Motion effects (MotionEffect.h) move the view with the device's tilt.
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const;
    void addMotionEffect(const std::shared_ptr<MotionEffect>& effect);
    void removeMotionEffect(const std::shared_ptr<MotionEffect>& effect);
    // Applies the effects for a tilt: the key paths' offsets replace the ones the last tilt applied. The offset
    // goes on top of where the view is laid out (setFrame and setCenter keep it; layout reads past it).
    void applyMotionEffects(Point tilt);
    Point motionOffset() const;

    // Coordinates. A null view means the window (screen) coordinates.
    Point convertPointToView(Point point, const View* view) const;
    Point convertPointFromView(Point point, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;

    // Hit testing: the deepest visible, interaction-enabled descendant (front-most first) containing the
    // point, given in this view's coordinates.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Gesture recognisers attached to this view.
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    // Asked before a recogniser of this view or of an ancestor begins with a touch in this view.
    virtual bool gestureRecognizerShouldBegin(const GestureRecognizer&) const { return true; }

    // Drawing. The renderer draws the background, then drawRect, then the layer's content, then subviews.
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    void clearNeedsDisplay() { m_needsDisplay = false; }
    // Layer-only properties (corner radius, border, shadow, sublayers); made on first use.
    std::shared_ptr<Layer> layer();
    std::shared_ptr<Layer> layerIfCreated() const { return m_layer; }

    // The controller whose root view this is.
    std::shared_ptr<ViewController> viewController() const { return m_viewController.lock(); }
    void setViewController(const std::shared_ptr<ViewController>& controller) { m_viewController = controller; }

    std::shared_ptr<Responder> nextResponder() const override;

    // Screen text: one line describing this view (empty: the view itself adds nothing, its subviews are
    // listed at its level) and whether the subviews are listed as well.
    virtual std::string screenTextLine() const { return {}; }
    virtual bool screenTextIncludesSubviews() const { return true; }
    // Writes this view (when visible) and its visible subviews.
    virtual void writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const;
    // Visible: not hidden, alpha above zero, and every ancestor likewise.
    bool isVisibleInHierarchy() const;

    // Animation blocks: the changes apply at once; the completion runs (with true) on the main queue when
    // delay + duration have passed on the platform clock.
    static void animate(double duration, std::function<void()> animations, std::function<void(bool)> completion = {});
    static void animate(double duration, double delay, unsigned options, std::function<void()> animations,
        std::function<void(bool)> completion = {});
    static void animateWithSpring(double duration, double delay, double damping, double initialVelocity,
        unsigned options, std::function<void()> animations, std::function<void(bool)> completion = {});
    static void transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
        std::function<void()> animations, std::function<void(bool)> completion = {});
    static void performWithoutAnimation(const std::function<void()>& actions);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // Transitions under way: navigation and presentation transitions not yet finished, whose pages are both on
    // the screen until they end. A picture of the screen taken meanwhile catches them midway. (An animation
    // block applies its changes at once, so no picture shows it midway; some repeat for ever.)
    static int runningTransitionCount();
    // One running transition, held until the last copy of the token is gone (the work that ends it keeps it).
    static std::shared_ptr<void> beginRunningTransition();

    // The settings of the appearance proxies that match this view, applied once when it first joins a window.
    // A property the view's owner set itself keeps its value, whichever came first.
    virtual void applyAppearance(const AppearanceSettings& settings);
    // Setters of properties that callers style before the view joins a window (bar images) call this, so the
    // caller's value wins over the proxy's. Colours that the toolkit's own classes set as their defaults do not.
    void noteAppearancePropertySet(const char* key);

    // For the window: propagates a new window to the subtree.
    void setWindowRecursive(const std::shared_ptr<Window>& window);

protected:
    void resizeSubviewsWithOldSize(Size oldSize);
    void removeSubview(View* view);
    void layoutPassRecursive();

private:
    void attachSubview(const std::shared_ptr<View>& view, size_t index);
    struct LayoutExtras;
    LayoutExtras& extras();
    const LayoutExtras* extrasIfMade() const { return m_extras.get(); }
    friend class ConstraintLayoutEngine;

    Rect m_bounds;
    Point m_center;
    AffineTransform m_transform;
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_opaque = true;
    std::optional<Color> m_backgroundColor;
    std::optional<Color> m_tintColor;
    bool m_clipsToBounds = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    bool m_userInteractionEnabled = true;
    bool m_multipleTouchEnabled = false;
    long m_tag = 0;
    std::string m_accessibilityIdentifier;
    std::string m_accessibilityLabel;
    unsigned m_autoresizingMask = AutoresizingMask::kNone;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    bool m_needsDisplay = true;
    bool m_appearanceApplied = false;
    bool m_applyingAppearance = false;
    std::vector<std::string> m_ownAppearanceKeys;

    mutable std::weak_ptr<View> m_superview;
    // Set also while the superview is still being constructed (views may add subviews in constructors).
    View* m_parent = nullptr;
    std::weak_ptr<Window> m_window;
    std::vector<std::shared_ptr<View>> m_subviews;
    std::vector<std::shared_ptr<GestureRecognizer>> m_gestureRecognizers;
    std::shared_ptr<Layer> m_layer;
    std::weak_ptr<ViewController> m_viewController;
    // Constraints, their engine and motion effects: made on first use, as most views have none.
    std::unique_ptr<LayoutExtras> m_extras;
};

using ViewPtr = std::shared_ptr<View>;

// Collects screen text lines with their indentation. With a cover test (the UI driver's: another view is drawn
// over the view where a finger would touch it), the line of a covered view ends in " (covered)".
class ScreenTextWriter {
public:
    static constexpr const char* kCoveredMark = " (covered)";

    void line(const std::string& text);
    // The line of `view`, marked when the cover test finds it covered.
    void line(const View& view, const std::string& text);
    void setCoverTest(std::function<bool(const View&)> covered) { m_covered = std::move(covered); }
    void indent() { ++m_depth; }
    void outdent()
    {
        if (m_depth > 0)
            --m_depth;
    }
    int depth() const { return m_depth; }
    const std::string& text() const { return m_text; }

    // A text in double quotes, with quotes and backslashes escaped.
    static std::string quoted(const std::string& text);

private:
    std::string m_text;
    int m_depth = 0;
    std::function<bool(const View&)> m_covered;
};

}
