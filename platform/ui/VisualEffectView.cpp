/*
 * Blurs the pixels already drawn under the view, then fills a translucent tint over them. drawRect
 * maps the bounds to a pixel rectangle of the cairo surface and runs boxPass over its rows and
 * columns in place. This depends on drawing order: what is painted before the view is blurred,
 * while its subviews come later and stay sharp. On a surface that is not an ARGB32 image, the tint
 * alone is drawn.
 */
#include "platform/ui/VisualEffectView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vyra {

namespace {

// One box pass along rows (step 4, `count` pixels a line) or columns (step = stride), on premultiplied bytes.
void boxPass(uint8_t* first, int lines, int count, int lineStep, int pixelStep, int radius)
{
    // Results are written over the source, so each line is copied first; otherwise the window
    // would read pixels already blurred.
    std::vector<uint8_t> line(size_t(count) * 4);
    int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        uint8_t* start = first + ptrdiff_t(l) * lineStep;
        for (int i = 0; i < count; ++i)
            std::copy_n(start + ptrdiff_t(i) * pixelStep, 4, line.begin() + ptrdiff_t(i) * 4);
        for (int channel = 0; channel < 4; ++channel) {
            // Edges repeat their pixel, so the blurred border keeps its level.
            auto at = [&](int i) { return int(line[size_t(std::clamp(i, 0, count - 1)) * 4 + size_t(channel)]); };
            // A running sum makes the cost per pixel independent of the radius. With radius 1 and
            // values 10, 20, 30 the sums are 40, 60 and 80, and the rounded results 13, 20 and 27.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += at(i);
            for (int i = 0; i < count; ++i) {
                start[ptrdiff_t(i) * pixelStep + channel] = uint8_t((sum + window / 2) / window);
                sum += at(i + radius + 1) - at(i - radius);
            }
        }
    }
}

}

VisualEffectView::VisualEffectView(BlurEffectStyle style, const Rect& frame)
    : View(frame)
    , m_style(style)
{
}

Color VisualEffectView::tintColor() const
{
    switch (m_style) {
    case BlurEffectStyle::ExtraLight:
        return Color::white(0.97, 0.8);
    case BlurEffectStyle::Light:
        return Color::white(1, 0.6);
    case BlurEffectStyle::Dark:
        return Color::white(0.11, 0.73);
    }
    return Color::white(1, 0.6);
}

void VisualEffectView::drawRect(GraphicsContext& context, const Rect& rect)
{
    // What was drawn before this view is its backdrop: blur the device pixels under it in place.
    cairo_t* cr = context.cairo();
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (target && cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE
        && cairo_image_surface_get_format(target) == CAIRO_FORMAT_ARGB32) {
        // Cairo needs pending drawing flushed before its pixels are touched directly, and the
        // changed area marked dirty afterwards.
        cairo_surface_flush(target);
        double offsetX = 0, offsetY = 0;
        cairo_surface_get_device_offset(target, &offsetX, &offsetY);
        auto box = bounds();
        double x0 = box.x(), y0 = box.y(), x1 = box.x() + box.width(), y1 = box.y() + box.height();
        cairo_user_to_device(cr, &x0, &y0);
        cairo_user_to_device(cr, &x1, &y1);
        int width = cairo_image_surface_get_width(target);
        int height = cairo_image_surface_get_height(target);
        int left = std::clamp(int(std::floor(std::min(x0, x1) - offsetX)), 0, width);
        int top = std::clamp(int(std::floor(std::min(y0, y1) - offsetY)), 0, height);
        int right = std::clamp(int(std::ceil(std::max(x0, x1) - offsetX)), 0, width);
        int bottom = std::clamp(int(std::ceil(std::max(y0, y1) - offsetY)), 0, height);
        // Rows are stepped by the stride, not by width times 4, because cairo may pad them.
        int stride = cairo_image_surface_get_stride(target);
        uint8_t* data = cairo_image_surface_get_data(target);
        // Pixels per point: a view 100 points wide that covers 200 pixels gives 2, so the radius
        // of 12 points becomes 24 pixels. The lower bound of 1 avoids dividing by a zero width.
        double scale = std::abs(x1 - x0) / std::max(box.width(), 1.0);
        int radius = std::max(1, int(std::lround(kBlurRadius * scale)));
        // Clamping leaves an empty rectangle when the view lies outside the surface; boxPass is
        // then not called.
        if (data && right > left && bottom > top) {
            uint8_t* origin = data + ptrdiff_t(top) * stride + ptrdiff_t(left) * 4;
            for (int pass = 0; pass < 3; ++pass) {
                boxPass(origin, bottom - top, right - left, stride, 4, radius);
                boxPass(origin, right - left, bottom - top, 4, stride, radius);
            }
            cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
        }
    }
    context.fillRect(rect, tintColor());
}

std::string VisualEffectView::screenTextLine() const
{
    return "Blur";
}

}
