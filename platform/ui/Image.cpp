/*
 * Keeps a picture as a cairo surface with its scale, and creates, loads, reads and saves such
 * pictures. Loading goes from named through loadPNG to fromPNGData, which redraws the picture as
 * ARGB32, the pixel layout that pixelAt expects. adoptSurface takes over the caller's reference
 * and the destructor gives it back. Variants made by copyVariant share one surface, so drawing
 * belongs only on a surface just created, as in solid and imageWithTintColor.
 */
#include "platform/ui/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace vyra {

namespace {

struct PngReader {
    const Data* bytes;
    size_t offset = 0;
};

// Called by cairo for the next piece of the PNG. It has to deliver exactly the length asked for,
// so running out of bytes is an error, which lets fromPNGData reject data that was cut short.
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length)
{
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->offset + length > reader->bytes->size())
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes->data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writePng(void* closure, const unsigned char* data, unsigned int length)
{
    auto* out = static_cast<Data*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

double scaleFromFileName(const std::filesystem::path& path)
{
    std::string stem = path.stem().string();
    if (stem.ends_with("@3x"))
        return 3;
    if (stem.ends_with("@2x"))
        return 2;
    return 1;
}

Error imageError(int64_t code, std::string description, const std::filesystem::path& path = {})
{
    Error error = Error::withDescription(kPlatformErrorDomain, code, std::move(description));
    if (!path.empty())
        error.details[Error::kPathKey] = Value(path.string());
    return error;
}

cairo_surface_t* createSurface(int width, int height)
{
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0));
}

}

Image::~Image()
{
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

ImagePtr Image::adoptSurface(_cairo_surface* surface, double scale)
{
    if (!surface)
        return nullptr;
    auto image = ImagePtr(new Image);
    image->m_surface = surface;
    image->m_pixelWidth = cairo_image_surface_get_width(surface);
    image->m_pixelHeight = cairo_image_surface_get_height(surface);
    // A scale of 0 or less can't relate pixels to points, so it counts as 1.
    image->m_scale = scale > 0 ? scale : 1;
    return image;
}

Result<ImagePtr> Image::fromPNGData(const Data& bytes, double scale)
{
    PngReader reader { &bytes };
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &reader);
    // cairo reports a failed read through the status of the surface it returns, which is never
    // null and may be destroyed like any other.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return imageError(kErrorParse, "not a readable PNG image");
    }
    // Normalise every PNG (grey, RGB without alpha) to ARGB32 so pixels read the same way.
    int width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
    cairo_surface_t* surface = createSurface(width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_surface(cr, png, 0, 0);
    // Replaces the pixels together with their alpha instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    cairo_surface_flush(surface);
    return adoptSurface(surface, scale);
}

Result<ImagePtr> Image::loadPNG(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return imageError(kErrorNotFound, "cannot open image file", path);
    Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto image = fromPNGData(bytes, scaleFromFileName(path));
    // Made anew because fromPNGData does not know the path, which belongs in the error.
    if (!image.ok())
        return imageError(kErrorParse, "not a readable PNG image", path);
    return image;
}

ImagePtr Image::named(std::string_view name, const std::filesystem::path& resourceFolder, double preferredScale)
{
    if (name.empty())
        return nullptr;
    std::filesystem::path direct = resourceFolder / std::string(name);
    // A name with an extension is taken as an exact file, and no other scale is tried.
    if (direct.has_extension()) {
        auto image = loadPNG(direct);
        return image.ok() ? *image : nullptr;
    }
    // The exact scale first, then larger ones (drawn down), then smaller ones.
    std::vector<int> order;
    // Rounded up and kept within 1 to 3: 1.5 becomes 2, and the order tried is then 2, 3, 1.
    int preferred = std::clamp(static_cast<int>(std::ceil(preferredScale)), 1, 3);
    for (int s = preferred; s <= 3; ++s)
        order.push_back(s);
    for (int s = preferred - 1; s >= 1; --s)
        order.push_back(s);
    for (int s : order) {
        std::string file = std::string(name) + (s == 1 ? "" : "@" + std::to_string(s) + "x") + ".png";
        std::error_code ec;
        if (!std::filesystem::exists(resourceFolder / file, ec))
            continue;
        auto image = loadPNG(resourceFolder / file);
        // A file that exists but can't be read passes the turn to the next scale.
        if (image.ok())
            return *image;
    }
    return nullptr;
}

ImagePtr Image::blank(Size size, double scale)
{
    if (scale <= 0)
        scale = 1;
    // Rounds up so that part of a pixel gets a whole one: 10.5 points at scale 3 make 31.5, so 32
    // pixels. The tiny amount taken off keeps a product such as 7.000000000000001 at 7 instead of
    // 8.
    int width = static_cast<int>(std::ceil(std::max(size.width, 0.0) * scale - 1e-9));
    int height = static_cast<int>(std::ceil(std::max(size.height, 0.0) * scale - 1e-9));
    return adoptSurface(createSurface(width, height), scale);
}

ImagePtr Image::solid(Color color, Size size, double scale)
{
    auto image = blank(size, scale);
    cairo_t* cr = cairo_create(image->m_surface);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image->m_surface);
    return image;
}

Color Image::pixelAt(int x, int y) const
{
    if (!m_surface || x < 0 || y < 0 || x >= m_pixelWidth || y >= m_pixelHeight)
        return Color::clear();
    cairo_surface_flush(m_surface);
    // Rows are stepped by the stride, since cairo may pad them beyond four bytes per pixel.
    const unsigned char* row = cairo_image_surface_get_data(m_surface) + y * cairo_image_surface_get_stride(m_surface);
    uint32_t argb;
    std::memcpy(&argb, row + x * 4, 4);
    double a = ((argb >> 24) & 255) / 255.0;
    if (a <= 0)
        return Color::clear();
    // The channels are stored multiplied by alpha, so they are divided by it here: red 64 at alpha
    // 128 gives 0.5. The limit of 1 catches rounding.
    auto channel = [&](int shift) { return std::min(1.0, ((argb >> shift) & 255) / 255.0 / a); };
    return { channel(16), channel(8), channel(0), a };
}

Result<Data> Image::pngData() const
{
    Data out;
    if (!m_surface || m_pixelWidth == 0 || m_pixelHeight == 0)
        return imageError(kErrorInvalidArgument, "an empty image has no PNG form");
    if (cairo_surface_write_to_png_stream(m_surface, writePng, &out) != CAIRO_STATUS_SUCCESS)
        return imageError(kErrorIO, "PNG encoding failed");
    return out;
}

Status Image::writePNG(const std::filesystem::path& path) const
{
    auto data = pngData();
    if (!data.ok())
        return data.error();
    // Temporary file and rename, so a reader never sees half an image.
    std::filesystem::path temporary = path;
    // Beside the target, so the rename stays within one folder: "a.png" is first written as
    // "a.png.tmp".
    temporary += ".tmp";
    {
        // The inner scope closes the file before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return imageError(kErrorIO, "cannot write image file", path);
        out.write(reinterpret_cast<const char*>(data->data()), static_cast<std::streamsize>(data->size()));
        if (!out)
            return imageError(kErrorIO, "cannot write image file", path);
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return imageError(kErrorIO, "cannot write image file", path);
    }
    return {};
}

ImagePtr Image::copyVariant() const
{
    auto image = ImagePtr(new Image);
    // One more reference to the same surface, released by the copy's destructor; no pixels are
    // copied.
    image->m_surface = m_surface ? cairo_surface_reference(m_surface) : nullptr;
    image->m_pixelWidth = m_pixelWidth;
    image->m_pixelHeight = m_pixelHeight;
    image->m_scale = m_scale;
    image->m_capInsets = m_capInsets;
    image->m_resizingMode = m_resizingMode;
    image->m_renderingMode = m_renderingMode;
    return image;
}

ImagePtr Image::resizableImageWithCapInsets(EdgeInsets insets, ResizingMode mode) const
{
    auto image = copyVariant();
    Size s = size();
    image->m_capInsets = { std::clamp(insets.top, 0.0, s.height), std::clamp(insets.left, 0.0, s.width),
        std::clamp(insets.bottom, 0.0, s.height), std::clamp(insets.right, 0.0, s.width) };
    image->m_resizingMode = mode;
    return image;
}

ImagePtr Image::stretchableImageWithLeftCapWidthTopCapHeight(double leftCapWidth, double topCapHeight) const
{
    Size s = size();
    EdgeInsets insets;
    if (leftCapWidth > 0) {
        insets.left = leftCapWidth;
        // Leaves one unit between the caps to stretch: at width 21 a left cap of 10 gives a right
        // cap of 10. A left cap of 0 leaves both side insets at 0.
        insets.right = std::max(0.0, s.width - leftCapWidth - 1);
    }
    if (topCapHeight > 0) {
        insets.top = topCapHeight;
        insets.bottom = std::max(0.0, s.height - topCapHeight - 1);
    }
    return resizableImageWithCapInsets(insets, ResizingMode::Stretch);
}

ImagePtr Image::imageWithRenderingMode(RenderingMode mode) const
{
    auto image = copyVariant();
    image->m_renderingMode = mode;
    return image;
}

ImagePtr Image::imageWithTintColor(Color color) const
{
    auto image = adoptSurface(createSurface(m_pixelWidth, m_pixelHeight), m_scale);
    if (m_surface) {
        cairo_t* cr = cairo_create(image->m_surface);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        // The picture serves as a mask: the colour goes on as strongly as each pixel's alpha, and
        // the picture's own colours are not used.
        cairo_mask_surface(cr, m_surface, 0, 0);
        cairo_destroy(cr);
        cairo_surface_flush(image->m_surface);
    }
    image->m_capInsets = m_capInsets;
    image->m_resizingMode = m_resizingMode;
    // The result already has its colour, so it is marked to be shown as it is.
    image->m_renderingMode = RenderingMode::AlwaysOriginal;
    return image;
}

}
