/*
 * Converts between JPEG bytes and the image's cairo pixels, and picks the decoder for an image
 * file by its leading bytes. Decoding runs from loadImageFile through fromJPEGData to decodeJpeg,
 * which fills a cairo surface that adoptSurface then takes over; jpegData goes the other way, row
 * by row. In both directions a libjpeg error leaves through jpegErrorExit, which jumps back to the
 * setjmp of the running function, where it becomes an ordinary error result. The setjmp must
 * therefore come before the first libjpeg call that can fail.
 */
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/Image.h"

#include <algorithm>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <vector>

// JPEG decoding on libjpeg, whose errors end in a longjmp back to the decoder below.

namespace vyra {

namespace {

// The manager has to stay the first member: libjpeg hands back a pointer to it, and jpegErrorExit
// casts that pointer to the whole struct to reach the jump buffer and message.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, so the message is formatted while the codec object
// still exists and the jump then abandons the failed call.
[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings of damaged but readable data are not worth a line each.
void jpegIgnoreMessage(j_common_ptr, int)
{
}

Error jpegError(const std::string& what)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorParse, "not a readable JPEG image: " + what);
}

// Decodes into `surface`; nothing set after the setjmp is read after a jump but `surface` (its caller frees it).
bool decodeJpeg(const Data& bytes, cairo_surface_t*& surface, std::string& failure)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    // Zeroed so that the destroy call after a jump finds a null memory manager, and frees nothing,
    // if creation itself failed.
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    // Declared before the setjmp, so a jump does not skip the vector's destructor.
    std::vector<unsigned char> row;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegIgnoreMessage;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        failure = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The header gives the size before any pixel memory is taken. The product is formed in 64
    // bits: 4096 × 4096 is exactly the limit and passes, 5000 × 4000 is refused.
    if (static_cast<int64_t>(info.image_width) * info.image_height > Image::kMaximumJPEGPixels) {
        jpeg_destroy_decompress(&info);
        failure = "too many pixels";
        return false;
    }
    // Must be set between reading the header and starting. Grey is expanded to three channels;
    // libjpeg has no conversion from CMYK to RGB, so such data ends in the error jump.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through the status of a non-null surface, so the caller still has one
    // to destroy.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        jpeg_destroy_decompress(&info);
        failure = "no memory for its pixels";
        return false;
    }
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    row.resize(static_cast<size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = { row.data() };
        jpeg_read_scanlines(&info, rows, 1);
        // The stride counts bytes and may exceed width × 4, so the row offset is applied before
        // the cast to pixels.
        auto* out = reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const unsigned char* rgb = &row[static_cast<size_t>(x) * 3];
            // Full alpha makes the premultiplied value equal the colour itself: 255, 128, 0
            // becomes 0xFFFF8000.
            out[x] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Tells cairo that the pixels were written behind its back, so it does not go on using cached
    // contents.
    cairo_surface_mark_dirty(surface);
    return true;
}

}

Result<ImagePtr> Image::fromJPEGData(const Data& bytes, double scale)
{
    if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF)
        return jpegError("no JPEG start");
    cairo_surface_t* surface = nullptr;
    std::string failure;
    if (!decodeJpeg(bytes, surface, failure)) {
        // A surface exists here when the failure came during or after its creation, and is still
        // owned by this method.
        if (surface)
            cairo_surface_destroy(surface);
        return jpegError(failure);
    }
    return adoptSurface(surface, scale);
}

Result<Data> Image::jpegData(int quality) const
{
    if (!m_surface || m_pixelWidth <= 0 || m_pixelHeight <= 0)
        return jpegError("no pixels to write");
    // Completes pending cairo drawing before the memory is read directly.
    cairo_surface_flush(m_surface);
    const unsigned char* pixels = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    jpeg_compress_struct info;
    JpegErrors errors;
    std::memset(&info, 0, sizeof info);
    std::memset(&errors, 0, sizeof errors);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(static_cast<size_t>(m_pixelWidth) * 3);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return jpegError(errors.message);
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc and grows it as needed, so this method has to
    // release it with free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(m_pixelWidth);
    info.image_height = static_cast<JDIMENSION>(m_pixelHeight);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so they follow it, and they would overwrite a
    // quality set earlier.
    jpeg_set_defaults(&info);
    // Out-of-range qualities are pulled in: 0 becomes 1 and 150 becomes 100.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* in = reinterpret_cast<const uint32_t*>(pixels + static_cast<ptrdiff_t>(info.next_scanline) * stride);
        // Half-transparent white, stored as 0x80808080, is therefore written as the grey 128, 128,
        // 128.
        for (int x = 0; x < m_pixelWidth; ++x) {
            // Premultiplied pixels: opaque ones are their colour, others are taken as they are drawn on black.
            row[static_cast<size_t>(x) * 3] = static_cast<unsigned char>(in[x] >> 16);
            row[static_cast<size_t>(x) * 3 + 1] = static_cast<unsigned char>(in[x] >> 8);
            row[static_cast<size_t>(x) * 3 + 2] = static_cast<unsigned char>(in[x]);
        }
        JSAMPROW rows[1] = { row.data() };
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Flushes the last bytes and sets the final buffer and size, so the copy below must come after
    // it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Data out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

Result<ImagePtr> Image::loadImageFile(const std::filesystem::path& path)
{
    auto bytes = FileUtilities::readFile(path);
    if (!bytes.ok())
        return bytes.error();
    // Two bytes choose the decoder; fromJPEGData checks the third as well, so FF D8 followed by
    // another byte is reported as a bad JPEG and not tried as PNG.
    bool jpeg = bytes->size() >= 3 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8;
    // A PNG's name may carry its scale ("@2x").
    if (!jpeg)
        return loadPNG(path);
    auto image = fromJPEGData(*bytes);
    if (!image.ok()) {
        // The decoder sees only bytes, so the path is added to its error here.
        Error error = image.error();
        error.details.insert_or_assign(Error::kPathKey, Value(path.string()));
        return error;
    }
    return image;
}

}
