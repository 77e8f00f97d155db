/*
 * Builds vector paths as a flat list of move, line, curve and close elements and replays them into
 * cairo. Shapes, arcs and quadratic curves are all reduced to lines and cubic curves, so the
 * replay and the bounds need to know just four kinds. A non-empty path starts with a MoveTo,
 * because each drawing call on an empty path adds one first and close() does nothing there. Hit
 * testing goes through the same replay as drawing, so both see the same geometry.
 */
#include "platform/ui/BezierPath.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vyra {

BezierPath BezierPath::rect(const Rect& r)
{
    BezierPath path;
    path.moveTo({ r.minX(), r.minY() });
    path.lineTo({ r.maxX(), r.minY() });
    path.lineTo({ r.maxX(), r.maxY() });
    path.lineTo({ r.minX(), r.maxY() });
    path.close();
    return path;
}

BezierPath BezierPath::ovalInRect(const Rect& r)
{
    // Four cubic quarter arcs of an ellipse.
    constexpr double k = 0.5522847498307936;
    // Half the absolute width and height are the radii, so a negative size still gives a proper
    // ellipse. The outline starts at the rightmost point and runs clockwise on screen.
    double cx = r.midX(), cy = r.midY(), rx = std::abs(r.width()) / 2, ry = std::abs(r.height()) / 2;
    BezierPath path;
    path.moveTo({ cx + rx, cy });
    path.curveTo({ cx, cy + ry }, { cx + rx, cy + k * ry }, { cx + k * rx, cy + ry });
    path.curveTo({ cx - rx, cy }, { cx - k * rx, cy + ry }, { cx - rx, cy + k * ry });
    path.curveTo({ cx, cy - ry }, { cx - rx, cy - k * ry }, { cx - k * rx, cy - ry });
    path.curveTo({ cx + rx, cy }, { cx + k * rx, cy - ry }, { cx + rx, cy - k * ry });
    path.close();
    return path;
}

BezierPath BezierPath::roundedRect(const Rect& r, double cornerRadius)
{
    // The radius is held between 0 and half the shorter side, so neighbouring corners cannot
    // overlap. A 100 by 40 rectangle asked for radius 50 gets 20, which makes its short ends half
    // circles.
    double radius = std::clamp(cornerRadius, 0.0, std::min(std::abs(r.width()), std::abs(r.height())) / 2);
    if (radius <= 0)
        return rect(r);
    constexpr double pi = std::numbers::pi;
    BezierPath path;
    path.moveTo({ r.minX() + radius, r.minY() });
    path.lineTo({ r.maxX() - radius, r.minY() });
    // With y down, -pi/2 points to the top and 0 to the right, so this rounds the top right
    // corner. addArc() first draws a line to its start, where the path already is.
    path.addArc({ r.maxX() - radius, r.minY() + radius }, radius, -pi / 2, 0, true);
    path.lineTo({ r.maxX(), r.maxY() - radius });
    path.addArc({ r.maxX() - radius, r.maxY() - radius }, radius, 0, pi / 2, true);
    path.lineTo({ r.minX() + radius, r.maxY() });
    path.addArc({ r.minX() + radius, r.maxY() - radius }, radius, pi / 2, pi, true);
    path.lineTo({ r.minX(), r.minY() + radius });
    path.addArc({ r.minX() + radius, r.minY() + radius }, radius, pi, 3 * pi / 2, true);
    path.close();
    return path;
}

BezierPath BezierPath::arc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    BezierPath path;
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void BezierPath::moveTo(Point p)
{
    m_elements.push_back({ Element::Kind::MoveTo, { p, {}, {} } });
}

void BezierPath::lineTo(Point p)
{
    if (m_elements.empty())
        return moveTo(p);
    m_elements.push_back({ Element::Kind::LineTo, { p, {}, {} } });
}

void BezierPath::curveTo(Point end, Point control1, Point control2)
{
    // A curve needs a starting point; on an empty path the first control point serves as one.
    if (m_elements.empty())
        moveTo(control1);
    m_elements.push_back({ Element::Kind::CurveTo, { control1, control2, end } });
}

void BezierPath::quadCurveTo(Point end, Point control)
{
    // On an empty path the control point doubles as the start. curveTo() then moves to the same
    // point, since c1 equals the control in that case.
    Point start = currentPoint().value_or(control);
    // A quadratic curve is exactly a cubic whose controls lie two thirds of the way from each end
    // to the single control. From (0,0) to (6,0) with control (3,3) they are (2,2) and (4,2).
    Point c1 { start.x + 2.0 / 3 * (control.x - start.x), start.y + 2.0 / 3 * (control.y - start.y) };
    Point c2 { end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y) };
    curveTo(end, c1, c2);
}

void BezierPath::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // With y down, increasing angles run clockwise on screen.
    constexpr double twoPi = 2 * std::numbers::pi;
    double sweep = endAngle - startAngle;
    // The sign of the sweep must match the direction. Clockwise from 0 to -pi/2 becomes 3pi/2, the
    // long way round, while a sweep of exactly 2pi is kept as a full circle.
    if (clockwise) {
        while (sweep < 0)
            sweep += twoPi;
        if (sweep > twoPi)
            sweep = std::fmod(sweep, twoPi);
    } else {
        while (sweep > 0)
            sweep -= twoPi;
        if (sweep < -twoPi)
            sweep = std::fmod(sweep, twoPi);
    }
    Point start { center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle) };
    // An arc begins a new subpath on an empty or just closed path; otherwise a line joins it to
    // what came before.
    if (m_elements.empty() || m_elements.back().kind == Element::Kind::Close)
        moveTo(start);
    else
        lineTo(start);
    // Each cubic covers a quarter turn at most, which keeps the error small. The tiny subtraction
    // stops rounding from splitting an exact quarter in two, and a zero sweep still gives one
    // segment.
    int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    double step = sweep / segments;
    // The control distance for this step, as a fraction of the radius: about 0.5523 for a quarter
    // turn, as in ovalInRect(). A counterclockwise step makes it negative, which turns the
    // tangents round.
    double k = 4.0 / 3 * std::tan(step / 4);
    double a = startAngle;
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        Point p0 { center.x + radius * std::cos(a), center.y + radius * std::sin(a) };
        Point p3 { center.x + radius * std::cos(b), center.y + radius * std::sin(b) };
        Point c1 { p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a) };
        Point c2 { p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b) };
        m_elements.push_back({ Element::Kind::CurveTo, { c1, c2, p3 } });
        a = b;
    }
}

void BezierPath::close()
{
    if (!m_elements.empty())
        m_elements.push_back({ Element::Kind::Close, {} });
}

void BezierPath::append(const BezierPath& other)
{
    m_elements.insert(m_elements.end(), other.m_elements.begin(), other.m_elements.end());
}

void BezierPath::applyTransform(const AffineTransform& t)
{
    for (auto& e : m_elements) {
        // The unused points of an element are transformed too, which does no harm as its kind
        // decides which are read.
        for (auto& p : e.points)
            p = t.apply(p);
    }
}

std::optional<Point> BezierPath::currentPoint() const
{
    if (m_elements.empty())
        return std::nullopt;
    const Element& last = m_elements.back();
    switch (last.kind) {
    case Element::Kind::MoveTo:
    case Element::Kind::LineTo:
        return last.points[0];
    case Element::Kind::CurveTo:
        return last.points[2];
    case Element::Kind::Close:
        // After a close the current point is the start of that subpath.
        for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
            if (it->kind == Element::Kind::MoveTo)
                return it->points[0];
        }
        break;
    }
    return std::nullopt;
}

Rect BezierPath::bounds() const
{
    // The box starts inside out, so the first point sets all four sides. If no point is found it
    // stays that way and the result is an empty rectangle.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (auto& e : m_elements) {
        int count = e.kind == Element::Kind::CurveTo ? 3 : e.kind == Element::Kind::Close ? 0 : 1;
        for (int i = 0; i < count; ++i) {
            x0 = std::min(x0, e.points[i].x);
            y0 = std::min(y0, e.points[i].y);
            x1 = std::max(x1, e.points[i].x);
            y1 = std::max(y1, e.points[i].y);
        }
    }
    if (x0 > x1)
        return {};
    return { x0, y0, x1 - x0, y1 - y0 };
}

bool BezierPath::containsPoint(Point p) const
{
    // cairo needs a surface to make a context, but its fill test is purely geometric, so one pixel
    // is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    makeCurrentPathOf(cr);
    cairo_set_fill_rule(cr, m_evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return inside;
}

void BezierPath::makeCurrentPathOf(cairo_t* cr) const
{
    // Without this the elements would be added to whatever path the context already holds. Only
    // geometry is passed on; line width, dash and fill rule are left to the caller.
    cairo_new_path(cr);
    for (auto& e : m_elements) {
        switch (e.kind) {
        case Element::Kind::MoveTo:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Element::Kind::LineTo:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            break;
        case Element::Kind::CurveTo:
            cairo_curve_to(
                cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Element::Kind::Close:
            cairo_close_path(cr);
            break;
        }
    }
}

}
