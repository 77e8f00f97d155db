#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct _cairo_surface;

namespace vyra {

class Image;
using ImagePtr = std::shared_ptr<Image>;

// An immutable bitmap (premultiplied 32-bit ARGB) with a scale: its size in points is its pixel size
// divided by the scale. Variants (resizable caps, template rendering) share the pixels.
class Image : public Object {
public:
    // Template images are drawn as a mask in the tint colour of the view that shows them.
    enum class RenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };
    enum class ResizingMode { Tile, Stretch };

    ~Image() override;
    std::string className() const override { return "Image"; }

    // PNG file or bytes; a scale suffix in the file name ("@2x", "@3x") sets the scale.
    static Result<ImagePtr> loadPNG(const std::filesystem::path& path);
    static Result<ImagePtr> fromPNGData(const Data& bytes, double scale = 1);
    // JPEG bytes (grey or colour; CMYK is refused) of at most kMaximumJPEGPixels pixels (ImageJPEG.cpp).
    static constexpr int64_t kMaximumJPEGPixels = 16 * 1024 * 1024;
    static Result<ImagePtr> fromJPEGData(const Data& bytes, double scale = 1);
    // A PNG or JPEG file, told apart by its first bytes.
    static Result<ImagePtr> loadImageFile(const std::filesystem::path& path);
    // Looks up "<name>.png", "<name>@2x.png", "<name>@3x.png" in a resource folder, preferring the scale
    // closest to `preferredScale` from above. A name with an extension is taken as it stands.
    static ImagePtr named(
        std::string_view name, const std::filesystem::path& resourceFolder, double preferredScale = 2);
    // A size-filled image of one colour.
    static ImagePtr solid(Color color, Size size, double scale = 1);
    // A transparent image of whole pixels (ceil of size × scale).
    static ImagePtr blank(Size size, double scale = 1);

    Size size() const { return { m_pixelWidth / m_scale, m_pixelHeight / m_scale }; }
    double scale() const { return m_scale; }
    int pixelWidth() const { return m_pixelWidth; }
    int pixelHeight() const { return m_pixelHeight; }

    // Unpremultiplied colour of one pixel (clear outside the image).
    Color pixelAt(int x, int y) const;

    Status writePNG(const std::filesystem::path& path) const;
    Result<Data> pngData() const;
    // Baseline JPEG of the colours (alpha dropped), quality 1 to 100.
    Result<Data> jpegData(int quality = 90) const;

    // Caps in points: the parts outside the caps keep their size when drawn into a larger rectangle.
    EdgeInsets capInsets() const { return m_capInsets; }
    ResizingMode resizingMode() const { return m_resizingMode; }
    bool isResizable() const { return m_capInsets != EdgeInsets {}; }
    ImagePtr resizableImageWithCapInsets(EdgeInsets insets, ResizingMode mode = ResizingMode::Stretch) const;
    // Old-style stretchable image: one stretchable point at (left cap, top cap); 0 means not stretchable along that
    // axis.
    ImagePtr stretchableImageWithLeftCapWidthTopCapHeight(double leftCapWidth, double topCapHeight) const;

    RenderingMode renderingMode() const { return m_renderingMode; }
    ImagePtr imageWithRenderingMode(RenderingMode mode) const;
    // The image's alpha filled with `color` (what a template image looks like under that tint).
    ImagePtr imageWithTintColor(Color color) const;

    // For the drawing code: the pixels as a cairo image surface.
    _cairo_surface* surface() const { return m_surface; }
    // Takes ownership of an image surface.
    static ImagePtr adoptSurface(_cairo_surface* surface, double scale);

private:
    Image() = default;
    ImagePtr copyVariant() const;

    _cairo_surface* m_surface = nullptr;
    int m_pixelWidth = 0;
    int m_pixelHeight = 0;
    double m_scale = 1;
    EdgeInsets m_capInsets;
    ResizingMode m_resizingMode = ResizingMode::Stretch;
    RenderingMode m_renderingMode = RenderingMode::Automatic;
};

}
