#pragma once

#include "platform/ui/AttributedString.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/Image.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

struct _cairo;

namespace vyra {

// DestinationIn keeps the destination only where the source covers it (cuts a fill to an image's shape).
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    Clear,
    Copy,
    SourceIn,
    DestinationOut,
    DestinationIn
};

// 2D drawing in points on a bitmap (cairo underneath). Coordinates have their origin at the top left,
// y down. An image context owns its bitmap; makeImage() snapshots it.
class GraphicsContext {
public:
    // How scaled images are resampled: none is nearest pixel, high the best filter.
    enum class InterpolationQuality { Default, None, Low, Medium, High };

    // Bitmap of ceil(size × scale) pixels; not opaque: starts transparent, opaque: starts black.
    static std::unique_ptr<GraphicsContext> createImageContext(Size size, bool opaque = false, double scale = 1);
    // Draws onto a copy of `image`'s pixels (same size and scale).
    static std::unique_ptr<GraphicsContext> createImageContext(const Image& image);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    Size size() const { return m_size; }
    double scale() const { return m_scale; }
    // The bitmap so far, as an image of the context's scale.
    ImagePtr makeImage() const;

    // State stack: transform, clip, colours, line settings, alpha, blend mode.
    void save();
    void restore();

    // Everything drawn until the matching end is composited as one, with `alpha`.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha = 1);

    void translate(double tx, double ty);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    void concatTransform(const AffineTransform& t);
    // User space to points of the bitmap (the scale excluded).
    AffineTransform currentTransform() const;

    void clipToRect(const Rect& rect);
    void clipToPath(const BezierPath& path);
    Rect clipBoundingBox() const;

    void setFillColor(Color color);
    void setStrokeColor(Color color);
    Color fillColor() const;
    Color strokeColor() const;
    void setLineWidth(double width);
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    void setLineDash(const std::vector<double>& pattern, double phase = 0);
    // Multiplies everything drawn afterwards.
    void setAlpha(double alpha);
    double alpha() const;
    void setBlendMode(BlendMode mode);
    void setShouldAntialias(bool antialias);

    void fillRect(const Rect& rect);
    void fillRect(const Rect& rect, Color color);
    void strokeRect(const Rect& rect);
    // Makes the rectangle transparent.
    void clearRect(const Rect& rect);
    void fillEllipseInRect(const Rect& rect);
    void strokeEllipseInRect(const Rect& rect);
    void strokeLine(Point from, Point to);
    // Fill and stroke take the path's own fill rule and line settings.
    void fillPath(const BezierPath& path);
    void fillPath(const BezierPath& path, Color color);
    void strokePath(const BezierPath& path);
    void strokePath(const BezierPath& path, Color color);

    // Outside the stops the end colours extend when the flags say so.
    void drawLinearGradient(
        const Gradient& gradient, Point start, Point end, bool extendBefore = true, bool extendAfter = true);
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
        double endRadius, bool extendBefore = true, bool extendAfter = true);

    // Draws the image stretched into `rect` (nine-slice when it has cap insets; template images in the
    // current fill colour).
    void drawImage(const Image& image, const Rect& rect, double alpha = 1);
    void drawImage(const Image& image, Point origin, double alpha = 1);
    // Repeats the image over `rect` from its origin.
    void drawTiledImage(const Image& image, const Rect& rect);

    // One line of text with its top-left at `origin` (the baseline lies `font.ascender()` below).
    void drawText(std::string_view utf8, Point origin, const Font& font, Color color, double kern = 0);
    // The text laid out in `rect` (wrapping, truncation by its paragraph style), from the rect's top.
    void drawText(const AttributedString& text, const Rect& rect, int numberOfLines = 0);
    void drawText(const AttributedString& text, Point origin);
    // Laid out in `rect` (its width wraps and aligns) with the first line's baseline at the rectangle's origin.
    void drawTextWithBaselineOrigin(const AttributedString& text, const Rect& rect);

    // Part of the saved state; Default is Medium.
    InterpolationQuality interpolationQuality() const { return m_states.back().interpolation; }
    void setInterpolationQuality(InterpolationQuality quality) { m_states.back().interpolation = quality; }

    // For the drawing code of the toolkit.
    _cairo* cairo() const { return m_cr; }

    // The stored bytes of one pixel in memory order (blue, green, red, alpha; premultiplied); zeros outside.
    std::array<uint8_t, 4> rawPixelAt(int x, int y) const;

    // The 8-bit level a one-pixel device-grey bitmap without alpha, cleared to 0, holds after filling it with
    // `color`, over 255. Cairo has no grey format, so the pixel is drawn in RGB over black and converted once:
    // grey = 0.299 red + 0.587 green + 0.114 blue, rounded to 8 bits.
    static double deviceGreyLevelOfColor(Color color);

private:
    GraphicsContext() = default;
    void applySource(Color color);
    void drawPathWith(const BezierPath& path, bool fill);
    void drawNineSlice(const Image& image, const Rect& rect, double alpha);

    _cairo* m_cr = nullptr;
    Size m_size;
    double m_scale = 1;
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double alpha = 1;
        InterpolationQuality interpolation = InterpolationQuality::Default;
    };
    std::vector<State> m_states { State {} };
    std::vector<size_t> m_groupDepth;
};

}
