/*
 * Declares a layer that stores gradient stops and two end points, and overrides drawing, cloning
 * and key-path access to include them. Colours and locations are kept as given and only matched up
 * when drawing, so their setters can be called in either order.
 */
#pragma once

#include "platform/ui/Gradient.h"
#include "platform/ui/Layer.h"

namespace vyra {

// A layer filled with a gradient; start and end points are in unit coordinates of the bounds.
class GradientLayer : public Layer {
public:
    enum class Type { Axial, Radial };

    static std::shared_ptr<GradientLayer> create();
    std::string className() const override { return "GradientLayer"; }

    const std::vector<Color>& colors() const { return m_colors; }
    void setColors(std::vector<Color> c) { m_colors = std::move(c); }
    const std::vector<double>& locations() const { return m_locations; }
    void setLocations(std::vector<double> l) { m_locations = std::move(l); }
    Point startPoint() const { return m_startPoint; }
    void setStartPoint(Point p);
    Point endPoint() const { return m_endPoint; }
    void setEndPoint(Point p);
    Type type() const { return m_type; }
    void setType(Type t) { m_type = t; }

    std::optional<AnimationValue> valueForKeyPath(const std::string& keyPath) const override;
    LayerPtr clone() const override;

protected:
    // Protected, so objects come from create() or clone(), which call new themselves because
    // std::make_shared could not reach these constructors.
    GradientLayer() = default;
    GradientLayer(const GradientLayer&) = default;
    void drawOwnContent(GraphicsContext& context) const override;
    bool assignValueForKeyPath(const std::string& keyPath, const AnimationValue& value) override;

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
    // The default axis runs down the middle, from the top edge to the bottom.
    Point m_startPoint { 0.5, 0 };
    Point m_endPoint { 0.5, 1 };
    Type m_type = Type::Axial;
};

}
