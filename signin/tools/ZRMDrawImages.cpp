// Draws the sign-in library's twenty images into a folder (signin/Resources when its artwork changes):
//
//     signin_draw_images signin/Resources
//
// Every image is our own drawing at its table's pixel size; the RGB ones are written without alpha.
#include "platform/ui/BezierPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/Gradient.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace vyra;

namespace {

using Painter = std::function<void(GraphicsContext&, double width, double height)>;

// The mark's grey is used only by the three standalone mark images. The emblem and the header pass
// their own colour to drawMark.
const Color kMarkGrey = Color::rgb255(128, 131, 136);
const Color kRim = Color::rgb255(150, 152, 156);

// The library's own mark: a ring with a short stroke through its lower right, in grey.
void drawMark(GraphicsContext& context, Rect box, Color color)
{
    // The mark is sized by the shorter side and anchored at the box's top left, so a box that
    // isn't square leaves its spare room at the right or bottom.
    double side = std::min(box.width(), box.height());
    // The stroke scales with the mark: a side of 25 gives a line of 4. The floor of 1.5 takes over
    // below a side of about 9.4, so that a tiny ring stays visible.
    double line = std::max(1.5, side * 0.16);
    Rect ring { box.x() + line / 2, box.y() + line / 2, side - line, side - line };
    context.setStrokeColor(color);
    context.setLineWidth(line);
    context.strokeEllipseInRect(ring);
    context.setLineCap(LineCap::Round);
    context.strokeLine(
        { box.x() + side * 0.58, box.y() + side * 0.58 }, { box.x() + side * 0.95, box.y() + side * 0.95 });
}

// Paints a vertical gradient from top to bottom inside a rounded outline, then a one-pixel rim
// over its edge. The half-pixel inset of the outline puts the rim on whole pixels instead of
// blurring it over two.
void roundedButton(GraphicsContext& context, double w, double h, Color top, Color bottom, Color rim)
{
    // The radius must fit half the outline's width, which is tight on these narrow buttons: at 13
    // by 30 it is 6, exactly half of the 12-wide outline.
    double radius = std::floor(h * 0.2);
    auto outline = BezierPath::roundedRect({ 0.5, 0.5, w - 1, h - 1 }, radius);
    context.save();
    context.clipToPath(outline);
    context.drawLinearGradient(Gradient({ top, bottom }), { 0, 0 }, { 0, h });
    // The clip has to go before the rim is stroked, or the outer half of the rim would be cut off.
    context.restore();
    context.setLineWidth(1);
    context.strokePath(outline, rim);
}

void textFieldBackground(GraphicsContext& context, double w, double h)
{
    // The first term caps the radius at half the outline's width. It decides for all three text
    // field sizes: at 7 by 33 it gives 3, where the height alone would give 4.95.
    auto outline = BezierPath::roundedRect({ 0.5, 0.5, w - 1, h - 1 }, std::min(w / 2 - 0.5, h * 0.15));
    context.fillPath(outline, Color::whiteColor());
    context.setLineWidth(1);
    context.strokePath(outline, kRim);
}

void emblem(GraphicsContext& context, double w, double h)
{
    // A faint grid, then a rounded square with the mark in it.
    context.setStrokeColor(Color::rgb255(200, 206, 214, 0.35));
    context.setLineWidth(std::max(1.0, w / 200));
    for (double x = w / 10; x < w; x += w / 10)
        context.strokeLine({ x, 0 }, { x, h });
    for (double y = h / 10; y < h; y += h / 10)
        context.strokeLine({ 0, y }, { w, y });
    Rect square { w * 0.18, h * 0.18, w * 0.64, h * 0.64 };
    // Filled after the grid, so the opaque square hides the lines behind it and the grid shows
    // only in the margin.
    context.fillPath(BezierPath::roundedRect(square, w * 0.14), Color::rgb255(74, 124, 196));
    drawMark(context, square.insetBy(w * 0.14, h * 0.14), Color::whiteColor());
}

void helpDisc(GraphicsContext& context, double w, double h, Color disc)
{
    // The white disc stays visible as a 2.5-pixel ring around the coloured one drawn over it.
    Rect outer { 0.5, 0.5, w - 1, h - 1 };
    context.setFillColor(Color::whiteColor());
    context.fillEllipseInRect(outer);
    context.setFillColor(disc);
    context.fillEllipseInRect(outer.insetBy(2.5, 2.5));
    Font font = Font::systemFont(h * 0.6, Font::Weight::Bold);
    Size size = font.measure("?");
    context.drawText("?", { (w - size.width) / 2, (h - font.lineHeight()) / 2 }, font, Color::whiteColor());
}

// One output file: its name without the extension, its size in pixels, whether it is stored
// without alpha, and the painter that is called with that size.
struct Artwork {
    const char* name;
    int width;
    int height;
    bool rgb;
    Painter paint;
};

Status write(const Artwork& art, const std::filesystem::path& folder)
{
    auto context = GraphicsContext::createImageContext({ double(art.width), double(art.height) }, art.rgb, 1);
    // An image without alpha can't keep uncovered pixels transparent, so it starts out white. The
    // header relies on this, as its painter draws only the mark and the text.
    if (art.rgb)
        context->fillRect({ 0, 0, double(art.width), double(art.height) }, Color::whiteColor());
    art.paint(*context, art.width, art.height);
    auto image = context->makeImage();
    auto path = folder / (std::string(art.name) + ".png");
    if (!art.rgb)
        return image->writePNG(path);
    // Without alpha: the pixels copied onto an RGB surface, which the PNG writer stores as RGB.
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, art.width, art.height);
    cairo_t* cr = cairo_create(rgb);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // This one check also covers a surface that could not be created: cairo then hands back an
    // error surface, and writing it returns its status.
    cairo_status_t written = cairo_surface_write_to_png(rgb, path.c_str());
    cairo_surface_destroy(rgb);
    if (written != CAIRO_STATUS_SUCCESS)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO, "cannot write " + path.string());
    return Status::success();
}

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    auto blue = [](GraphicsContext& c, double w, double h) {
        roundedButton(c, w, h, Color::rgb255(96, 150, 230), Color::rgb255(38, 94, 196), Color::rgb255(28, 70, 150));
    };
    auto grey = [](GraphicsContext& c, double w, double h) {
        roundedButton(c, w, h, Color::rgb255(176, 180, 186), Color::rgb255(120, 124, 132), Color::rgb255(92, 96, 104));
    };
    // Centres a square as wide as the image vertically: at 25 by 30 the mark's box starts at y
    // 2.5.
    auto mark = [](GraphicsContext& c, double w, double h) { drawMark(c, { 0, (h - w) / 2, w, w }, kMarkGrey); };
    const Artwork artworks[] = {
        { "quelm", 25, 30, false, mark },
        { "quelm_2x", 49, 59, false, mark },
        { "quelm_Slatik", 32, 39, false, mark },
        { "blueButton", 13, 30, false, blue },
        { "blueButton_2x", 25, 58, false, blue },
        { "blueButton_Slatik", 17, 38, false, blue },
        { "greyButton", 13, 30, false, grey },
        { "greyButton_2x", 25, 58, false, grey },
        { "greyButton_Slatik", 17, 38, false, grey },
        { "textField", 7, 33, false, textFieldBackground },
        { "textField_2x", 14, 66, false, textFieldBackground },
        { "textField_Slatik", 9, 43, false, textFieldBackground },
        { "Vyra7Logo", 100, 100, false, emblem },
        { "Vyra7Logo_2x", 200, 200, false, emblem },
        { "header", 320, 40, true,
            [](GraphicsContext& c, double, double h) {
                // At height 40 the mark's box is 24 wide and ends at x 34, which leaves 8 before
                // the text at h + 2.
                drawMark(c, { 10, 8, h - 16, h - 16 }, Color::black());
                Font font = Font::systemFont(17, Font::Weight::Semibold);
                c.drawText("Tavrin", { h + 2, (h - font.lineHeight()) / 2 }, font, Color::black());
            } },
        { "backgroundStripes", 42, 42, true,
            [](GraphicsContext& c, double w, double h) {
                c.fillRect({ 0, 0, w, h }, Color::rgb255(214, 220, 228));
                // Stripes 3 wide repeat every 6. The width of 42 holds exactly seven periods, so
                // the image tiles sideways without a seam; a new width should stay a multiple of
                // 6.
                for (double x = 0; x < w; x += 6)
                    c.fillRect({ x, 0, 3, h }, Color::rgb255(200, 207, 217));
            } },
        { "stripe", 1, 1, true,
            [](GraphicsContext& c, double, double) {
                c.fillRect({ 0, 0, 1, 1 }, Color::rgb255(181, 182, 185));
            } },
        { "roundedRectangleShape", 30, 30, false,
            [](GraphicsContext& c, double w, double h) {
                // The inset of 1 is half of the 2-wide stroke below, which keeps the whole border
                // inside the image.
                auto outline = BezierPath::roundedRect({ 1, 1, w - 2, h - 2 }, 6);
                c.fillPath(outline, Color::rgb255(226, 228, 231));
                c.setLineWidth(2);
                c.strokePath(outline, Color::rgb255(160, 163, 168));
            } },
        { "ombrid", 28, 28, false,
            [](GraphicsContext& c, double w, double h) { helpDisc(c, w, h, Color::rgb255(52, 120, 220)); } },
        { "ombrid_pressed", 28, 28, false,
            [](GraphicsContext& c, double w, double h) { helpDisc(c, w, h, Color::rgb255(26, 72, 150)); } },
    };
    std::filesystem::path folder = argv[1];
    for (auto& art : artworks) {
        // The first failure ends the run with 1, and images written before it stay in the folder.
        if (auto status = write(art, folder); !status.ok()) {
            std::fprintf(stderr, "%s: %s\n", art.name, status.error().description().c_str());
            return 1;
        }
    }
    return 0;
}
