#pragma once

#include "platform/ui/Geometry.h"

#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace vyra {

enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// A path of lines and curves in points, with the stroke settings it is drawn with. Value type.
class BezierPath {
public:
    struct Element {
        enum class Kind { MoveTo, LineTo, CurveTo, Close };
        Kind kind;
        Point points[3]; // CurveTo: control 1, control 2, end; MoveTo/LineTo: points[0]
    };

    BezierPath() = default;
    static BezierPath rect(const Rect& rect);
    static BezierPath ovalInRect(const Rect& rect);
    static BezierPath roundedRect(const Rect& rect, double cornerRadius);
    // Arc around `center` from `startAngle` to `endAngle` (radians, 0 along +x, y down, so clockwise
    // is the visual clockwise direction on screen).
    static BezierPath arc(Point center, double radius, double startAngle, double endAngle, bool clockwise);

    // Replaces the current path of a cairo context by this one.
    void makeCurrentPathOf(cairo_t* cr) const;

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    void quadCurveTo(Point end, Point control);
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    void close();
    void append(const BezierPath& other);
    void applyTransform(const AffineTransform& t);
    void removeAllPoints() { m_elements.clear(); }

    bool isEmpty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }
    std::optional<Point> currentPoint() const;
    // Bounds of all points, control points included.
    Rect bounds() const;
    // Whether the fill of the path (by its fill rule) covers `p`.
    bool containsPoint(Point p) const;

    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w) { m_lineWidth = w; }
    LineCap lineCapStyle() const { return m_lineCap; }
    void setLineCapStyle(LineCap c) { m_lineCap = c; }
    LineJoin lineJoinStyle() const { return m_lineJoin; }
    void setLineJoinStyle(LineJoin j) { m_lineJoin = j; }
    double miterLimit() const { return m_miterLimit; }
    void setMiterLimit(double m) { m_miterLimit = m; }
    bool usesEvenOddFillRule() const { return m_evenOdd; }
    void setUsesEvenOddFillRule(bool e) { m_evenOdd = e; }
    void setLineDash(std::vector<double> pattern, double phase = 0)
    {
        m_dash = std::move(pattern);
        m_dashPhase = phase;
    }
    const std::vector<double>& lineDash() const { return m_dash; }
    double lineDashPhase() const { return m_dashPhase; }

private:
    std::vector<Element> m_elements;
    double m_lineWidth = 1;
    LineCap m_lineCap = LineCap::Butt;
    LineJoin m_lineJoin = LineJoin::Miter;
    double m_miterLimit = 10;
    bool m_evenOdd = false;
    std::vector<double> m_dash;
    double m_dashPhase = 0;
};

}
