/*
 * Draws a path as a fill with a stroke over it, and exposes its colours, line width and stroke
 * range to animation by key path. Setters call willChangeValue() and then store;
 * assignValueForKeyPath() stores the same members without that call. Both ways apply the same
 * limits, so drawing can rely on a width of at least 0 and on fractions from 0 to 1. A partial
 * stroke is cut out of the flattened path just before it is stroked.
 */
#include "platform/ui/ShapeLayer.h"

#include "platform/ui/GraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vyra {

std::shared_ptr<ShapeLayer> ShapeLayer::create()
{
    // The constructor is protected, so std::make_shared could not reach it.
    return std::shared_ptr<ShapeLayer>(new ShapeLayer);
}

void ShapeLayer::setFillColor(std::optional<Color> c)
{
    // Called before the assignment, while valueForKeyPath() still answers the old colour; keep
    // this order in the other setters too.
    willChangeValue("fillColor");
    m_fillColor = c;
}

void ShapeLayer::setStrokeColor(std::optional<Color> c)
{
    willChangeValue("strokeColor");
    m_strokeColor = c;
}

void ShapeLayer::setLineWidth(double w)
{
    willChangeValue("lineWidth");
    m_lineWidth = std::max(w, 0.0);
}

void ShapeLayer::setStrokeStart(double s)
{
    willChangeValue("strokeStart");
    m_strokeStart = std::clamp(s, 0.0, 1.0);
}

void ShapeLayer::setStrokeEnd(double e)
{
    willChangeValue("strokeEnd");
    m_strokeEnd = std::clamp(e, 0.0, 1.0);
}

std::optional<AnimationValue> ShapeLayer::valueForKeyPath(const std::string& keyPath) const
{
    if (keyPath == "strokeStart")
        return m_strokeStart;
    if (keyPath == "strokeEnd")
        return m_strokeEnd;
    if (keyPath == "lineWidth")
        return m_lineWidth;
    // An animation value has no "none", so a missing colour is answered as clear, which
    // drawOwnContent() skips just the same.
    if (keyPath == "fillColor")
        return m_fillColor.value_or(Color::clear());
    if (keyPath == "strokeColor")
        return m_strokeColor.value_or(Color::clear());
    return Layer::valueForKeyPath(keyPath);
}

bool ShapeLayer::assignValueForKeyPath(const std::string& keyPath, const AnimationValue& value)
{
    // A value of the wrong type, such as a colour for "lineWidth", matches nothing here and goes
    // on to the base class.
    if (auto* d = std::get_if<double>(&value)) {
        if (keyPath == "strokeStart") {
            m_strokeStart = std::clamp(*d, 0.0, 1.0);
            return true;
        }
        if (keyPath == "strokeEnd") {
            m_strokeEnd = std::clamp(*d, 0.0, 1.0);
            return true;
        }
        if (keyPath == "lineWidth") {
            m_lineWidth = std::max(*d, 0.0);
            return true;
        }
    }
    if (auto* c = std::get_if<Color>(&value)) {
        if (keyPath == "fillColor") {
            m_fillColor = *c;
            return true;
        }
        if (keyPath == "strokeColor") {
            m_strokeColor = *c;
            return true;
        }
    }
    return Layer::assignValueForKeyPath(keyPath, value);
}

LayerPtr ShapeLayer::clone() const
{
    auto copy = std::shared_ptr<ShapeLayer>(new ShapeLayer(*this));
    // The copy constructor takes over the base layer's state as well, so the copy resets it before
    // it is handed out.
    copy->resetCloneState();
    return copy;
}

namespace {

// Replaces the current path by the part of its flattened length between the fractions `from` and `to`.
void trimPath(cairo_t* cr, double from, double to)
{
    // Flattening turns curves into short lines, so lengths can be summed and the curve case below
    // has nothing to do.
    cairo_path_t* flat = cairo_copy_path_flat(cr);
    struct Segment {
        double x0, y0, x1, y1, length;
        // Marks the first line of a subpath, where the pen must be lifted instead of joined to the
        // previous line.
        bool starts;
    };
    std::vector<Segment> segments;
    double total = 0, cx = 0, cy = 0, sx = 0, sy = 0;
    bool pendingMove = true;
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        cairo_path_data_t* d = &flat->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO:
            cx = sx = d[1].point.x;
            cy = sy = d[1].point.y;
            pendingMove = true;
            break;
        case CAIRO_PATH_LINE_TO:
        case CAIRO_PATH_CLOSE_PATH: {
            // Closing a path draws a line back to the subpath's start, so it counts towards the
            // length like any other line.
            double x = d->header.type == CAIRO_PATH_LINE_TO ? d[1].point.x : sx;
            double y = d->header.type == CAIRO_PATH_LINE_TO ? d[1].point.y : sy;
            double length = std::hypot(x - cx, y - cy);
            segments.push_back({ cx, cy, x, y, length, pendingMove });
            pendingMove = false;
            total += length;
            cx = x;
            cy = y;
            break;
        }
        case CAIRO_PATH_CURVE_TO:
            break;
        }
    }
    cairo_path_destroy(flat);
    cairo_new_path(cr);
    if (total <= 0 || to <= from)
        return;
    // For example, lines of 60 and 40 trimmed from 0.25 to 0.75 give a = 25 and b = 75. The first
    // is drawn from 25/60 of its way to its end, the second from its start to 15/40.
    double a = from * total, b = to * total, at = 0;
    bool drawing = false;
    for (auto& s : segments) {
        double s0 = at, s1 = at + s.length;
        at = s1;
        // Skips lines outside the range, and those without length, which would divide by zero
        // below.
        if (s1 < a || s0 > b || s.length <= 0)
            continue;
        double t0 = std::clamp((a - s0) / s.length, 0.0, 1.0), t1 = std::clamp((b - s0) / s.length, 0.0, 1.0);
        double x0 = s.x0 + (s.x1 - s.x0) * t0, y0 = s.y0 + (s.y1 - s.y0) * t0;
        if (!drawing || s.starts)
            cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, s.x0 + (s.x1 - s.x0) * t1, s.y0 + (s.y1 - s.y0) * t1);
        drawing = true;
    }
}

}

void ShapeLayer::drawOwnContent(GraphicsContext& context) const
{
    Layer::drawOwnContent(context);
    if (m_path.isEmpty())
        return;
    if (m_fillColor && !m_fillColor->isClear()) {
        // The fill rule belongs to the layer, so it is set on a copy and the stored path stays
        // unchanged.
        BezierPath fill = m_path;
        fill.setUsesEvenOddFillRule(m_evenOdd);
        context.fillPath(fill, *m_fillColor);
    }
    if (!m_strokeColor || m_strokeColor->isClear() || m_lineWidth <= 0 || m_strokeEnd <= m_strokeStart)
        return;
    cairo_t* cr = context.cairo();
    // Keeps the width, cap, join and source set below from leaking into later drawing.
    cairo_save(cr);
    m_path.makeCurrentPathOf(cr);
    // A full stroke skips trimming and so keeps its true curves.
    if (m_strokeStart > 0 || m_strokeEnd < 1)
        trimPath(cr, m_strokeStart, m_strokeEnd);
    cairo_set_line_width(cr, m_lineWidth);
    cairo_set_line_cap(cr,
        m_lineCap == LineCap::Round        ? CAIRO_LINE_CAP_ROUND
            : m_lineCap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                           : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr,
        m_lineJoin == LineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
            : m_lineJoin == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                            : CAIRO_LINE_JOIN_MITER);
    const Color& c = *m_strokeColor;
    // Opacities multiply: a colour alpha of 0.5 in a context at 0.5 strokes at 0.25.
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * context.alpha());
    cairo_stroke(cr);
    cairo_restore(cr);
}

}
