/*
 * Implements the view tree: geometry, parent links, layout passes, hit testing, appearance and a
 * text dump of the screen. A view stores bounds, centre and transform, and derives its frame from
 * them. attachSubview and removeFromSuperview keep the subview lists, parent links and window
 * pointers in agreement, so tree changes should go through them. Setters mark a view with
 * setNeedsLayout, the window schedules a pass, and layoutPassRecursive works from the top down.
 * Hooks run in the middle of these steps and may change the tree, which is why several loops walk
 * a copy of the subview list.
 */
#include "platform/ui/View.h"

#include "platform/ui/Appearance.h"

#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ConstraintLayoutEngine.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vyra {

namespace {

bool s_animationsEnabled = true;
std::atomic<int> s_runningTransitions = 0;

// Solves x' = a*x + c*y + tx and y' = b*x + d*y + ty for x and y. A scale of 2 with tx 10 gives a
// = 0.5 and tx = -5, so 16 goes back to 3. A transform that flattens the plane has no inverse and
// comes back as it is, which avoids dividing by zero.
AffineTransform inverted(const AffineTransform& t)
{
    double det = t.a * t.d - t.b * t.c;
    if (std::abs(det) < 1e-12)
        return t;
    AffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

// A point of `view`'s coordinates in its superview's.
Point toSuperview(const View& view, Point p)
{
    // The transform acts around the middle of the bounds, and center() is where that middle lands
    // in the superview. With bounds (0, 20, 100, 40), centre (50, 50) and no transform, the point
    // (0, 20) becomes (-50, -20) and then (0, 30): a bounds origin shifts the content without
    // moving the view.
    Rect b = view.bounds();
    Point local { p.x - (b.x() + b.width() / 2), p.y - (b.y() + b.height() / 2) };
    Point t = view.transform().apply(local);
    return { view.center().x + t.x, view.center().y + t.y };
}

// Undoes toSuperview step by step, in reverse order; hitTest and the conversions rely on the two
// staying a matching pair.
Point fromSuperview(const View& view, Point p)
{
    Rect b = view.bounds();
    Point local { p.x - view.center().x, p.y - view.center().y };
    Point t = inverted(view.transform()).apply(local);
    return { t.x + b.x() + b.width() / 2, t.y + b.y() + b.height() / 2 };
}

}

View::View()
    : View(Rect {})
{
}

View::View(const Rect& frame)
    : m_bounds(0, 0, frame.width(), frame.height())
    , m_center(frame.center())
{
}

// Subviews can be owned elsewhere and outlive this view. m_parent is a raw pointer, so it has to
// be cleared here or it would dangle.
View::~View()
{
    for (auto& sub : m_subviews) {
        if (sub->m_parent == this) {
            sub->m_parent = nullptr;
            sub->m_superview.reset();
        }
    }
}

// m_parent is the link that counts; m_superview is a cached weak pointer to the same view. The
// cache is empty if the subview was added while the parent had no shared_ptr owner yet, for
// instance in its constructor, and is filled here on a later call. Until the parent has an owner
// the answer is null.
std::shared_ptr<View> View::superview() const
{
    if (auto s = m_superview.lock())
        return s;
    if (!m_parent)
        return nullptr;
    auto weak = m_parent->weak_from_this();
    if (weak.expired())
        return nullptr;
    auto s = std::static_pointer_cast<View>(weak.lock());
    m_superview = s;
    return s;
}

Rect View::frame() const
{
    if (m_transform.isIdentity())
        return { m_center.x - m_bounds.width() / 2, m_center.y - m_bounds.height() / 2, m_bounds.width(),
            m_bounds.height() };
    double w = m_bounds.width() / 2, h = m_bounds.height() / 2;
    // Under a transform the frame is the box around the four transformed corners, taken relative
    // to the centre. A 100 by 40 view centred on (50, 50) and turned a quarter has corners at
    // (±20, ±50), so its frame is (30, 0, 40, 100).
    Point corners[4] = { { -w, -h }, { w, -h }, { -w, h }, { w, h } };
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto& c : corners) {
        Point p = m_transform.apply(c);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { m_center.x + x0, m_center.y + y0, x1 - x0, y1 - y0 };
}

void View::setFrame(const Rect& frame)
{
    Size oldSize = m_bounds.size;
    m_center = frame.center();
    if (m_extras)
        m_center = { m_center.x + m_extras->motionOffset.x, m_center.y + m_extras->motionOffset.y };
    m_bounds.size = frame.size;
    if (m_layer)
        m_layer->setFrame(frame);
    // A mere move needs neither layout nor redraw, since subviews are placed in this view's own
    // coordinates. The old size is read before the bounds change because the subviews' shares are
    // computed from it.
    if (oldSize != frame.size) {
        resizeSubviewsWithOldSize(oldSize);
        setNeedsLayout();
        setNeedsDisplay();
    }
}

// The centre stays put, so a new size grows or shrinks the view around its middle. A redraw is
// requested even at an unchanged size, because a new origin shifts the content.
void View::setBounds(const Rect& bounds)
{
    Size oldSize = m_bounds.size;
    m_bounds = bounds;
    if (m_layer)
        m_layer->setBounds(bounds);
    if (oldSize != bounds.size) {
        resizeSubviewsWithOldSize(oldSize);
        setNeedsLayout();
    }
    setNeedsDisplay();
}

void View::setCenter(Point center)
{
    // Where the view is laid out; the motion effects' offset goes on top.
    if (m_extras)
        center = { center.x + m_extras->motionOffset.x, center.y + m_extras->motionOffset.y };
    m_center = center;
    if (m_layer)
        m_layer->setPosition(center);
}

void View::setTransform(const AffineTransform& transform)
{
    m_transform = transform;
    if (m_layer)
        m_layer->setTransform(transform);
}

void View::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    if (m_layer)
        m_layer->setOpacity(m_alpha);
}

void View::setHidden(bool hidden)
{
    m_hidden = hidden;
    if (m_layer)
        m_layer->setHidden(hidden);
}

// Remembers which properties were set on the view itself, so setWindowRecursive can leave them out
// of the appearance settings. Calls made while those settings are being applied don't count, or
// the appearance's values would be recorded as the view's own.
void View::noteAppearancePropertySet(const char* key)
{
    if (m_applyingAppearance
        || std::find(m_ownAppearanceKeys.begin(), m_ownAppearanceKeys.end(), key) != m_ownAppearanceKeys.end())
        return;
    m_ownAppearanceKeys.emplace_back(key);
}

void View::setBackgroundColor(std::optional<Color> color)
{
    m_backgroundColor = color;
    setNeedsDisplay();
}

// The nearest view with its own tint wins, starting from this one; the window default applies when
// none up to the root has one.
Color View::tintColor() const
{
    for (const View* v = this; v; v = v->m_parent) {
        if (v->m_tintColor)
            return *v->m_tintColor;
    }
    return Window::defaultTintColor();
}

static void notifyTintChanged(View& view)
{
    view.tintColorDidChange();
    for (auto& sub : view.subviews()) {
        if (!sub->tintColor().isClear())
            notifyTintChanged(*sub);
    }
}

void View::setTintColor(std::optional<Color> color)
{
    m_tintColor = color;
    notifyTintChanged(*this);
}

std::shared_ptr<Window> View::window() const
{
    return m_window.lock();
}

// Handles both a reorder within this view and a move from another parent. A reorder calls no hooks
// and leaves the window alone. An index past the end is clamped, so the view goes in front.
void View::attachSubview(const std::shared_ptr<View>& view, size_t index)
{
    if (!view || view.get() == this)
        return;
    auto selfWeak = weak_from_this();
    auto self = selfWeak.expired() ? nullptr : std::static_pointer_cast<View>(selfWeak.lock());
    auto* oldSuper = view->m_parent;
    if (oldSuper == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        size_t oldIndex = static_cast<size_t>(it - m_subviews.begin());
        m_subviews.erase(it);
        // Erasing the view moves later siblings down by one. In A, B, C, putting A above B asks
        // for index 2; after the erase the list is B, C and index 1 gives B, A, C.
        if (index > oldIndex)
            --index;
        m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
        setNeedsDisplay();
        return;
    }
    // The argument may refer to an entry in the old parent's list, which removeSubview erases, so
    // a copy holds the view through the move.
    auto keep = view;
    // Has to be read while the view still hangs under its old parent, as an inherited tint changes
    // with the links.
    Color oldTint = view->tintColor();
    view->willMoveToSuperview(self);
    // removeSubview rather than removeFromSuperview: the view keeps its window pointer, so a move
    // within one window sends no window callbacks and doesn't take away the first responder.
    if (oldSuper)
        oldSuper->removeSubview(view.get());
    m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
    view->m_superview = self;
    view->m_parent = this;
    auto newWindow = window();
    // A window isn't recorded as its own window, because setWindowRecursive skips windows, so its
    // direct subviews get it from this cast.
    if (auto* asWindow = dynamic_cast<Window*>(this); asWindow && self)
        newWindow = std::static_pointer_cast<Window>(self);
    if (view->window() != newWindow)
        view->setWindowRecursive(newWindow);
    didAddSubview(view);
    view->didMoveToSuperview();
    // A view that inherits its tint sees the new superview's.
    if (view->tintColor() != oldTint)
        notifyTintChanged(*view);
    view->setNeedsLayout();
    setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& view)
{
    attachSubview(view, m_subviews.size());
}

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, size_t index)
{
    attachSubview(view, index);
}

void View::insertSubviewBelowSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    // An unknown sibling puts the view at the very back; insertSubviewAboveSubview puts it at the
    // very front in that case.
    attachSubview(view, it == m_subviews.end() ? 0 : static_cast<size_t>(it - m_subviews.begin()));
}

void View::insertSubviewAboveSubview(const std::shared_ptr<View>& view, const std::shared_ptr<View>& sibling)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), sibling);
    attachSubview(view, it == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(it - m_subviews.begin()) + 1);
}

// Cuts the links between parent and child and nothing more. Window, first responder and the view's
// own move callbacks are left to the callers, attachSubview and removeFromSuperview.
void View::removeSubview(View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](auto& v) { return v.get() == view; });
    if (it == m_subviews.end())
        return;
    // Erasing may drop the last reference, and the view is still used afterwards. The hook that
    // follows must not change m_subviews, because the iterator is used after it returns.
    auto keep = *it;
    willRemoveSubview(keep);
    m_subviews.erase(it);
    keep->m_superview.reset();
    keep->m_parent = nullptr;
    setNeedsDisplay();
}

void View::removeFromSuperview()
{
    auto* parent = m_parent;
    if (!parent)
        return;
    // The parent may hold the last reference, and the callbacks below still need this view.
    auto keep = std::static_pointer_cast<View>(shared_from_this());
    willMoveToSuperview(nullptr);
    // Focus inside the removed subtree would leave the window sending input to a view it no longer
    // shows. This must come before setWindowRecursive, after which window() is null.
    if (auto w = window()) {
        if (auto responder = w->firstResponder()) {
            auto* responderView = dynamic_cast<View*>(responder.get());
            if (responderView && (responderView == this || responderView->isDescendantOfView(this)))
                w->setFirstResponder(nullptr);
        }
    }
    ConstraintLayoutEngine::removeConstraintsNaming(*parent, *this);
    parent->removeSubview(this);
    if (window())
        setWindowRecursive(nullptr);
    didMoveToSuperview();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end())
        return;
    m_subviews.erase(it);
    m_subviews.push_back(view);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view)
{
    auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
    if (it == m_subviews.end())
        return;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), view);
}

// A view counts as its own descendant, and null gives false.
bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v; v = v->m_parent) {
        if (v == view)
            return true;
    }
    return false;
}

// Searches depth first, this view before its subviews and the ones at the back first, so with
// duplicate tags the first in that order is returned.
std::shared_ptr<View> View::viewWithTag(long tag)
{
    if (m_tag == tag)
        return std::static_pointer_cast<View>(shared_from_this());
    for (auto& sub : m_subviews) {
        if (auto found = sub->viewWithTag(tag))
            return found;
    }
    return nullptr;
}

void View::setWindowRecursive(const std::shared_ptr<Window>& window)
{
    // A window nested in another view stays the window of its own subtree, so the walk stops
    // there.
    if (dynamic_cast<Window*>(this))
        return;
    willMoveToWindow(window);
    m_window = window;
    // Appearance is applied once in a view's life, when it first enters a window. Leaving and
    // coming back doesn't repeat it, so values changed in between are kept.
    if (window && !m_appearanceApplied) {
        m_appearanceApplied = true;
        if (auto settings = Appearance::resolve(*this); !settings.empty()) {
            for (auto& key : m_ownAppearanceKeys)
                settings.erase(key);
            m_applyingAppearance = true;
            applyAppearance(settings);
            m_applyingAppearance = false;
        }
    }
    // A copy, because the window callbacks may add or remove subviews while the loop runs.
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        sub->setWindowRecursive(window);
    didMoveToWindow();
    // A view marked while outside a window had nobody to schedule its pass, so the request is
    // passed on now.
    if (window && m_needsLayout)
        window->scheduleLayoutPass();
}

void View::applyAppearance(const AppearanceSettings& settings)
{
    if (auto color = settings.color(AppearanceKey::kBackgroundColor))
        setBackgroundColor(*color);
    if (auto color = settings.color(AppearanceKey::kTintColor))
        setTintColor(*color);
}

void View::layoutSubviews()
{
}

// Without a window just the flag is set, and setWindowRecursive picks it up later. A window has no
// window() of its own and schedules itself.
void View::setNeedsLayout()
{
    m_needsLayout = true;
    if (auto w = window())
        w->scheduleLayoutPass();
    else if (auto* asWindow = dynamic_cast<Window*>(this))
        asWindow->scheduleLayoutPass();
}

void View::layoutPassRecursive()
{
    // A view whose frame is its own places its constraint-placed descendants before anything lays out.
    if (!m_parent || translatesAutoresizingMaskIntoConstraints())
        ConstraintLayoutEngine::layoutRoot(*this);
    if (m_needsLayout) {
        // Cleared before the callbacks, so a setNeedsLayout made during layout stays set instead
        // of being wiped out afterwards.
        m_needsLayout = false;
        auto controller = viewController();
        if (controller)
            controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller)
            controller->viewDidLayoutSubviews();
        // A layout that marks its own view again waits for the next pass.
    }
    for (auto& sub : std::vector<std::shared_ptr<View>>(m_subviews))
        sub->layoutPassRecursive();
}

void View::layoutIfNeeded()
{
    auto keep = shared_from_this();
    // Laying out one view can mark another that was already passed, so the walk repeats until no
    // flag is left. Four rounds are the limit, because a view that marks itself in every layout
    // would otherwise keep this loop running for good.
    for (int pass = 0; pass < 4; ++pass) {
        layoutPassRecursive();
        bool pending = false;
        // Looks for a flag still set anywhere below and stops descending once one is found. It has
        // to be a std::function so that it can call itself by name.
        std::function<void(const View&)> check = [&](const View& v) {
            if (v.m_needsLayout)
                pending = true;
            for (auto& sub : v.m_subviews)
                if (!pending)
                    check(*sub);
        };
        check(*this);
        if (!pending)
            break;
    }
}

// Rarely needed state is allocated on first write. Getters must not call this; they test m_extras
// and answer with the default when it is null, so reading doesn't allocate.
View::LayoutExtras& View::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<LayoutExtras>();
    return *m_extras;
}

const std::vector<std::shared_ptr<LayoutConstraint>>& View::constraints() const
{
    static const std::vector<std::shared_ptr<LayoutConstraint>> none;
    return m_extras ? m_extras->constraints : none;
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!constraint)
        return;
    auto& list = extras().constraints;
    // Adding the same constraint twice has no effect, so one removal is enough to be rid of it.
    if (std::find(list.begin(), list.end(), constraint) != list.end())
        return;
    list.push_back(constraint);
    setNeedsLayout();
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    for (auto& constraint : constraints)
        addConstraint(constraint);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!m_extras)
        return;
    std::erase(m_extras->constraints, constraint);
    setNeedsLayout();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints)
{
    // The list may be this view's own.
    auto copy = constraints;
    for (auto& constraint : copy)
        removeConstraint(constraint);
}

bool View::translatesAutoresizingMaskIntoConstraints() const
{
    return !m_extras || m_extras->translatesAutoresizingMask;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates)
{
    if (translatesAutoresizingMaskIntoConstraints() == translates)
        return;
    extras().translatesAutoresizingMask = translates;
    setNeedsLayout();
    // The flag decides whether layoutPassRecursive starts a constraint layout at this view or
    // leaves its placing to one above, so the parent has to lay out again as well.
    if (m_parent)
        m_parent->setNeedsLayout();
}

float View::contentHuggingPriorityForAxis(LayoutAxis axis) const
{
    // The comparison is the array index: 0 for horizontal, 1 for vertical. The setter uses the
    // same scheme and limits the value to between 1 and kRequired.
    return m_extras ? m_extras->hugging[axis == LayoutAxis::Vertical] : LayoutPriority::kDefaultLow;
}

void View::setContentHuggingPriorityForAxis(float priority, LayoutAxis axis)
{
    extras().hugging[axis == LayoutAxis::Vertical] = std::clamp(priority, 1.0f, LayoutPriority::kRequired);
    setNeedsLayout();
}

float View::contentCompressionResistancePriorityForAxis(LayoutAxis axis) const
{
    return m_extras ? m_extras->compression[axis == LayoutAxis::Vertical] : LayoutPriority::kDefaultHigh;
}

void View::setContentCompressionResistancePriorityForAxis(float priority, LayoutAxis axis)
{
    extras().compression[axis == LayoutAxis::Vertical] = std::clamp(priority, 1.0f, LayoutPriority::kRequired);
    setNeedsLayout();
}

void View::setNeedsUpdateConstraints()
{
    extras().needsUpdateConstraints = true;
    setNeedsLayout();
}

bool View::needsUpdateConstraints() const
{
    // A view without extras has never updated its constraints, so it counts as needing to. The
    // first updateConstraintsIfNeeded allocates them and clears the flag.
    return !m_extras || m_extras->needsUpdateConstraints;
}

void View::updateConstraintsIfNeeded()
{
    if (!needsUpdateConstraints())
        return;
    // Cleared first, so a request made from within updateConstraints is kept for the next time.
    extras().needsUpdateConstraints = false;
    auto keep = shared_from_this();
    updateConstraints();
    // A controller is told only about its own root view, so it isn't called again for views
    // further down.
    if (auto controller = viewController();
        controller && controller->isViewLoaded() && controller->view().get() == this)
        controller->updateViewConstraints();
}

const std::vector<std::shared_ptr<MotionEffect>>& View::motionEffects() const
{
    static const std::vector<std::shared_ptr<MotionEffect>> none;
    return m_extras ? m_extras->motionEffects : none;
}

void View::addMotionEffect(const std::shared_ptr<MotionEffect>& effect)
{
    if (!effect)
        return;
    extras().motionEffects.push_back(effect);
    MotionEffect::registerView(std::static_pointer_cast<View>(shared_from_this()));
    // Applied at once with the present tilt, so the view doesn't wait for the next tilt change to
    // take its place.
    applyMotionEffects(MotionEffect::deviceTilt());
}

void View::removeMotionEffect(const std::shared_ptr<MotionEffect>& effect)
{
    if (!m_extras)
        return;
    std::erase(m_extras->motionEffects, effect);
    applyMotionEffects(MotionEffect::deviceTilt());
}

Point View::motionOffset() const
{
    return m_extras ? m_extras->motionOffset : Point {};
}

void View::applyMotionEffects(Point tilt)
{
    if (!m_extras)
        return;
    Point offset;
    for (auto& effect : m_extras->motionEffects) {
        auto values = effect->keyPathsAndRelativeValuesForViewerOffset(tilt);
        offset.x += values["center.x"];
        offset.y += values["center.y"];
    }
    // m_center includes the motion offset and setCenter adds it again, so the old one is taken out
    // first. With a stored x of 105, an old offset of 5 and a new one of 8, the first call runs
    // with offset 0 and stores 100, and the second stores 108. Skipping the reset would let the
    // view drift with every tilt.
    Point old = m_extras->motionOffset;
    m_extras->motionOffset = {};
    setCenter({ m_center.x - old.x, m_center.y - old.y });
    m_extras->motionOffset = offset;
    setCenter(m_center);
}

// By default the present size fits, so sizeToFit leaves such a view as it is; subclasses measure
// their content here.
Size View::sizeThatFits(Size) const
{
    return m_bounds.size;
}

void View::sizeToFit()
{
    Size s = sizeThatFits({ 0, 0 });
    Rect f = frame();
    setFrame({ f.origin, s });
}

void View::resizeSubviewsWithOldSize(Size oldSize)
{
    if (!m_autoresizesSubviews || m_subviews.empty())
        return;
    // Negative when the view shrinks. The old size is needed again below, for the right and bottom
    // margins as they were.
    double dw = m_bounds.width() - oldSize.width, dh = m_bounds.height() - oldSize.height;
    for (auto& sub : m_subviews) {
        unsigned mask = sub->m_autoresizingMask;
        if (mask == AutoresizingMask::kNone)
            continue;
        Rect f = sub->frame();
        auto share = [](double delta, bool a, bool b, bool c, double va, double vb, double vc) {
            // Splits `delta` among the flexible parts, in proportion to their sizes (evenly when all are 0).
            double total = (a ? va : 0) + (b ? vb : 0) + (c ? vc : 0);
            int count = (a ? 1 : 0) + (b ? 1 : 0) + (c ? 1 : 0);
            struct R {
                double a, b, c;
            } r { 0, 0, 0 };
            if (!count)
                return r;
            if (total <= 0) {
                r.a = a ? delta / count : 0;
                r.b = b ? delta / count : 0;
                r.c = c ? delta / count : 0;
            } else {
                r.a = a ? delta * va / total : 0;
                r.b = b ? delta * vb / total : 0;
                r.c = c ? delta * vc / total : 0;
            }
            return r;
        };
        // For a width going from 200 to 260 and a subview at x 50, 100 wide, with flexible width
        // and right margin, both parts count: 100 + 50 = 150. The width gets 60 * 100 / 150 = 40
        // and the margin 20, so the subview stays at 50 and becomes 140 wide.
        auto h = share(dw, mask & AutoresizingMask::kFlexibleLeftMargin, mask & AutoresizingMask::kFlexibleWidth,
            mask & AutoresizingMask::kFlexibleRightMargin, f.x(), f.width(), oldSize.width - f.maxX());
        auto v = share(dh, mask & AutoresizingMask::kFlexibleTopMargin, mask & AutoresizingMask::kFlexibleHeight,
            mask & AutoresizingMask::kFlexibleBottomMargin, f.y(), f.height(), oldSize.height - f.maxY());
        // The far margins need no write, as they are what remains. Shrinking stops at 0 instead of
        // going negative, and setFrame carries the change on to the subview's own subviews.
        sub->setFrame({ f.x() + h.a, f.y() + v.a, std::max(0.0, f.width() + h.b), std::max(0.0, f.height() + v.b) });
    }
}

// Climbs towards the root and stops early if the target is an ancestor. Otherwise the point
// reaches root coordinates, which is what a null target asks for, and convertPointFromView takes
// it down to the target. The two functions call each other only with null, so the recursion ends.
Point View::convertPointToView(Point point, const View* view) const
{
    Point p = point;
    for (const View* v = this; v; v = v->m_parent) {
        if (v == view)
            return p;
        if (!v->m_parent)
            break;
        p = toSuperview(*v, p);
    }
    if (!view)
        return p;
    return view->convertPointFromView(p, nullptr);
}

Point View::convertPointFromView(Point point, const View* view) const
{
    Point rootPoint = view ? view->convertPointToView(point, nullptr) : point;
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->m_parent)
        chain.push_back(v);
    Point p = rootPoint;
    // Skip the root: its coordinates are the root coordinates.
    for (size_t i = chain.size() - 1; i-- > 0;)
        p = fromSuperview(*chain[i], p);
    return p;
}

Rect View::convertRectToView(const Rect& rect, const View* view) const
{
    // Transforms on the way may turn the rectangle, so the four corners are converted and the box
    // around them is returned. It can be larger than the rectangle itself.
    Point corners[4]
        = { rect.origin, { rect.maxX(), rect.minY() }, { rect.minX(), rect.maxY() }, { rect.maxX(), rect.maxY() } };
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto& c : corners) {
        Point p = convertPointToView(c, view);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

Rect View::convertRectFromView(const Rect& rect, const View* view) const
{
    Point corners[4]
        = { rect.origin, { rect.maxX(), rect.minY() }, { rect.minX(), rect.maxY() }, { rect.maxX(), rect.maxY() } };
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (auto& c : corners) {
        Point p = convertPointFromView(c, view);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool View::pointInside(Point point) const
{
    return m_bounds.contains(point);
}

std::shared_ptr<View> View::hitTest(Point point)
{
    // A hidden, disabled or nearly transparent view takes its whole subtree out of touch handling.
    if (m_hidden || !m_userInteractionEnabled || m_alpha < 0.01)
        return nullptr;
    // Subviews are tried after this test, so the part of a subview that sticks out of its parent
    // gets no touches even when it is drawn.
    if (!pointInside(point))
        return nullptr;
    // The last subview is in front, so the walk goes backwards and the topmost hit wins. If no
    // subview takes the point, the view itself does.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(fromSuperview(*sub, point)))
            return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    if (!recognizer)
        return;
    // A recognizer belongs to one view at a time. Adding it again to the same view goes through
    // here too, so it moves to the end of the list and isn't listed twice.
    if (auto old = recognizer->view())
        old->removeGestureRecognizer(recognizer);
    m_gestureRecognizers.push_back(recognizer);
    recognizer->attachToView(std::static_pointer_cast<View>(shared_from_this()));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
    if (it == m_gestureRecognizers.end())
        return;
    (*it)->detachFromView();
    m_gestureRecognizers.erase(it);
}

void View::drawRect(GraphicsContext&, const Rect&)
{
}

std::shared_ptr<Layer> View::layer()
{
    // Made on first use from the view's current state; the setters pass later changes on once it
    // exists.
    if (!m_layer) {
        m_layer = Layer::create();
        m_layer->setFrame(frame());
        m_layer->setBounds(m_bounds);
        m_layer->setOpacity(m_alpha);
        m_layer->setHidden(m_hidden);
    }
    return m_layer;
}

std::shared_ptr<Responder> View::nextResponder() const
{
    // A controller stands in the chain between its view and the superview, so events reach it
    // before they go further up.
    if (auto controller = m_viewController.lock())
        return controller;
    return superview();
}

bool View::isVisibleInHierarchy() const
{
    for (const View* v = this; v; v = v->m_parent) {
        if (v->m_hidden || v->m_alpha <= 0.01)
            return false;
    }
    return true;
}

void View::writeScreenText(ScreenTextWriter& writer, const Rect& visibleInWindow) const
{
    if (m_hidden || m_alpha <= 0.01)
        return;
    Rect inWindow = convertRectToView(m_bounds, nullptr);
    // Being off screen suppresses the view's own line but not its subviews, which may lie outside
    // its bounds and still be visible.
    bool onScreen = inWindow.intersects(visibleInWindow);
    std::string line = onScreen ? screenTextLine() : std::string();
    if (!line.empty()) {
        writer.line(*this, line);
        writer.indent();
    }
    if (screenTextIncludesSubviews()) {
        // A clipping view narrows the visible area for everything below it; the clip is in root
        // coordinates, so it is handed down without conversion.
        Rect clip = m_clipsToBounds ? visibleInWindow.intersection(inWindow) : visibleInWindow;
        for (auto& sub : m_subviews)
            sub->writeScreenText(writer, clip);
    }
    // Tests the same condition as the indent above, so the depth is back where it was for the next
    // sibling.
    if (!line.empty())
        writer.outdent();
}

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion)
{
    animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animate(
    double duration, double delay, unsigned, std::function<void()> animations, std::function<void(bool)> completion)
{
    // The changes take effect at once; duration and delay just decide when the completion is
    // called.
    if (animations)
        animations();
    if (!completion)
        return;
    // A duration of 0.25 and a delay of 0.5 give 0.75 seconds. Negative values count as 0, and so
    // does everything while animations are off.
    double total = s_animationsEnabled ? std::max(0.0, duration) + std::max(0.0, delay) : 0;
    auto main = TaskQueues::main();
    // Even with no wait the completion is queued, so it doesn't run inside this call and the
    // caller can finish its own work first.
    if (total <= 0)
        main->async([completion] { completion(true); });
    else
        main->asyncAfter(total, [completion] { completion(true); });
}

void View::animateWithSpring(double duration, double delay, double, double, unsigned options,
    std::function<void()> animations, std::function<void(bool)> completion)
{
    animate(duration, delay, options, std::move(animations), std::move(completion));
}

void View::transitionWithView(const std::shared_ptr<View>& view, double duration, unsigned options,
    std::function<void()> animations, std::function<void(bool)> completion)
{
    if (view)
        view->setNeedsDisplay();
    animate(duration, 0, options, std::move(animations), std::move(completion));
}

void View::performWithoutAnimation(const std::function<void()>& actions)
{
    // Puts back the earlier value rather than true, so nested calls, or a call made while
    // animations are off, leave the setting as they found it.
    bool was = s_animationsEnabled;
    s_animationsEnabled = false;
    if (actions)
        actions();
    s_animationsEnabled = was;
}

bool View::areAnimationsEnabled()
{
    return s_animationsEnabled;
}

void View::setAnimationsEnabled(bool enabled)
{
    s_animationsEnabled = enabled;
}

int View::runningTransitionCount()
{
    return s_runningTransitions;
}

std::shared_ptr<void> View::beginRunningTransition()
{
    ++s_runningTransitions;
    // A shared_ptr runs its deleter even for a null pointer, so the count drops when the last copy
    // of this token goes. The token compares equal to nullptr, so it can't be tested to see
    // whether a transition is running.
    return std::shared_ptr<void>(nullptr, [](void*) { --s_runningTransitions; });
}

void ScreenTextWriter::line(const std::string& text)
{
    m_text.append(static_cast<size_t>(m_depth) * 2, ' ');
    m_text += text;
    m_text += '\n';
}

void ScreenTextWriter::line(const View& view, const std::string& text)
{
    // The callback is optional; without one no view is marked as covered.
    line(m_covered && m_covered(view) ? text + kCoveredMark : text);
}

std::string ScreenTextWriter::quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // A line break is written as a backslash and an n, so one text stays on one output line
        // and can't upset the indentation. Quotes and backslashes get a backslash in front, which
        // keeps the closing quote unambiguous.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

}
