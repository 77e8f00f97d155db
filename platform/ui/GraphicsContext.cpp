/*
 * Draws shapes, gradients, images and text on a cairo image surface, in points that an initial
 * scale maps to pixels. Transform, clip, operator and line settings live in cairo, while colours,
 * alpha and interpolation live in m_states, so save, restore and the transparency layer calls have
 * to move both stacks together. Shape calls build a path, load a colour through applySource, then
 * fill or stroke. Gradient and image calls set their clip and source between cairo_save and
 * cairo_restore, so nothing of them leaks into later drawing.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/FontCache.h"
#include "platform/ui/TextLayout.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

cairo_matrix_t toCairo(const AffineTransform& t)
{
    cairo_matrix_t m;
    // The argument order is xx, yx, xy, yy, x0, y0, which gives x' = a·x + c·y + tx and y' = b·x +
    // d·y + ty. currentTransform reads the fields back in the same order.
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

cairo_operator_t toOperator(BlendMode mode)
{
    switch (mode) {
    case BlendMode::Normal:
        return CAIRO_OPERATOR_OVER;
    case BlendMode::Multiply:
        return CAIRO_OPERATOR_MULTIPLY;
    case BlendMode::Screen:
        return CAIRO_OPERATOR_SCREEN;
    case BlendMode::Overlay:
        return CAIRO_OPERATOR_OVERLAY;
    case BlendMode::Darken:
        return CAIRO_OPERATOR_DARKEN;
    case BlendMode::Lighten:
        return CAIRO_OPERATOR_LIGHTEN;
    case BlendMode::Clear:
        return CAIRO_OPERATOR_CLEAR;
    case BlendMode::Copy:
        return CAIRO_OPERATOR_SOURCE;
    case BlendMode::SourceIn:
        return CAIRO_OPERATOR_IN;
    case BlendMode::DestinationOut:
        return CAIRO_OPERATOR_DEST_OUT;
    case BlendMode::DestinationIn:
        return CAIRO_OPERATOR_DEST_IN;
    }
    // Reached only by a value outside the enum, since each listed mode returns from the switch.
    return CAIRO_OPERATOR_OVER;
}

void addRect(cairo_t* cr, const Rect& r)
{
    cairo_new_path(cr);
    // The size is taken as absolute, so a negative width still gives a rectangle reaching right
    // from minX.
    cairo_rectangle(cr, r.minX(), r.minY(), std::abs(r.width()), std::abs(r.height()));
}

}

std::unique_ptr<GraphicsContext> GraphicsContext::createImageContext(Size size, bool opaque, double scale)
{
    // A scale of zero would make the context's matrix singular.
    if (scale <= 0)
        scale = 1;
    auto image = Image::blank(size, scale);
    auto context = createImageContext(*image);
    // Keeps the size that was asked for instead of the one the image reports; negative sides
    // become 0.
    context->m_size = { std::max(size.width, 0.0), std::max(size.height, 0.0) };
    // The surface has an alpha channel either way: opaque only sets the starting pixels, and
    // clearRect can still make them transparent.
    if (opaque) {
        cairo_save(context->m_cr);
        cairo_set_source_rgb(context->m_cr, 0, 0, 0);
        cairo_paint(context->m_cr);
        cairo_restore(context->m_cr);
    }
    return context;
}

std::array<uint8_t, 4> GraphicsContext::rawPixelAt(int x, int y) const
{
    cairo_surface_t* surface = cairo_get_target(m_cr);
    // Pending drawing must reach the bitmap before its bytes are read directly.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return { 0, 0, 0, 0 };
    // The stride counts bytes and may include padding, so rows cannot be found from the width
    // alone.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    // ARGB32 pixels are native-endian 32-bit words with alpha on top: 0xFF102030 yields 0x30,
    // 0x20, 0x10, 0xFF.
    return { static_cast<uint8_t>(pixel & 0xff), static_cast<uint8_t>((pixel >> 8) & 0xff),
        static_cast<uint8_t>((pixel >> 16) & 0xff), static_cast<uint8_t>(pixel >> 24) };
}

double GraphicsContext::deviceGreyLevelOfColor(Color color)
{
    auto context = createImageContext({ 1, 1 }, true, 1);
    context->fillRect({ { 0, 0 }, { 1, 1 } }, color);
    auto bytes = context->rawPixelAt(0, 0);
    // Index 2 is red and 0 is blue. Pure red gives 0.299 × 255 = 76.245, which rounds to 76 and
    // returns 76 / 255. A translucent colour has already been darkened by the black beneath it.
    double grey = 0.299 * bytes[2] + 0.587 * bytes[1] + 0.114 * bytes[0];
    return std::round(std::clamp(grey, 0.0, 255.0)) / 255.0;
}

std::unique_ptr<GraphicsContext> GraphicsContext::createImageContext(const Image& image)
{
    auto context = std::unique_ptr<GraphicsContext>(new GraphicsContext);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.pixelWidth(), image.pixelHeight());
    context->m_cr = cairo_create(surface);
    // cairo_create took its own reference, so after this the context alone keeps the bitmap alive,
    // and destroying m_cr frees it.
    cairo_surface_destroy(surface);
    if (image.surface()) {
        cairo_set_source_surface(context->m_cr, image.surface(), 0, 0);
        // SOURCE copies colour and alpha unchanged; OVER is put back because it is the operator
        // for BlendMode::Normal.
        cairo_set_operator(context->m_cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(context->m_cr);
        cairo_set_operator(context->m_cr, CAIRO_OPERATOR_OVER);
    }
    context->m_scale = image.scale();
    context->m_size = image.size();
    // Must follow the copy above, which works pixel for pixel. At scale 2, one point then covers
    // two pixels each way.
    cairo_scale(context->m_cr, context->m_scale, context->m_scale);
    cairo_font_options_t* options = cairo_font_options_create();
    // Without hinting, glyph shapes and advances are not snapped to the pixel grid, so text keeps
    // its proportions at different scales.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(context->m_cr, options);
    cairo_font_options_destroy(options);
    return context;
}

GraphicsContext::~GraphicsContext()
{
    if (m_cr)
        cairo_destroy(m_cr);
}

ImagePtr GraphicsContext::makeImage() const
{
    cairo_surface_t* target = cairo_get_target(m_cr);
    cairo_surface_flush(target);
    int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    // Copying to a new surface keeps later drawing in this context out of the returned image.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, target, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    // There is no cairo_surface_destroy here: this reference is handed over to adoptSurface.
    return Image::adoptSurface(copy, m_scale);
}

void GraphicsContext::save()
{
    cairo_save(m_cr);
    // The new entry starts as a copy, so settings carry over. m_states begins with one entry that
    // is never removed, which keeps back() valid.
    m_states.push_back(m_states.back());
}

void GraphicsContext::restore()
{
    // An unbalanced restore would corrupt cairo's state stack.
    if (m_states.size() <= 1)
        return;
    cairo_restore(m_cr);
    m_states.pop_back();
}

void GraphicsContext::beginTransparencyLayer()
{
    // cairo's group keeps its own copy of the graphics state.
    cairo_push_group(m_cr);
    m_states.push_back(m_states.back());
    // The outer alpha is applied once, when the layer ends. Left in place, an alpha of 0.5 would
    // act twice and give 0.25.
    m_states.back().alpha = 1;
    // The size includes the layer's own entry. The matching end cuts the stack to one less, for
    // example from 3 to 2, back to the state before the layer began.
    m_groupDepth.push_back(m_states.size());
}

void GraphicsContext::endTransparencyLayer(double alpha)
{
    if (m_groupDepth.empty())
        return;
    // Has to happen before the paint below, so that alpha() reads the outer state and not the
    // layer's.
    m_states.resize(m_groupDepth.back() - 1);
    m_groupDepth.pop_back();
    cairo_pop_group_to_source(m_cr);
    // An argument of 0.5 under an outer alpha of 0.8 paints the whole layer at 0.4.
    cairo_paint_with_alpha(m_cr, std::clamp(alpha, 0.0, 1.0) * this->alpha());
}

void GraphicsContext::translate(double tx, double ty)
{
    cairo_translate(m_cr, tx, ty);
}

void GraphicsContext::scaleBy(double sx, double sy)
{
    // A zero factor would make the matrix singular, so it is ignored as in concatTransform.
    if (sx == 0 || sy == 0)
        return;
    cairo_scale(m_cr, sx, sy);
}

void GraphicsContext::rotate(double radians)
{
    cairo_rotate(m_cr, radians);
}

void GraphicsContext::concatTransform(const AffineTransform& t)
{
    if (t.a * t.d - t.b * t.c == 0)
        return; // a singular matrix puts cairo in an error state for good
    cairo_matrix_t m = toCairo(t);
    // The new transform applies to coordinates first and the existing one after it, so later
    // drawing happens in the space of t.
    cairo_transform(m_cr, &m);
}

AffineTransform GraphicsContext::currentTransform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr, &m);
    double s = m_scale;
    // Dividing all six fields undoes the initial scale. At scale 2, translate(10, 0) leaves xx = 2
    // and x0 = 20 in cairo, reported as a = 1 and tx = 10.
    return { m.xx / s, m.yx / s, m.xy / s, m.yy / s, m.x0 / s, m.y0 / s };
}

void GraphicsContext::clipToRect(const Rect& rect)
{
    addRect(m_cr, rect);
    // Clips only ever shrink: cairo intersects the path with the current clip, and only restore()
    // brings a larger one back.
    cairo_clip(m_cr);
}

void GraphicsContext::clipToPath(const BezierPath& path)
{
    path.makeCurrentPathOf(m_cr);
    // The fill rule decides whether overlapping parts of the path become holes in the clip, so it
    // must be set first.
    cairo_set_fill_rule(m_cr, path.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr);
}

Rect GraphicsContext::clipBoundingBox() const
{
    double x0, y0, x1, y1;
    // The extents are in current user space, so the same clip gives other numbers after a
    // transform.
    cairo_clip_extents(m_cr, &x0, &y0, &x1, &y1);
    return { x0, y0, x1 - x0, y1 - y0 };
}

void GraphicsContext::setFillColor(Color color)
{
    // Nothing reaches cairo until a drawing call runs applySource, so an alpha set after the
    // colour still counts.
    m_states.back().fill = color;
}
void GraphicsContext::setStrokeColor(Color color)
{
    m_states.back().stroke = color;
}
Color GraphicsContext::fillColor() const
{
    return m_states.back().fill;
}
Color GraphicsContext::strokeColor() const
{
    return m_states.back().stroke;
}
void GraphicsContext::setLineWidth(double width)
{
    cairo_set_line_width(m_cr, std::max(width, 0.0));
}

void GraphicsContext::setLineCap(LineCap cap)
{
    cairo_set_line_cap(m_cr,
        cap == LineCap::Round        ? CAIRO_LINE_CAP_ROUND
            : cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                     : CAIRO_LINE_CAP_BUTT);
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    cairo_set_line_join(m_cr,
        join == LineJoin::Round       ? CAIRO_LINE_JOIN_ROUND
            : join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                      : CAIRO_LINE_JOIN_MITER);
}

void GraphicsContext::setLineDash(const std::vector<double>& pattern, double phase)
{
    // An empty pattern passes a count of 0, which turns dashing off.
    cairo_set_dash(m_cr, pattern.data(), static_cast<int>(pattern.size()), phase);
}

void GraphicsContext::setAlpha(double alpha)
{
    // Replaces the current value instead of multiplying it: setting 0.5 twice leaves 0.5. Nested
    // fading needs beginTransparencyLayer.
    m_states.back().alpha = std::clamp(alpha, 0.0, 1.0);
}
double GraphicsContext::alpha() const
{
    return m_states.back().alpha;
}
void GraphicsContext::setBlendMode(BlendMode mode)
{
    cairo_set_operator(m_cr, toOperator(mode));
}

void GraphicsContext::setShouldAntialias(bool antialias)
{
    cairo_set_antialias(m_cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::applySource(Color color)
{
    // Runs before each fill or stroke, because images and gradients use the same cairo source
    // slot. A colour alpha of 0.5 under a state alpha of 0.5 draws at 0.25.
    cairo_set_source_rgba(m_cr, color.red, color.green, color.blue, color.alpha * m_states.back().alpha);
}

void GraphicsContext::fillRect(const Rect& rect)
{
    fillRect(rect, fillColor());
}

void GraphicsContext::fillRect(const Rect& rect, Color color)
{
    addRect(m_cr, rect);
    applySource(color);
    cairo_fill(m_cr);
}

void GraphicsContext::strokeRect(const Rect& rect)
{
    addRect(m_cr, rect);
    applySource(strokeColor());
    cairo_stroke(m_cr);
}

void GraphicsContext::clearRect(const Rect& rect)
{
    // Protects the caller's blend mode from the operator change. m_states is left alone because
    // the save is undone within this method. CLEAR takes no account of colour or alpha, but the
    // clip still limits it.
    cairo_save(m_cr);
    addRect(m_cr, rect);
    cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
    cairo_fill(m_cr);
    cairo_restore(m_cr);
}

void GraphicsContext::fillEllipseInRect(const Rect& rect)
{
    fillPath(BezierPath::ovalInRect(rect), fillColor());
}

void GraphicsContext::strokeEllipseInRect(const Rect& rect)
{
    // Strokes with the context's line settings; going through strokePath would use those of the
    // temporary path instead.
    BezierPath::ovalInRect(rect).makeCurrentPathOf(m_cr);
    applySource(strokeColor());
    cairo_stroke(m_cr);
}

void GraphicsContext::strokeLine(Point from, Point to)
{
    cairo_new_path(m_cr);
    cairo_move_to(m_cr, from.x, from.y);
    cairo_line_to(m_cr, to.x, to.y);
    applySource(strokeColor());
    cairo_stroke(m_cr);
}

void GraphicsContext::fillPath(const BezierPath& path)
{
    fillPath(path, fillColor());
}

void GraphicsContext::fillPath(const BezierPath& path, Color color)
{
    path.makeCurrentPathOf(m_cr);
    cairo_set_fill_rule(m_cr, path.usesEvenOddFillRule() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    applySource(color);
    cairo_fill(m_cr);
}

void GraphicsContext::strokePath(const BezierPath& path)
{
    strokePath(path, strokeColor());
}

void GraphicsContext::strokePath(const BezierPath& path, Color color)
{
    // The path's width, caps, joins, mitre limit and dash replace the context's line settings for
    // this stroke only.
    cairo_save(m_cr);
    path.makeCurrentPathOf(m_cr);
    cairo_set_line_width(m_cr, path.lineWidth());
    setLineCap(path.lineCapStyle());
    setLineJoin(path.lineJoinStyle());
    cairo_set_miter_limit(m_cr, path.miterLimit());
    // A path without a dash of its own keeps the dash already set on the context.
    if (!path.lineDash().empty())
        setLineDash(path.lineDash(), path.lineDashPhase());
    applySource(color);
    cairo_stroke(m_cr);
    cairo_restore(m_cr);
}

static void addStops(cairo_pattern_t* pattern, const Gradient& gradient, double alpha)
{
    for (size_t i = 0; i < gradient.colors().size(); ++i) {
        const Color& c = gradient.colors()[i];
        // Relies on Gradient keeping one location per colour. The state's alpha goes into each
        // stop, so the gradient calls can use a plain cairo_paint.
        cairo_pattern_add_color_stop_rgba(pattern, gradient.locations()[i], c.red, c.green, c.blue, c.alpha * alpha);
    }
}

void GraphicsContext::drawLinearGradient(
    const Gradient& gradient, Point start, Point end, bool extendBefore, bool extendAfter)
{
    if (gradient.colors().empty())
        return;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    addStops(pattern, gradient, alpha());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(m_cr);
    // Cairo extends both ends or neither: clip away the side that should stay empty.
    if (!extendBefore || !extendAfter) {
        double dx = end.x - start.x, dy = end.y - start.y;
        double length = std::hypot(dx, dy);
        // Coinciding points define no direction, so no side can be clipped away.
        if (length > 0) {
            // (ux, uy) runs along the axis and (-uy, ux) across it; far stands in for infinity.
            // For a line from (0, 0) to (100, 0) without extendBefore, from is 0 and to is
            // 1000100, so the clip is a band starting at x = 0 and reaching 1e6 to either side of
            // the axis.
            double ux = dx / length, uy = dy / length, far = 1e6;
            double from = extendBefore ? -far : 0, to = extendAfter ? length + far : length;
            cairo_new_path(m_cr);
            cairo_move_to(m_cr, start.x + ux * from - uy * far, start.y + uy * from + ux * far);
            cairo_line_to(m_cr, start.x + ux * to - uy * far, start.y + uy * to + ux * far);
            cairo_line_to(m_cr, start.x + ux * to + uy * far, start.y + uy * to - ux * far);
            cairo_line_to(m_cr, start.x + ux * from + uy * far, start.y + uy * from - ux * far);
            cairo_close_path(m_cr);
            cairo_clip(m_cr);
        }
    }
    cairo_set_source(m_cr, pattern);
    // Painting fills the whole clip, not just the space between the points, so a caller has to
    // clip first to bound the gradient, as GradientLayer does.
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    // Drops only the reference made here; cairo_set_source holds its own while it needs the
    // pattern.
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius,
    Point endCenter, double endRadius, bool extendBefore, bool extendAfter)
{
    if (gradient.colors().empty())
        return;
    cairo_pattern_t* pattern
        = cairo_pattern_create_radial(startCenter.x, startCenter.y, startRadius, endCenter.x, endCenter.y, endRadius);
    addStops(pattern, gradient, alpha());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_save(m_cr);
    if (!extendAfter) {
        cairo_new_path(m_cr);
        cairo_arc(m_cr, endCenter.x, endCenter.y, std::max(endRadius, 0.0), 0, 2 * M_PI);
        cairo_clip(m_cr);
    }
    // A start radius of 0 encloses no area, so there is nothing to cut out.
    if (!extendBefore && startRadius > 0) {
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, -1e6, -1e6, 2e6, 2e6);
        cairo_arc_negative(m_cr, startCenter.x, startCenter.y, startRadius, 2 * M_PI, 0);
        // Under the even-odd rule the circle inside the huge rectangle counts as outside, so the
        // clip keeps everything but the circle. With both flags off and concentric radii of 10 and
        // 50, only the ring between them is painted.
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(m_cr);
    }
    cairo_set_source(m_cr, pattern);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
    cairo_pattern_destroy(pattern);
}

void GraphicsContext::drawImage(const Image& image, Point origin, double alpha)
{
    drawImage(image, Rect(origin, image.size()), alpha);
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double alpha)
{
    // Zero sizes must stop here, since they would become divisors or zero scale factors below.
    if (!image.surface() || image.pixelWidth() == 0 || image.pixelHeight() == 0 || rect.isEmpty())
        return;
    if (image.isResizable())
        return drawNineSlice(image, rect, alpha);
    cairo_save(m_cr);
    cairo_translate(m_cr, rect.x(), rect.y());
    // From here one unit is one image pixel: 100 pixels across a 50-point rectangle gives a factor
    // of 0.5. That is why the clip below is given in pixels.
    cairo_scale(m_cr, rect.width() / image.pixelWidth(), rect.height() / image.pixelHeight());
    cairo_new_path(m_cr);
    cairo_rectangle(m_cr, 0, 0, image.pixelWidth(), image.pixelHeight());
    cairo_clip(m_cr);
    if (image.renderingMode() == Image::RenderingMode::AlwaysTemplate) {
        Color c = fillColor();
        cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha * alpha * this->alpha());
        // A template image supplies only its alpha, as a mask; its own colours are ignored in
        // favour of the fill colour.
        cairo_mask_surface(m_cr, image.surface(), 0, 0);
    } else {
        cairo_set_source_surface(m_cr, image.surface(), 0, 0);
        // Padding repeats the edge pixels, so a scaled image does not fade into transparency at
        // its border. The clip above stops that padding from spreading past the rectangle.
        cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_PAD);
        cairo_filter_t filter = CAIRO_FILTER_GOOD;
        switch (interpolationQuality()) {
        case InterpolationQuality::None:
            filter = CAIRO_FILTER_NEAREST;
            break;
        case InterpolationQuality::Low:
            filter = CAIRO_FILTER_FAST;
            break;
        case InterpolationQuality::High:
            filter = CAIRO_FILTER_BEST;
            break;
        case InterpolationQuality::Default:
        case InterpolationQuality::Medium:
            break;
        }
        cairo_pattern_set_filter(cairo_get_source(m_cr), filter);
        cairo_paint_with_alpha(m_cr, alpha * this->alpha());
    }
    cairo_restore(m_cr);
}

void GraphicsContext::drawNineSlice(const Image& image, const Rect& rect, double alpha)
{
    // Caps keep their size (shrunk in proportion when the rectangle is smaller than both caps); the
    // middle stretches.
    EdgeInsets caps = image.capInsets();
    // Size and caps are in points, while the surface is addressed in pixels; s converts between
    // them.
    Size size = image.size();
    double s = image.scale();
    auto fit = [](double first, double second, double available, double& outFirst, double& outSecond) {
        double total = first + second;
        // Caps of 10 and 30 in a width of 20 give k = 0.5, so they shrink to 5 and 15 and leave no
        // middle.
        double k = total > available && total > 0 ? available / total : 1;
        outFirst = first * k;
        outSecond = second * k;
    };
    double dl, dr, dt, db;
    fit(caps.left, caps.right, rect.width(), dl, dr);
    fit(caps.top, caps.bottom, rect.height(), dt, db);
    // Four edges on each axis bound three slices. Source edges start at the image's corner,
    // destination edges at the rectangle's.
    double srcX[4] = { 0, caps.left, size.width - caps.right, size.width };
    double srcY[4] = { 0, caps.top, size.height - caps.bottom, size.height };
    double dstX[4] = { rect.minX(), rect.minX() + dl, rect.maxX() - dr, rect.maxX() };
    double dstY[4] = { rect.minY(), rect.minY() + dt, rect.maxY() - db, rect.maxY() };
    bool tint = image.renderingMode() == Image::RenderingMode::AlwaysTemplate;
    Color c = fillColor();
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            double sw = srcX[col + 1] - srcX[col], sh = srcY[row + 1] - srcY[row];
            double dw = dstX[col + 1] - dstX[col], dh = dstY[row + 1] - dstY[row];
            // An absent cap or a squeezed-out middle has no area, and a zero dw or dh would make
            // the scale below singular.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            // Each slice samples only its own pixels, so stretching does not blend in its neighbours.
            double px = std::round(srcX[col] * s), py = std::round(srcY[row] * s);
            // Neighbouring slices round the same shared edge, so they normally meet without a gap.
            // The minimum of 1 keeps a very thin slice from rounding to nothing and dividing by
            // zero below.
            double pw = std::max(1.0, std::round(srcX[col + 1] * s) - px),
                   ph = std::max(1.0, std::round(srcY[row + 1] * s) - py);
            cairo_surface_t* slice = cairo_surface_create_for_rectangle(image.surface(), px, py, pw, ph);
            cairo_save(m_cr);
            cairo_new_path(m_cr);
            cairo_rectangle(m_cr, dstX[col], dstY[row], dw, dh);
            cairo_clip(m_cr);
            cairo_translate(m_cr, dstX[col], dstY[row]);
            // One unit becomes one slice pixel: a 2-pixel middle stretched over 20 points is
            // scaled by 10.
            cairo_scale(m_cr, dw / pw, dh / ph);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(slice);
            // The pattern keeps its own reference to the slice.
            cairo_surface_destroy(slice);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
            if (tint) {
                cairo_set_source_rgba(m_cr, c.red, c.green, c.blue, c.alpha * alpha * this->alpha());
                cairo_mask(m_cr, pattern);
            } else {
                cairo_set_source(m_cr, pattern);
                cairo_paint_with_alpha(m_cr, alpha * this->alpha());
            }
            cairo_pattern_destroy(pattern);
            cairo_restore(m_cr);
        }
    }
}

void GraphicsContext::drawTiledImage(const Image& image, const Rect& rect)
{
    if (!image.surface() || rect.isEmpty())
        return;
    cairo_save(m_cr);
    // The clip is set before the scale below because rect is in points.
    addRect(m_cr, rect);
    cairo_clip(m_cr);
    // Makes one unit equal one image pixel, so a 64-pixel tile at scale 2 repeats every 32 points.
    cairo_scale(m_cr, 1 / image.scale(), 1 / image.scale());
    cairo_set_source_surface(m_cr, image.surface(), 0, 0);
    cairo_pattern_set_extend(cairo_get_source(m_cr), CAIRO_EXTEND_REPEAT);
    cairo_paint_with_alpha(m_cr, alpha());
    cairo_restore(m_cr);
}

void GraphicsContext::drawText(std::string_view utf8, Point origin, const Font& font, Color color, double kern)
{
    if (utf8.empty())
        return;
    cairo_scaled_font_t* scaled = FontCache::scaledFont(font);
    // The origin is the top of the line: y = 10 with an ascender of 12 puts the baseline at 22.
    double baseline = origin.y + font.ascender();
    // Place each character by the measured advances so drawing matches measuring exactly.
    std::vector<cairo_glyph_t> glyphs;
    double x = origin.x;
    for (size_t i = 0; i < utf8.size();) {
        size_t start = i;
        // Moves i past the character, which is what advances the loop, so start to i is its byte
        // range.
        char32_t c = decodeUtf8(utf8, i);
        double advance = FontCache::advance(font, c);
        // Control characters get no glyph but still add their advance and the kern to x.
        if (c >= 0x20 && c != 0x7F) {
            cairo_glyph_t* converted = nullptr;
            int count = 0;
            // With a null array pointer cairo allocates the glyphs itself, hence the
            // cairo_glyph_free below. The glyphs come back already placed at x on the baseline.
            if (cairo_scaled_font_text_to_glyphs(scaled, x, baseline, utf8.data() + start, static_cast<int>(i - start),
                    &converted, &count, nullptr, nullptr, nullptr)
                == CAIRO_STATUS_SUCCESS) {
                for (int g = 0; g < count; ++g)
                    glyphs.push_back(converted[g]);
            }
            cairo_glyph_free(converted);
        }
        x += advance + kern;
    }
    // Keeps the font and the text colour from staying set on the context.
    cairo_save(m_cr);
    cairo_set_scaled_font(m_cr, scaled);
    applySource(color);
    cairo_show_glyphs(m_cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_restore(m_cr);
}

void GraphicsContext::drawText(const AttributedString& text, const Rect& rect, int numberOfLines)
{
    TextLayout::Options options;
    options.width = rect.width();
    options.height = rect.height();
    options.numberOfLines = numberOfLines;
    TextLayout(text, options).draw(*this, rect.origin);
}

void GraphicsContext::drawTextWithBaselineOrigin(const AttributedString& text, const Rect& rect)
{
    // The first character's font sets the baseline; empty text, or a first character without a
    // font, falls back to the 17-point system font.
    Font font = text.length() ? text.attributesAt(0).font.value_or(Font::systemFont(17)) : Font::systemFont(17);
    TextLayout::Options options;
    options.width = rect.width();
    // The layout draws from its top edge, so it is moved up by the ascender: a baseline at y = 100
    // with an ascender of 16 starts at 84. The rectangle's height is not passed on.
    TextLayout(text, options).draw(*this, { rect.x(), rect.y() - font.ascender() });
}

void GraphicsContext::drawText(const AttributedString& text, Point origin)
{
    TextLayout(text, TextLayout::Options {}).draw(*this, origin);
}

}
