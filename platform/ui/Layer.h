#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class GraphicsContext;
class Layer;
using LayerPtr = std::shared_ptr<Layer>;

// A rectangle of content in a tree of layers. Model values change at once; animations added to the layer
// change its presentation values over time on the platform clock (presentationLayer()). A layer in a tree
// (one with a superlayer) animates changes of its animatable properties implicitly, with the current
// Transaction's duration, unless actions are disabled by the transaction or on the layer (the layers that
// back views disable them: views animate through their own animation blocks).
// Layers belong to the main thread.
class Layer : public Object {
public:
    enum class ContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right };

    static LayerPtr create();
    ~Layer() override;
    std::string className() const override { return "Layer"; }

    // Geometry: frame is derived from bounds, position and anchor point (and the transform).
    Rect bounds() const { return m_bounds; }
    void setBounds(const Rect& bounds);
    Point position() const { return m_position; }
    void setPosition(Point position);
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchor);
    Rect frame() const;
    void setFrame(const Rect& frame);
    AffineTransform transform() const { return m_transform; }
    void setTransform(const AffineTransform& transform);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z);

    // Appearance.
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    std::optional<Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color);
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    Color borderColor() const { return m_borderColor; }
    void setBorderColor(Color color);
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    ImagePtr contents() const { return m_contents; }
    void setContents(ImagePtr image) { m_contents = std::move(image); }
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity g) { m_contentsGravity = g; }
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double s) { m_contentsScale = s; }
    // Only the alpha of the mask's content (background, contents, sublayers) shows through.
    LayerPtr mask() const { return m_mask; }
    void setMask(LayerPtr mask) { m_mask = std::move(mask); }
    std::optional<Color> shadowColor() const { return m_shadowColor; }
    void setShadowColor(std::optional<Color> c) { m_shadowColor = c; }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double o);
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size s) { m_shadowOffset = s; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double r) { m_shadowRadius = r; }
    const std::string& name() const { return m_name; }
    void setName(std::string n) { m_name = std::move(n); }
    bool actionsDisabled() const { return m_actionsDisabled; }
    // A layer whose changes never animate implicitly (view-backing layers).
    void setActionsDisabled(bool d) { m_actionsDisabled = d; }

    // Tree.
    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    const std::vector<LayerPtr>& sublayers() const { return m_sublayers; }
    void addSublayer(const LayerPtr& layer);
    void insertSublayer(const LayerPtr& layer, size_t index);
    void insertSublayerBelow(const LayerPtr& layer, const LayerPtr& sibling);
    void insertSublayerAbove(const LayerPtr& layer, const LayerPtr& sibling);
    void replaceSublayer(const LayerPtr& old, const LayerPtr& replacement);
    void removeFromSuperlayer();
    void setSublayers(std::vector<LayerPtr> layers);

    // Point conversion between this layer's bounds space and another layer's (same tree).
    Point convertPointToLayer(Point p, const Layer* layer) const;
    Point convertPointFromLayer(Point p, const Layer* layer) const;

    // Content drawn by subclasses (and redrawn when they say setNeedsDisplay()).
    virtual void drawInContext(GraphicsContext&) { }
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }

    // Animations. The animation is copied; a missing key gets a generated one. Adding under a key that is
    // taken replaces (and stops) the old animation.
    void addAnimation(const AnimationPtr& animation, const std::string& key = {});
    AnimationPtr animationForKey(const std::string& key) const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;

    // Key-path access to animatable properties ("opacity", "position", "position.x", "bounds",
    // "bounds.size.width", "transform", "transform.scale", "transform.rotation", "backgroundColor", ...).
    virtual std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const;
    // Sets the model value (implicitly animated like the property setters). False for an unknown key path or
    // a value of the wrong kind.
    virtual bool setValueForKeyPath(const std::string& keyPath, const AnimationValue& value);

    // Copy of the layer's properties with the running animations applied at the clock's now (no sublayers).
    LayerPtr presentationLayer() const;
    std::optional<AnimationValue> presentationValueForKeyPath(const std::string& keyPath) const;
    // Copy of the layer's own properties (no sublayers, animations or superlayer).
    virtual LayerPtr clone() const;

    // Draws the layer's presentation, then its sublayers, into the context (with the context's current
    // transform as the superlayer's space).
    void renderInContext(GraphicsContext& context) const;
    // The parts a view renderer composes around a view's own drawing, in the layer's bounds space:
    // contents, drawInContext and sublayers; then the border above them.
    // `bounds` stands for the layer's own (a view's bounds).
    void renderContentsAndSublayers(GraphicsContext& context, const Rect& bounds) const;
    void renderBorder(GraphicsContext& context, const Rect& bounds) const;

protected:
    Layer() = default;
    Layer(const Layer&);
    // For clone(): forgets the tree and the animations the copy took over (without touching either).
    void resetCloneState();
    // Records a property change for implicit animation; call before assigning the new model value.
    void willChangeValue(const std::string& keyPath);
    // Draws background, contents and drawInContext in bounds space; subclasses extend.
    virtual void drawOwnContent(GraphicsContext& context) const;
    bool setValueWithoutAction(const std::string& keyPath, const AnimationValue& value);
    virtual bool assignValueForKeyPath(const std::string& keyPath, const AnimationValue& value);

private:
    struct RunningAnimation {
        std::string key;
        AnimationPtr animation;
        uint64_t serial = 0;
    };
    void attach(const LayerPtr& layer, size_t index);
    void detachAnimation(RunningAnimation running, bool finished);
    void scheduleCompletion(const RunningAnimation& running);
    void finishAnimation(uint64_t serial);
    void applyAnimations(Layer& target, double now) const;

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint { 0.5, 0.5 };
    AffineTransform m_transform;
    double m_zPosition = 0;
    double m_opacity = 1;
    bool m_hidden = false;
    std::optional<Color> m_backgroundColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    Color m_borderColor = Color::black();
    bool m_masksToBounds = false;
    ImagePtr m_contents;
    ContentsGravity m_contentsGravity = ContentsGravity::Resize;
    double m_contentsScale = 1;
    LayerPtr m_mask;
    std::optional<Color> m_shadowColor;
    double m_shadowOpacity = 0;
    Size m_shadowOffset { 0, -3 };
    double m_shadowRadius = 3;
    std::string m_name;
    bool m_actionsDisabled = false;
    bool m_needsDisplay = false;

    std::weak_ptr<Layer> m_superlayer;
    std::vector<LayerPtr> m_sublayers;
    mutable std::vector<RunningAnimation> m_animations;
    uint64_t m_nextSerial = 1;
};

}
