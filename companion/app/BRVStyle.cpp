/*
 * Supplies the app's pages with colours, fonts, labels and small drawn images. Colours and
 * navigation bar styling come from CompanionPalette or fixed values, and pill images are composed
 * from a rounded fill plus the measured title. The rounded fills and the fixed one-pixel images
 * are kept in static storage behind one shared mutex, while pills are drawn anew on each call.
 */
#include "companion/app/BRVStyle.h"

#include "companion/app/BRVScreenSize.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

using namespace vyra;

namespace {

std::mutex s_imageCacheMutex;

// Fills the caller's static slot on first use and returns that same image afterwards. `make` runs
// with the mutex held, so it must not call cachedImage or BRVRoundedFillImage: both lock the same
// non-recursive mutex and would deadlock.
ImagePtr cachedImage(ImagePtr& slot, const std::function<ImagePtr()>& make)
{
    std::lock_guard lock(s_imageCacheMutex);
    if (!slot)
        slot = make();
    return slot;
}

Size measureTitle(const std::optional<std::string>& title, const Font& font)
{
    if (!title)
        return {};
    return font.measure(*title);
}

}

Color BRVTranslucentFillColor()
{
    return Color::white(1, 0.17);
}

// Differs from the normal fill in alpha alone, which is enough to give it its own entry in
// BRVRoundedFillImage's cache.
Color BRVTranslucentFillHighlightedColor()
{
    return Color::white(1, 0.24);
}

Color BRVButtonTintColor()
{
    return CompanionPalette::systemOrangeColor();
}

Color BRVAppTintColor()
{
    return CompanionPalette::systemOrangeColor();
}

Font BRVAlternateMediumFont(double size)
{
    return Font::systemFont(size, Font::Weight::Medium);
}

Font BRVAlternateRegularFont(double size)
{
    return Font::systemFont(size, Font::Weight::Regular);
}

Font BRVSetupTitleFont()
{
    return BRVAlternateRegularFont(BRVValueForScreenSize(22, 24, 26));
}

ImagePtr BRVRoundedFillImage(Color color)
{
    static std::map<std::tuple<double, double, double, double>, ImagePtr> cache;
    // The key is the exact value of the four components, so colours that differ in alpha alone get
    // separate images.
    auto key = std::make_tuple(color.red, color.green, color.blue, color.alpha);
    std::lock_guard lock(s_imageCacheMutex);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    auto context = GraphicsContext::createImageContext({ 18, 18 }, false, Screen::mainScreen().scale());
    context->fillPath(BezierPath::roundedRect({ 0, 0, 18, 18 }, 8), color);
    // The 9-point caps reach past the 8-point corner radius, so the left and top corners keep
    // their shape when the image is stretched.
    auto image = context->makeImage()->stretchableImageWithLeftCapWidthTopCapHeight(9, 9);
    cache[key] = image;
    return image;
}

ImagePtr BRVPillImage(const std::optional<std::string>& title, bool highlighted)
{
    return BRVPillImageWithMinimumSize(title, highlighted, 0, 0);
}

ImagePtr BRVPillImageWithMinimumSize(
    const std::optional<std::string>& title, bool highlighted, double minimumWidth, double minimumHeight)
{
    Font font = BRVAlternateMediumFont(BRVValueForScreenSize(15, 16, 16));
    Size titleSize = measureTitle(title, font);

    Color fill = highlighted ? BRVTranslucentFillHighlightedColor() : BRVTranslucentFillColor();
    auto background = BRVRoundedFillImage(fill)->stretchableImageWithLeftCapWidthTopCapHeight(8, 8);

    // The title gets 40 points of padding in total, and flooring keeps the width whole: a
    // 63.5-point title gives 103.5, drawn as 103, unless minimumWidth is larger.
    double width = std::floor(std::max(titleSize.width + 40, minimumWidth));
    // 50 is the floor for the height: a minimum of 0 or 30 still gives 50, and 64 gives 64.
    double height = minimumHeight > 50 ? minimumHeight : 50;

    auto context = GraphicsContext::createImageContext({ width, height }, false, Screen::mainScreen().scale());
    context->drawImage(*background, Rect { 0, 0, width, height });
    if (title) {
        // Centres the title on whole points: in a width of 103, a 63.5-point title leaves 39.5,
        // half is 19.75, and the text starts at 19.
        Point origin { std::floor((width - titleSize.width) / 2), std::floor((height - titleSize.height) / 2) };
        context->drawText(*title, origin, font, Color::whiteColor());
    }
    return context->makeImage();
}

Size BRVPillSizeForTitle(const std::optional<std::string>& title)
{
    return { measureTitle(title, BRVAlternateMediumFont(17)).width + 40, 50 };
}

ImagePtr BRVPixelImageWithColor(Color color)
{
    return Image::solid(color, { 1, 1 }, 1);
}

ImagePtr BRVClearPixelImage()
{
    static ImagePtr image;
    return cachedImage(image, [] { return BRVPixelImageWithColor(Color::clear()); });
}

ImagePtr BRVNavigationBarBackgroundImage()
{
    return CompanionPalette::navigationBarBackgroundImage();
}

ImagePtr BRVForegroundPixelImage()
{
    // The palette colour is read on the first call only; later calls return the image made then.
    static ImagePtr image;
    return cachedImage(image, [] { return BRVPixelImageWithColor(CompanionPalette::foregroundColor()); });
}

ImagePtr BRVSeparatorPixelImage()
{
    static ImagePtr image;
    return cachedImage(image, [] { return BRVPixelImageWithColor(CompanionPalette::separatorColor()); });
}

void BRVStyleNavigationBar(NavigationBar& bar)
{
    // The settings host styles its bars the same way: one styler for both.
    CompanionPalette::styleNavigationBar(bar);
}

std::shared_ptr<Label> BRVMakeLabel(const BRVLabelStyle& style, std::optional<std::string> text)
{
    // The label starts with an empty frame, so the caller has to size and place it. With no text
    // given, setText is not called at all.
    auto label = std::make_shared<Label>(Rect {});
    label->setBackgroundColor(Color::clear());
    label->setFont(style.font);
    label->setTextColor(style.color);
    label->setTextAlignment(style.alignment);
    label->setNumberOfLines(style.lines);
    label->setAdjustsFontSizeToFitWidth(style.adjustsFontSizeToFitWidth);
    if (text)
        label->setText(std::move(*text));
    return label;
}
