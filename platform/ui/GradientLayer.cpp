/*
 * Paints a gradient over the layer's own content and exposes its two end points by key path. The
 * point setters call willChangeValue before writing, while assignValueForKeyPath writes the
 * members directly and passes everything it does not handle to Layer. Drawing scales the unit
 * points to the bounds and builds a fresh Gradient from the stored stops.
 */
#include "platform/ui/GradientLayer.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vyra {

std::shared_ptr<GradientLayer> GradientLayer::create()
{
    return std::shared_ptr<GradientLayer>(new GradientLayer);
}

void GradientLayer::setStartPoint(Point p)
{
    willChangeValue("startPoint");
    m_startPoint = p;
}

void GradientLayer::setEndPoint(Point p)
{
    willChangeValue("endPoint");
    m_endPoint = p;
}

std::optional<AnimationValue> GradientLayer::valueForKeyPath(const std::string& keyPath) const
{
    if (keyPath == "startPoint")
        return m_startPoint;
    if (keyPath == "endPoint")
        return m_endPoint;
    return Layer::valueForKeyPath(keyPath);
}

bool GradientLayer::assignValueForKeyPath(const std::string& keyPath, const AnimationValue& value)
{
    // A known key with a value that is not a Point also falls through to Layer.
    if (auto* p = std::get_if<Point>(&value)) {
        if (keyPath == "startPoint") {
            m_startPoint = *p;
            return true;
        }
        if (keyPath == "endPoint") {
            m_endPoint = *p;
            return true;
        }
    }
    return Layer::assignValueForKeyPath(keyPath, value);
}

LayerPtr GradientLayer::clone() const
{
    auto copy = std::shared_ptr<GradientLayer>(new GradientLayer(*this));
    copy->resetCloneState();
    return copy;
}

void GradientLayer::drawOwnContent(GraphicsContext& context) const
{
    Layer::drawOwnContent(context);
    if (m_colors.empty())
        return;
    Rect b = bounds();
    Gradient gradient(m_colors, m_locations);
    context.save();
    context.clipToPath(BezierPath::roundedRect(b, cornerRadius()));
    // Bounds at x = 10 with width 200 turn a unit x of 0.5 into 110.
    Point start { b.x() + m_startPoint.x * b.width(), b.y() + m_startPoint.y * b.height() };
    Point end { b.x() + m_endPoint.x * b.width(), b.y() + m_endPoint.y * b.height() };
    if (m_type == Type::Radial) {
        // The start point is the centre, and its distance to the end point is the radius.
        double radius = std::hypot(end.x - start.x, end.y - start.y);
        context.drawRadialGradient(gradient, start, 0, start, radius);
    } else {
        context.drawLinearGradient(gradient, start, end);
    }
    context.restore();
}

}
