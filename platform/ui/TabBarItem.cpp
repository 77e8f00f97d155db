/*
 * Builds the items of a tab bar, either from a given title and image or from a system kind whose
 * title and glyph are produced here. Each glyph is drawn in code into a small bitmap and handed
 * out as a template image, so its shape matters and its black colour does not. A flag records
 * whether the title was set explicitly, and it decides if a title offered by the controller is
 * taken or ignored.
 */
#include "platform/ui/TabBarItem.h"

#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace vyra {

TabBarItem::TabBarItem(std::string title, ImagePtr image, long tag)
{
    // Goes through this class's own setTitle, so even an empty title counts as explicit and
    // setTitleFromController can no longer replace it.
    setTitle(std::move(title));
    setImage(std::move(image));
    setTag(tag);
}

TabBarItem::TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage)
    : m_selectedImage(std::move(selectedImage))
{
    setTitle(std::move(title));
    setImage(std::move(image));
}

namespace {

constexpr double kGlyphPoints = 25;
constexpr double kGlyphScale = 2;

// A five-pointed star inside `box`.
BezierPath starPath(const Rect& box)
{
    BezierPath path;
    // A star reaches less far down than up, so its centre is moved down by 5% of the height. In
    // the 21-point box starting at 2 the tip lies at 3.05 and the feet near 22.04, about one point
    // from either edge.
    Point center { box.midX(), box.midY() + box.height() * 0.05 };
    double outer = box.width() / 2, inner = outer * 0.42;
    // Ten corners, 36 degrees apart, start straight up and alternate between the outer and the
    // inner radius.
    for (int i = 0; i < 10; ++i) {
        double angle = -M_PI / 2 + i * M_PI / 5;
        double radius = i % 2 ? inner : outer;
        Point p { center.x + radius * std::cos(angle), center.y + radius * std::sin(angle) };
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.close();
    return path;
}

void drawGlyph(GraphicsContext& context, TabBarSystemItem item)
{
    // The margin of 2 points leaves room for the half of a stroke that falls outside a line drawn
    // on the box's edge.
    const Rect box { 2, 2, kGlyphPoints - 4, kGlyphPoints - 4 };
    context.setFillColor(Color::black());
    context.setStrokeColor(Color::black());
    context.setLineWidth(2);
    switch (item) {
    case TabBarSystemItem::Search: {
        // A magnifying glass: the lens up left, the handle down right.
        Rect lens { box.x(), box.y(), box.width() * 0.68, box.height() * 0.68 };
        context.strokeEllipseInRect(lens);
        context.setLineWidth(3);
        context.setLineCap(LineCap::Round);
        // The handle starts on the rim at 45 degrees: the lens has its middle at 9.14 and a radius
        // of 7.14, so the reach is about 5.05 and the start is 14.19 on both axes.
        double reach = lens.width() / 2 * std::sqrt(0.5);
        context.strokeLine({ lens.midX() + reach, lens.midY() + reach }, { box.maxX() - 1, box.maxY() - 1 });
        break;
    }
    case TabBarSystemItem::MostViewed:
    case TabBarSystemItem::MostRecent:
    case TabBarSystemItem::TopRated: {
        // A ranked list: a dot and a bar per line.
        for (int line = 0; line < 3; ++line) {
            // The lines fall at 4, 12.5 and 21, so the dots span the box exactly, from 2 to 23.
            double y = box.y() + 2 + line * (box.height() - 4) / 2;
            context.fillEllipseInRect({ box.x(), y - 2, 4, 4 });
            context.fillRect({ box.x() + 7, y - 1.25, box.width() - 7, 2.5 });
        }
        break;
    }
    case TabBarSystemItem::Favorites:
    case TabBarSystemItem::Featured:
        context.fillPath(starPath(box));
        break;
    case TabBarSystemItem::Recents:
    case TabBarSystemItem::History: {
        // Inset by half the line width, which keeps the outer edge of the stroke inside the box.
        context.strokeEllipseInRect(box.inset({ 1, 1, 1, 1 }));
        context.setLineCap(LineCap::Round);
        context.strokeLine({ box.midX(), box.midY() }, { box.midX(), box.y() + 5 });
        context.strokeLine({ box.midX(), box.midY() }, { box.midX() + 5, box.midY() });
        break;
    }
    case TabBarSystemItem::Contacts:
        context.fillEllipseInRect({ box.midX() - 4.5, box.y(), 9, 9 });
        context.fillPath(
            BezierPath::roundedRect({ box.x() + 2, box.midY() + 1, box.width() - 4, box.height() / 2 - 1 }, 5));
        break;
    case TabBarSystemItem::Bookmarks:
        context.strokeRect(box.inset({ 1, 3, 1, 3 }));
        context.strokeLine({ box.midX(), box.y() + 1 }, { box.midX(), box.maxY() - 1 });
        break;
    case TabBarSystemItem::Downloads:
        context.setLineCap(LineCap::Round);
        context.strokeLine({ box.midX(), box.y() }, { box.midX(), box.maxY() - 4 });
        context.strokeLine({ box.midX() - 6, box.maxY() - 10 }, { box.midX(), box.maxY() - 4 });
        context.strokeLine({ box.midX() + 6, box.maxY() - 10 }, { box.midX(), box.maxY() - 4 });
        context.strokeLine({ box.x(), box.maxY() }, { box.maxX(), box.maxY() });
        break;
    case TabBarSystemItem::More:
        // The dots start at 2, 10 and 18, and the last one ends at the box's right edge, 23.
        for (int dot = 0; dot < 3; ++dot)
            context.fillEllipseInRect({ box.x() + dot * (box.width() - 5) / 2, box.midY() - 2.5, 5, 5 });
        break;
    }
}

}

TabBarItem::TabBarItem(TabBarSystemItem systemItem, long tag)
    : m_systemItem(systemItem)
{
    // Calls the base directly so that m_explicitTitle stays false: the system title is a default
    // that setTitleFromController may still replace.
    BarItem::setTitle(titleForSystemItem(systemItem));
    setImage(imageForSystemItem(systemItem));
    setTag(tag);
}

std::string TabBarItem::titleForSystemItem(TabBarSystemItem item)
{
    switch (item) {
    case TabBarSystemItem::More:
        return "More";
    case TabBarSystemItem::Favorites:
        return "Favorites";
    case TabBarSystemItem::Featured:
        return "Featured";
    case TabBarSystemItem::TopRated:
        return "Top Rated";
    case TabBarSystemItem::Recents:
        return "Recents";
    case TabBarSystemItem::Contacts:
        return "Contacts";
    case TabBarSystemItem::History:
        return "History";
    case TabBarSystemItem::Bookmarks:
        return "Bookmarks";
    case TabBarSystemItem::Search:
        return "Search";
    case TabBarSystemItem::Downloads:
        return "Downloads";
    case TabBarSystemItem::MostRecent:
        return "Most Recent";
    case TabBarSystemItem::MostViewed:
        return "Most Viewed";
    }
    return {};
}

// Draws a new image on each call, and returns null if the context yields none.
ImagePtr TabBarItem::imageForSystemItem(TabBarSystemItem item)
{
    auto context = GraphicsContext::createImageContext({ kGlyphPoints, kGlyphPoints }, false, kGlyphScale);
    drawGlyph(*context, item);
    auto image = context->makeImage();
    return image ? image->imageWithRenderingMode(Image::RenderingMode::AlwaysTemplate) : nullptr;
}

void TabBarItem::setBadgeValue(std::optional<std::string> value)
{
    m_badgeValue = std::move(value);
    changed();
}

void TabBarItem::setTitle(std::string title)
{
    m_explicitTitle = true;
    BarItem::setTitle(std::move(title));
}

// Does nothing once setTitle has run, whichever order the controller and the item's owner act in.
void TabBarItem::setTitleFromController(std::string title)
{
    if (m_explicitTitle)
        return;
    BarItem::setTitle(std::move(title));
}

}
