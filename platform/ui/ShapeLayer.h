/*
 * Declares a layer whose look is a path plus optional fill and stroke colours. Instances come from
 * create() or clone(), since the constructors are protected, and are therefore held by shared
 * pointers. Colours, line width and the stroke range can be read and assigned by key path; other
 * keys go to the base layer.
 */
#pragma once

#include "platform/ui/BezierPath.h"
#include "platform/ui/Layer.h"

namespace vyra {

// A layer that fills and strokes a path (in bounds space). strokeStart/strokeEnd draw part of the stroke.
class ShapeLayer : public Layer {
public:
    static std::shared_ptr<ShapeLayer> create();
    std::string className() const override { return "ShapeLayer"; }

    const BezierPath& path() const { return m_path; }
    // Path, cap, join and fill rule are simply stored, without the willChangeValue() call the
    // other setters make.
    void setPath(BezierPath p) { m_path = std::move(p); }
    std::optional<Color> fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<Color> c);
    std::optional<Color> strokeColor() const { return m_strokeColor; }
    void setStrokeColor(std::optional<Color> c);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w);
    LineCap lineCap() const { return m_lineCap; }
    void setLineCap(LineCap c) { m_lineCap = c; }
    LineJoin lineJoin() const { return m_lineJoin; }
    void setLineJoin(LineJoin j) { m_lineJoin = j; }
    double strokeStart() const { return m_strokeStart; }
    void setStrokeStart(double s);
    double strokeEnd() const { return m_strokeEnd; }
    void setStrokeEnd(double e);
    bool usesEvenOddFillRule() const { return m_evenOdd; }
    void setUsesEvenOddFillRule(bool e) { m_evenOdd = e; }

    std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const override;
    LayerPtr clone() const override;

protected:
    ShapeLayer() = default;
    // Used by clone(), so a new member is copied without further code.
    ShapeLayer(const ShapeLayer&) = default;
    void drawOwnContent(GraphicsContext& context) const override;
    bool assignValueForKeyPath(const std::string& keyPath, const AnimationValue& value) override;

private:
    BezierPath m_path;
    // A new layer fills in black and strokes nothing until a stroke colour is set.
    std::optional<Color> m_fillColor = Color::black();
    std::optional<Color> m_strokeColor;
    double m_lineWidth = 1;
    LineCap m_lineCap = LineCap::Butt;
    LineJoin m_lineJoin = LineJoin::Miter;
    // Fractions of the path's length; nothing is stroked unless the end is greater than the start.
    double m_strokeStart = 0;
    double m_strokeEnd = 1;
    bool m_evenOdd = false;
};

}
