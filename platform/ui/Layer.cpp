/*
 * Keeps a tree of drawable layers, animates their properties and renders them with cairo. Each
 * layer stores model values that setters change at once, plus a list of running animations that
 * never write to the model. Most setters call willChangeValue before storing, which may start an
 * implicit animation from the value now on screen. What is on screen comes from
 * presentationLayer(), a detached copy with the animations applied for the current time, and
 * rendering takes its geometry and colours from such a copy. Start and stop notices and the
 * removal of ended animations run as tasks on the main queue.
 */
#include "platform/ui/Layer.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Transaction.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

// A transform split into scale, then rotation, then translation, the order in which compose()
// joins them again. Shear has no field, so a sheared transform does not survive the round trip.
struct Decomposed {
    double sx = 1, sy = 1, rotation = 0, tx = 0, ty = 0;
};

// The length of the transformed x axis gives sx and its angle the rotation; the determinant is sx
// times sy, so dividing by sx gives sy with its sign. For a = 0, b = 2, c = -3, d = 0: sx = 2,
// rotation = 90 degrees, det = 6, sy = 3. A mirror in x comes out as a half turn with sy = -1,
// since sx is never negative. When sx is 0 there is nothing to divide by, and sy is the length of
// the y axis.
Decomposed decompose(const AffineTransform& t)
{
    Decomposed d;
    d.sx = std::hypot(t.a, t.b);
    d.rotation = std::atan2(t.b, t.a);
    double det = t.a * t.d - t.b * t.c;
    d.sy = d.sx > 0 ? det / d.sx : std::hypot(t.c, t.d);
    d.tx = t.tx;
    d.ty = t.ty;
    return d;
}

AffineTransform compose(const Decomposed& d)
{
    return AffineTransform::scale(d.sx, d.sy)
        .concat(AffineTransform::rotation(d.rotation))
        .concat(AffineTransform::translation(d.tx, d.ty));
}

// Null when the value holds another type, so callers can test and unpack in one step.
template <typename T> const T* as(const AnimationValue& v)
{
    return std::get_if<T>(&v);
}

// Shared by all layers and raised before use, so the first generated key is "animation-1".
uint64_t g_generatedKey = 0;

}

// Layers must be owned by a shared pointer: attach() and scheduleCompletion() call
// shared_from_this().
LayerPtr Layer::create()
{
    return LayerPtr(new Layer);
}

// Copies member by member, tree links and animations included; clone() strips those from the copy
// afterwards.
Layer::Layer(const Layer&) = default;

Layer::~Layer() = default;

// Derived on each call from bounds size, anchor, position and transform; nothing stores a frame.
// The position is where the anchor point lands in the superlayer: size 100 x 40, anchor (0.5, 0.5)
// and position (50, 20) give the frame (0, 0, 100, 40). With a quarter turn the same layer gives
// the box (30, -30, 40, 100).
Rect Layer::frame() const
{
    double ax = m_anchorPoint.x * m_bounds.width(), ay = m_anchorPoint.y * m_bounds.height();
    if (m_transform.isIdentity())
        return { m_position.x - ax, m_position.y - ay, m_bounds.width(), m_bounds.height() };
    // The transformed bounds around the anchor, then their bounding box.
    Point corners[4]
        = { { 0, 0 }, { m_bounds.width(), 0 }, { 0, m_bounds.height() }, { m_bounds.width(), m_bounds.height() } };
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& c : corners) {
        Point p = m_transform.apply({ c.x - ax, c.y - ay });
        x0 = std::min(x0, p.x + m_position.x);
        y0 = std::min(y0, p.y + m_position.y);
        x1 = std::max(x1, p.x + m_position.x);
        y1 = std::max(y1, p.y + m_position.y);
    }
    return { x0, y0, x1 - x0, y1 - y0 };
}

// Keeps the bounds origin and places the anchor so that an untransformed layer fills the frame.
// The transform plays no part here. Bounds and position go through their setters, so each may
// animate under its own key.
void Layer::setFrame(const Rect& frame)
{
    setBounds({ m_bounds.origin, frame.size });
    setPosition({ frame.x() + m_anchorPoint.x * frame.width(), frame.y() + m_anchorPoint.y * frame.height() });
}

void Layer::setBounds(const Rect& bounds)
{
    // Has to come before the assignment, here and in the other setters: the animation's start
    // value is read from the layer while it still holds the old value.
    willChangeValue("bounds");
    m_bounds = bounds;
}

void Layer::setPosition(Point position)
{
    willChangeValue("position");
    m_position = position;
}

void Layer::setAnchorPoint(Point anchor)
{
    willChangeValue("anchorPoint");
    m_anchorPoint = anchor;
}

void Layer::setTransform(const AffineTransform& transform)
{
    willChangeValue("transform");
    m_transform = transform;
}

void Layer::setZPosition(double z)
{
    willChangeValue("zPosition");
    m_zPosition = z;
}

void Layer::setOpacity(double opacity)
{
    willChangeValue("opacity");
    m_opacity = std::clamp(opacity, 0.0, 1.0);
}

// Changes at once, with no implicit animation.
void Layer::setHidden(bool hidden)
{
    m_hidden = hidden;
}

void Layer::setBackgroundColor(std::optional<Color> color)
{
    willChangeValue("backgroundColor");
    m_backgroundColor = color;
}

void Layer::setCornerRadius(double radius)
{
    willChangeValue("cornerRadius");
    m_cornerRadius = std::max(radius, 0.0);
}

void Layer::setBorderWidth(double width)
{
    willChangeValue("borderWidth");
    m_borderWidth = std::max(width, 0.0);
}

void Layer::setBorderColor(Color color)
{
    willChangeValue("borderColor");
    m_borderColor = color;
}

void Layer::setShadowOpacity(double o)
{
    willChangeValue("shadowOpacity");
    m_shadowOpacity = std::clamp(o, 0.0, 1.0);
}

// Tree.

void Layer::attach(const LayerPtr& layer, size_t index)
{
    // Refused requests leave the tree as it was. Together with the ancestor walk below this keeps
    // the tree free of cycles, which would make rendering and the walks up to the root endless.
    if (!layer || layer.get() == this)
        return;
    // A layer that contains this one cannot become its sublayer.
    for (auto ancestor = superlayer(); ancestor; ancestor = ancestor->superlayer()) {
        if (ancestor == layer)
            return;
    }
    // The argument may refer to an element of the very list that is about to change, so a copy of
    // the pointer keeps the layer alive between removal and insertion.
    LayerPtr keep = layer;
    if (keep->superlayer().get() == this) {
        auto it = std::find(m_sublayers.begin(), m_sublayers.end(), keep);
        size_t old = static_cast<size_t>(it - m_sublayers.begin());
        m_sublayers.erase(it);
        // The index was meant for the list before the removal. Moving A to index 2 in {A, B, C}
        // first leaves {B, C}; index 1 then gives {B, A, C}, with A still just below C.
        if (old < index)
            --index;
    } else {
        keep->removeFromSuperlayer();
    }
    // An index past the end means the top; the clamp also covers a list that became shorter above.
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->m_superlayer = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::addSublayer(const LayerPtr& layer)
{
    attach(layer, m_sublayers.size());
}

void Layer::insertSublayer(const LayerPtr& layer, size_t index)
{
    attach(layer, index);
}

// An unknown sibling puts the layer at the very bottom.
void Layer::insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    attach(layer, it == m_sublayers.end() ? 0 : static_cast<size_t>(it - m_sublayers.begin()));
}

// An unknown sibling puts the layer on top.
void Layer::insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), sibling);
    attach(layer, it == m_sublayers.end() ? m_sublayers.size() : static_cast<size_t>(it - m_sublayers.begin()) + 1);
}

void Layer::replaceSublayer(const LayerPtr& old, const LayerPtr& replacement)
{
    auto it = std::find(m_sublayers.begin(), m_sublayers.end(), old);
    if (it == m_sublayers.end() || !replacement)
        return;
    // Noted before the removal, since the old layer's place can't be found afterwards.
    size_t index = static_cast<size_t>(it - m_sublayers.begin());
    old->removeFromSuperlayer();
    attach(replacement, index);
}

void Layer::removeFromSuperlayer()
{
    auto parent = superlayer();
    // The link is cleared before the erase, because the parent's list may hold the last pointer to
    // this layer; after the erase no member is touched.
    m_superlayer.reset();
    if (!parent)
        return;
    auto& siblings = parent->m_sublayers;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [&](const LayerPtr& l) { return l.get() == this; }),
        siblings.end());
}

void Layer::setSublayers(std::vector<LayerPtr> layers)
{
    // A copy is walked because each removeFromSuperlayer() erases from m_sublayers.
    auto old = m_sublayers;
    for (auto& l : old)
        l->removeFromSuperlayer();
    for (auto& l : layers)
        addSublayer(l);
}

// Moves the anchor to the origin, applies the transform around it, then moves the anchor to the
// position. With bounds (0, 0, 100, 40), a centred anchor, no transform and position (200, 100),
// the point (0, 0) goes to (-50, -20) and on to (150, 80). A bounds origin of (0, 30) shifts the
// content up by 30, which is how scrolling works.
static AffineTransform toSuperlayer(const Layer& layer)
{
    // bounds space -> superlayer space
    Rect b = layer.bounds();
    Point anchor { layer.anchorPoint().x * b.width(), layer.anchorPoint().y * b.height() };
    return AffineTransform::translation(-b.x() - anchor.x, -b.y() - anchor.y)
        .concat(layer.transform())
        .concat(AffineTransform::translation(layer.position().x, layer.position().y));
}

static AffineTransform toRoot(const Layer* layer)
{
    AffineTransform t;
    for (const Layer* l = layer; l; l = l->superlayer().get()) {
        // The root's own position and transform are left out, so the result is in the root's
        // bounds space.
        if (!l->superlayer())
            break;
        // The steps are joined from the inside out: a point passes through the layer's own
        // transform first, then its superlayer's.
        t = t.concat(toSuperlayer(*l));
    }
    return t;
}

// Inverts the 2 x 2 part, then picks the translation that brings a moved point back. Scale 2 with
// tx = 10 inverts to scale 0.5 with tx = -5: x = 3 goes to 16 and back to 8 - 5 = 3.
static AffineTransform inverted(const AffineTransform& t)
{
    double det = t.a * t.d - t.b * t.c;
    if (det == 0)
        return t;
    AffineTransform r { t.d / det, -t.b / det, -t.c / det, t.a / det, 0, 0 };
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

// Goes by way of the root's space, so both layers must share a root for the result to mean
// anything. A null layer stands for the root's space itself. Model values are used, not those of
// running animations.
Point Layer::convertPointToLayer(Point p, const Layer* layer) const
{
    Point root = toRoot(this).apply(p);
    return layer ? inverted(toRoot(layer)).apply(root) : root;
}

Point Layer::convertPointFromLayer(Point p, const Layer* layer) const
{
    Point root = layer ? toRoot(layer).apply(p) : p;
    return inverted(toRoot(this)).apply(root);
}

// Key paths.

std::optional<AnimationValue> Layer::valueForKeyPath(const std::string& k) const
{
    if (k == "opacity")
        return m_opacity;
    if (k == "position")
        return m_position;
    if (k == "position.x")
        return m_position.x;
    if (k == "position.y")
        return m_position.y;
    if (k == "anchorPoint")
        return m_anchorPoint;
    if (k == "bounds")
        return m_bounds;
    if (k == "bounds.origin")
        return m_bounds.origin;
    if (k == "bounds.size")
        return m_bounds.size;
    if (k == "bounds.size.width")
        return m_bounds.width();
    if (k == "bounds.size.height")
        return m_bounds.height();
    if (k == "transform")
        return m_transform;
    // The parts are not stored but worked out of the matrix, and "transform.scale" reads the x
    // scale alone.
    if (k.starts_with("transform.")) {
        Decomposed d = decompose(m_transform);
        if (k == "transform.scale" || k == "transform.scale.x")
            return d.sx;
        if (k == "transform.scale.y")
            return d.sy;
        if (k == "transform.rotation" || k == "transform.rotation.z")
            return d.rotation;
        if (k == "transform.translation.x")
            return d.tx;
        if (k == "transform.translation.y")
            return d.ty;
        if (k == "transform.translation")
            return Size { d.tx, d.ty };
        return std::nullopt;
    }
    if (k == "zPosition")
        return m_zPosition;
    // An unset colour reads as clear, so a fade from or to no background still has a colour to
    // start from.
    if (k == "backgroundColor")
        return m_backgroundColor.value_or(Color::clear());
    if (k == "cornerRadius")
        return m_cornerRadius;
    if (k == "borderWidth")
        return m_borderWidth;
    if (k == "borderColor")
        return m_borderColor;
    if (k == "shadowOpacity")
        return m_shadowOpacity;
    if (k == "shadowRadius")
        return m_shadowRadius;
    if (k == "shadowOffset")
        return m_shadowOffset;
    if (k == "shadowColor")
        return m_shadowColor.value_or(Color::black());
    return std::nullopt;
}

// Writes the model directly, starting no animation; applyAnimations() relies on this to fill the
// presentation copy. The type held by the value picks the branch, and a key path that doesn't take
// that type returns false with nothing changed. Limits match those of the setters, such as opacity
// kept within 0 to 1.
bool Layer::assignValueForKeyPath(const std::string& k, const AnimationValue& v)
{
    if (auto* d = as<double>(v)) {
        if (k == "opacity")
            m_opacity = std::clamp(*d, 0.0, 1.0);
        else if (k == "position.x")
            m_position.x = *d;
        else if (k == "position.y")
            m_position.y = *d;
        else if (k == "bounds.size.width")
            m_bounds.size.width = *d;
        else if (k == "bounds.size.height")
            m_bounds.size.height = *d;
        else if (k.starts_with("transform.")) {
            // One part is changed and the matrix rebuilt from all of them, so setting the rotation
            // keeps scale and translation.
            Decomposed t = decompose(m_transform);
            if (k == "transform.scale")
                t.sx = t.sy = *d;
            else if (k == "transform.scale.x")
                t.sx = *d;
            else if (k == "transform.scale.y")
                t.sy = *d;
            else if (k == "transform.rotation" || k == "transform.rotation.z")
                t.rotation = *d;
            else if (k == "transform.translation.x")
                t.tx = *d;
            else if (k == "transform.translation.y")
                t.ty = *d;
            else
                return false;
            m_transform = compose(t);
        } else if (k == "zPosition")
            m_zPosition = *d;
        else if (k == "cornerRadius")
            m_cornerRadius = std::max(*d, 0.0);
        else if (k == "borderWidth")
            m_borderWidth = std::max(*d, 0.0);
        else if (k == "shadowOpacity")
            m_shadowOpacity = std::clamp(*d, 0.0, 1.0);
        else if (k == "shadowRadius")
            m_shadowRadius = *d;
        else
            return false;
        return true;
    }
    if (auto* p = as<Point>(v)) {
        if (k == "position")
            m_position = *p;
        else if (k == "anchorPoint")
            m_anchorPoint = *p;
        else if (k == "bounds.origin")
            m_bounds.origin = *p;
        else
            return false;
        return true;
    }
    if (auto* s = as<Size>(v)) {
        if (k == "bounds.size")
            m_bounds.size = *s;
        else if (k == "shadowOffset")
            m_shadowOffset = *s;
        else if (k == "transform.translation") {
            Decomposed t = decompose(m_transform);
            t.tx = s->width;
            t.ty = s->height;
            m_transform = compose(t);
        } else
            return false;
        return true;
    }
    if (auto* r = as<Rect>(v)) {
        if (k != "bounds")
            return false;
        m_bounds = *r;
        return true;
    }
    if (auto* c = as<Color>(v)) {
        if (k == "backgroundColor")
            m_backgroundColor = *c;
        else if (k == "borderColor")
            m_borderColor = *c;
        else if (k == "shadowColor")
            m_shadowColor = *c;
        else
            return false;
        return true;
    }
    if (auto* t = as<AffineTransform>(v)) {
        if (k != "transform")
            return false;
        m_transform = *t;
        return true;
    }
    return false;
}

bool Layer::setValueWithoutAction(const std::string& keyPath, const AnimationValue& value)
{
    return assignValueForKeyPath(keyPath, value);
}

bool Layer::setValueForKeyPath(const std::string& keyPath, const AnimationValue& value)
{
    auto current = valueForKeyPath(keyPath);
    // Reading the current value checks both that the path exists and which type it takes: a Size
    // for "position" is refused. This has to precede willChangeValue, or a refused value could
    // still start an animation.
    if (!current || current->index() != value.index())
        return false;
    willChangeValue(keyPath);
    return assignValueForKeyPath(keyPath, value);
}

// Animations.

void Layer::willChangeValue(const std::string& keyPath)
{
    // A layer without a superlayer takes changes at once; this also lets a layer be set up before
    // it joins a tree without animating.
    if (m_actionsDisabled || Transaction::disableActions() || !superlayer())
        return;
    // Read from the presentation, so a change in mid-animation carries on from what is seen. If
    // opacity is on its way from 0 to 1 and shows 0.5 when set back to 0, the new animation starts
    // at 0.5 and doesn't jump to 1.
    auto from = presentationValueForKeyPath(keyPath);
    if (!from)
        return;
    auto animation = BasicAnimation::create(keyPath);
    // Only the start is given, as the setter has yet to store the new value.
    animation->setFromValue(*from);
    animation->setDuration(Transaction::animationDuration());
    animation->setTimingFunction(
        Transaction::animationTimingFunction().value_or(TimingFunction::named(TimingFunction::Name::Default)));
    // The key path is also the key, so a new change to the same property replaces the animation
    // still running for it.
    if (animation->duration() > 0)
        addAnimation(animation, keyPath);
}

void Layer::addAnimation(const AnimationPtr& animation, const std::string& key)
{
    if (!animation)
        return;
    RunningAnimation running;
    running.key = key.empty() ? "animation-" + std::to_string(++g_generatedKey) : key;
    // The layer runs its own copy, so later changes to the caller's object have no effect on it;
    // animationForKey() hands out this copy.
    running.animation = animation->copy();
    // Tells apart animations that use the same key one after another; finishAnimation() looks for
    // the serial for that reason.
    running.serial = m_nextSerial++;
    double now = Clock::now();
    // A begin time of 0 means now.
    if (running.animation->beginTime() == 0)
        running.animation->setBeginTime(now);
    running.animation->prepare(*this);

    // The same key replaces the animation running under it.
    auto it = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const RunningAnimation& r) { return r.key == running.key; });
    if (it != m_animations.end()) {
        RunningAnimation old = *it;
        m_animations.erase(it);
        detachAnimation(old, false);
    }
    m_animations.push_back(running);
    scheduleCompletion(m_animations.back());
}

// Queues the start notice and, for a finite animation, the end. Beginning 2 seconds from now with
// an active duration of 3, it gives the start after 2 seconds and the stop after 5; times already
// past are due at once.
void Layer::scheduleCompletion(const RunningAnimation& running)
{
    auto weak = std::weak_ptr<Layer>(std::static_pointer_cast<Layer>(shared_from_this()));
    auto animation = running.animation;
    uint64_t serial = running.serial;
    double now = Clock::now();
    TaskQueues::main()->asyncAfter(
        std::max(0.0, animation->beginTime() - now), [animation] { animation->notifyStart(); });
    double active = animation->activeDuration();
    // An endless animation gets no end task and isn't tracked by the transaction, which would
    // otherwise wait for it forever.
    if (std::isinf(active))
        return;
    auto done = Transaction::trackAnimation();
    double end = animation->beginTime() + active;
    // The layer is captured weakly, so a pending task doesn't keep it alive, but the animation
    // strongly, so its listeners get the stop even if the layer is gone. The layer is updated
    // before they are told.
    TaskQueues::main()->asyncAfter(std::max(0.0, end - now), [weak, animation, serial, done] {
        if (auto layer = weak.lock())
            layer->finishAnimation(serial);
        animation->notifyStop(true);
        done();
    });
}

void Layer::finishAnimation(uint64_t serial)
{
    auto it = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const RunningAnimation& r) { return r.serial == serial; });
    // Already removed, or replaced under its key; the serial keeps this late task from ending the
    // successor.
    if (it == m_animations.end())
        return;
    // An animation that isn't removed on completion stays in the list and keeps being applied to
    // the presentation until it is removed or replaced.
    if (it->animation->isRemovedOnCompletion())
        m_animations.erase(it);
}

void Layer::detachAnimation(RunningAnimation running, bool finished)
{
    // Listeners hear of it on the main queue, as of every stop. The scheduled end task still runs but finds
    // the stop delivered already.
    auto animation = running.animation;
    TaskQueues::main()->async([animation, finished] { animation->notifyStop(finished); });
}

AnimationPtr Layer::animationForKey(const std::string& key) const
{
    for (auto& r : m_animations) {
        if (r.key == key)
            return r.animation;
    }
    return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key)
{
    auto it = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const RunningAnimation& r) { return r.key == key; });
    if (it == m_animations.end())
        return;
    // Copied first, since the erase destroys the entry.
    RunningAnimation old = *it;
    m_animations.erase(it);
    detachAnimation(old, false);
}

void Layer::removeAllAnimations()
{
    auto old = std::move(m_animations);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_animations.clear();
    for (auto& r : old)
        detachAnimation(r, false);
}

std::vector<std::string> Layer::animationKeys() const
{
    std::vector<std::string> keys;
    for (auto& r : m_animations)
        keys.push_back(r.key);
    return keys;
}

// Applies the animations in the order they were added, so a later one overrides an earlier one on
// the same key path unless it is additive. The model value always comes from this layer, while
// results go to the target.
void Layer::applyAnimations(Layer& target, double now) const
{
    for (auto& r : m_animations) {
        auto* group = dynamic_cast<const AnimationGroup*>(r.animation.get());
        for (auto& keyPath : r.animation->animatedKeyPaths()) {
            auto model = valueForKeyPath(keyPath);
            if (!model)
                continue;
            std::optional<AnimationValue> value
                = group ? group->valueForKeyPathAt(keyPath, now, *model) : r.animation->valueAt(now, *model);
            if (!value)
                continue;
            auto* property = dynamic_cast<const PropertyAnimation*>(r.animation.get());
            if (property && property->isAdditive()) {
                // Additive: the animated offset from the model goes on top of what lies below.
                auto base = target.valueForKeyPath(keyPath);
                // With a model of 100, an animated value of 110 and 130 already on the target, the
                // result is 130 + (110 - 100) = 140.
                if (base && base->index() == value->index()) {
                    if (auto* d = as<double>(*value))
                        value = std::get<double>(*base) + (*d - std::get<double>(*model));
                    else if (auto* pt = as<Point>(*value))
                        value = Point { std::get<Point>(*base).x + pt->x - std::get<Point>(*model).x,
                            std::get<Point>(*base).y + pt->y - std::get<Point>(*model).y };
                }
            }
            target.assignValueForKeyPath(keyPath, *value);
        }
    }
}

// Without this the copy would list the original's children and superlayer as its own and hold its
// running animations. The children's own links still point to the original and need no change.
void Layer::resetCloneState()
{
    m_sublayers.clear();
    m_animations.clear();
    m_superlayer.reset();
}

LayerPtr Layer::clone() const
{
    auto copy = LayerPtr(new Layer(*this));
    copy->resetCloneState();
    return copy;
}

// A snapshot for this moment with no sublayers, superlayer or animations; changing it leaves the
// real layer untouched.
LayerPtr Layer::presentationLayer() const
{
    auto copy = clone();
    applyAnimations(*copy, Clock::now());
    return copy;
}

std::optional<AnimationValue> Layer::presentationValueForKeyPath(const std::string& keyPath) const
{
    // With nothing running the model is what is shown, which saves making a copy.
    if (m_animations.empty())
        return valueForKeyPath(keyPath);
    return presentationLayer()->valueForKeyPath(keyPath);
}

// Drawing.

void Layer::drawOwnContent(GraphicsContext& context) const
{
    Rect b = m_bounds;
    if (m_backgroundColor && !m_backgroundColor->isClear())
        context.fillPath(BezierPath::roundedRect(b, m_cornerRadius), *m_backgroundColor);
    if (!m_contents)
        return;
    Size s = m_contents->size();
    // An empty image has nothing to draw, and its size is a divisor below.
    if (s.width <= 0 || s.height <= 0)
        return;
    Rect target = b;
    switch (m_contentsGravity) {
    case ContentsGravity::Resize:
        break;
    case ContentsGravity::ResizeAspect:
    case ContentsGravity::ResizeAspectFill: {
        // For a 200 x 100 image in 100 x 100 bounds, ResizeAspect takes the smaller factor, 0.5,
        // and shows all of it as 100 x 50; ResizeAspectFill takes 1 and overflows at both sides.
        double k = m_contentsGravity == ContentsGravity::ResizeAspect
            ? std::min(b.width() / s.width, b.height() / s.height)
            : std::max(b.width() / s.width, b.height() / s.height);
        target = Rect(b.midX() - s.width * k / 2, b.midY() - s.height * k / 2, s.width * k, s.height * k);
        break;
    }
    case ContentsGravity::Center:
        target = Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height);
        break;
    case ContentsGravity::Top:
        target = Rect(b.midX() - s.width / 2, b.minY(), s.width, s.height);
        break;
    case ContentsGravity::Bottom:
        target = Rect(b.midX() - s.width / 2, b.maxY() - s.height, s.width, s.height);
        break;
    case ContentsGravity::Left:
        target = Rect(b.minX(), b.midY() - s.height / 2, s.width, s.height);
        break;
    case ContentsGravity::Right:
        target = Rect(b.maxX() - s.width, b.midY() - s.height / 2, s.width, s.height);
        break;
    }
    context.save();
    // Every gravity but Resize and ResizeAspect can give a target larger than the bounds; the clip
    // cuts off the excess.
    context.clipToRect(b);
    context.drawImage(*m_contents, target);
    context.restore();
}

void Layer::renderBorder(GraphicsContext& context, const Rect& bounds) const
{
    if (m_borderWidth <= 0 || m_borderColor.isClear())
        return;
    double w = m_borderWidth;
    // A stroke lies half on each side of its path, so the path is moved in by half the width to
    // keep the border inside the bounds. Width 4 and radius 10 give a path inset by 2 with radius
    // 8, whose outer edge has radius 10 again.
    Rect inner = bounds.insetBy(w / 2, w / 2);
    // The border is so wide that its sides meet, leaving no path to stroke.
    if (inner.width() <= 0 || inner.height() <= 0)
        return context.fillRect(bounds, m_borderColor);
    BezierPath path = BezierPath::roundedRect(inner, std::max(0.0, m_cornerRadius - w / 2));
    path.setLineWidth(w);
    context.strokePath(path, m_borderColor);
}

// Expects a context already in the layer's bounds space: position, transform, opacity, mask and
// border are not applied here, unlike in renderInContext().
void Layer::renderContentsAndSublayers(GraphicsContext& context, const Rect& bounds) const
{
    auto presentation = m_animations.empty() ? nullptr : presentationLayer();
    const Layer& p = presentation ? *presentation : *this;
    // Background is the view's business when a view renders; contents and custom drawing are the layer's.
    if (p.m_contents) {
        // A further copy, so that dropping the background and taking the caller's bounds don't
        // alter the layer itself.
        auto contentsOnly = p.clone();
        contentsOnly->m_backgroundColor.reset();
        contentsOnly->m_bounds = bounds;
        contentsOnly->drawOwnContent(context);
    }
    const_cast<Layer*>(this)->drawInContext(context);
    // Taken from the real layer, as the presentation copy has no sublayers. The sort works on a
    // copy of the list and is stable, so layers of equal zPosition keep their list order.
    std::vector<LayerPtr> ordered = m_sublayers;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (auto& sub : ordered)
        sub->renderInContext(context);
}

// Draws the layer and its subtree into a context set to the superlayer's space. From back to front
// come the shadow, background, contents, custom drawing, sublayers and border; then the mask and
// the opacity act on the whole.
void Layer::renderInContext(GraphicsContext& context) const
{
    auto presentation = presentationLayer();
    const Layer& p = *presentation;
    if (p.m_hidden || p.m_opacity <= 0)
        return;
    context.save();
    context.concatTransform(toSuperlayer(p));
    // Opacity has to act on the finished picture: applied to each part instead, overlapping
    // sublayers would show through one another. A mask needs the layer too, because it works on
    // the collected content.
    bool group = p.m_opacity < 1 || m_mask;
    if (group)
        context.beginTransparencyLayer();

    // Drawn before the clip below, which would cut off the part outside the bounds. Its alpha is a
    // product: colour alpha 0.5 and shadow opacity 0.4 give 0.2.
    if (p.m_shadowOpacity > 0 && p.m_shadowColor.value_or(Color::black()).alpha > 0 && p.m_backgroundColor) {
        // A plain offset silhouette of the background stands in for the blurred shadow.
        Color shadow = p.m_shadowColor.value_or(Color::black());
        context.fillPath(BezierPath::roundedRect(
                             p.m_bounds.offsetBy(p.m_shadowOffset.width, p.m_shadowOffset.height), p.m_cornerRadius),
            shadow.withAlpha(shadow.alpha * p.m_shadowOpacity));
    }
    context.save();
    if (p.m_masksToBounds)
        context.clipToPath(BezierPath::roundedRect(p.m_bounds, p.m_cornerRadius));
    p.drawOwnContent(context);
    const_cast<Layer*>(this)->drawInContext(context);
    std::vector<LayerPtr> ordered = m_sublayers;
    std::stable_sort(ordered.begin(), ordered.end(),
        [](const LayerPtr& a, const LayerPtr& b) { return a->zPosition() < b->zPosition(); });
    for (auto& sub : ordered)
        sub->renderInContext(context);
    // Ends the clip so that it doesn't affect the border, which is drawn over the sublayers.
    context.restore();
    p.renderBorder(context, p.m_bounds);

    if (m_mask) {
        // Keep only where the mask layer has alpha.
        cairo_t* cr = context.cairo();
        // The mask is drawn in this layer's bounds space, into a group of its own. The first pop
        // takes it, the second takes the content, which relies on beginTransparencyLayer having
        // opened a cairo group. Swapping the pops would swap mask and content.
        cairo_push_group(cr);
        m_mask->renderInContext(context);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_pattern_t* content = cairo_pop_group(cr);
        // Takes the place of the group just popped, so that endTransparencyLayer still finds one
        // to close.
        cairo_push_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, mask);
        // Both patterns came from cairo_pop_group, which hands ownership to the caller, so they
        // must be released here.
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(content);
    }
    if (group)
        context.endTransparencyLayer(p.m_opacity);
    context.restore();
}

}
