/*
 * Draws small label pills for mail address types and works out how wide they need to be. The text
 * size category selects the font and the stretchable pill image, and textAndSize() picks the full
 * or short label for the room given. The width functions and the drawing function both go through
 * it, so a measured width and a drawn pill agree on the label. Pills drawn without a given width
 * are kept in a cache, and the combined icon stacks two pills of equal width.
 */
#include "MFAddressLabelPills.h"

#include "MFMailPlugInBundle.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"

#include <cmath>
#include <map>
#include <tuple>

namespace {

using vyra::ContentSizeCategory;

struct CategoryStyle {
    // In points, passed to the bold system font.
    double fontSize;
    // The start of the pill image's name, so "XL" loads "XL-pill".
    const char* sizeName;
};

CategoryStyle styleFor(ContentSizeCategory category)
{
    switch (category) {
    case ContentSizeCategory::ExtraSmall:
        return { 6, "XS" };
    case ContentSizeCategory::Small:
        return { 6, "S" };
    case ContentSizeCategory::Medium:
        return { 6.5, "M" };
    case ContentSizeCategory::Large:
        return { 7.5, "L" };
    case ContentSizeCategory::ExtraLarge:
        return { 8, "XL" };
    case ContentSizeCategory::ExtraExtraLarge:
        return { 8.5, "XXL" };
    // Categories above those listed share the largest style.
    default:
        return { 9, "XXXL" };
    }
}

vyra::Font labelFont(ContentSizeCategory category)
{
    return vyra::Font::boldSystemFont(styleFor(category).fontSize);
}

vyra::ImagePtr pillImage(ContentSizeCategory category, const std::shared_ptr<vyra::ResourceBundle>& bundle)
{
    if (!bundle)
        return nullptr;
    auto image = vyra::Image::named(std::string(styleFor(category).sizeName) + "-pill", bundle->bundlePath());
    // The 3-point caps keep the rounded ends from stretching when the pill is drawn wider than its
    // image. They match the 3 points of padding that pillWidth() adds on each side.
    return image ? image->resizableImageWithCapInsets({ 0, 3, 0, 3 }) : nullptr;
}

std::string labelText(int type, bool shortForm, const std::shared_ptr<vyra::ResourceBundle>& bundle)
{
    const char* key = nullptr;
    switch (type) {
    case 1:
        key = "FROM_LABEL";
        break;
    case 2:
        key = shortForm ? "TO_LABEL_SHORT" : "TO_LABEL";
        break;
    case 3:
        key = shortForm ? "CC_LABEL_SHORT" : "CC_LABEL";
        break;
    default:
        // Empty text marks a type that has no label.
        return {};
    }
    // Without a bundle or a translation the key itself is shown, so a known type never gets an
    // empty label.
    if (!bundle)
        return key;
    std::string text = bundle->localizedStringForKey(key, "", MFMailPlugInBundle::kStringsTable);
    return text.empty() ? key : text;
}

double roundToPixels(double value)
{
    double scale = vyra::Screen::mainScreen().scale();
    // At scale 2, 10.3 becomes 20.6 pixels, rounds to 21 and gives 10.5 points.
    return std::round(value * scale) / scale;
}

// The text a pill shows and its size: the short label when the full one is wider than the room left.
std::pair<std::string, vyra::Size> textAndSize(
    int type, const vyra::Font& font, const std::shared_ptr<vyra::ResourceBundle>& bundle, double maxWidth)
{
    // Zero means no limit. For a maxWidth of 35 at scale 2 the limit is 35 + 0.25 - 6 = 29.25: the
    // 6 is the padding pillWidth() adds, and the 0.25 is half a pixel to allow for its rounding.
    double limit = 0;
    if (maxWidth > 0)
        limit = std::max(0.0, maxWidth + 1 / (2 * vyra::Screen::mainScreen().scale()) - 6);
    std::string text = labelText(type, false, bundle);
    vyra::Size size = font.measure(text);
    if (limit > 0 && size.width > limit) {
        text = labelText(type, true, bundle);
        size = font.measure(text);
        size.width = std::min(size.width, limit);
    }
    return { text, size };
}

double pillWidth(double textWidth, double givenWidth)
{
    // A given width is used as it is. Otherwise a text 20 points wide makes a pill of 26.
    return givenWidth > 0 ? givenWidth : roundToPixels(textWidth + 3 + 3);
}

}

std::string MFAddressLabelTextForWidth(
    int type, ContentSizeCategory category, double maxWidth, const std::shared_ptr<vyra::ResourceBundle>& bundle)
{
    return textAndSize(type, labelFont(category), bundle, maxWidth).first;
}

double MFDefaultWidthForAddressLabelTypeCustomBundle(int type, std::optional<ContentSizeCategory> category,
    double maxWidth, const std::shared_ptr<vyra::ResourceBundle>& bundle)
{
    ContentSizeCategory chosen = category.value_or(vyra::preferredContentSizeCategory());
    auto [text, size] = textAndSize(type, labelFont(chosen), bundle, maxWidth);
    return pillWidth(size.width, 0);
}

double MFDefaultWidthForAddressLabelType(int type, std::optional<ContentSizeCategory> category, double maxWidth)
{
    return MFDefaultWidthForAddressLabelTypeCustomBundle(type, category, maxWidth, vyra::ResourceBundle::mainBundle());
}

vyra::ImagePtr MFImageForAddressLabelTypeCustomBundleAndBackground(int type,
    std::optional<ContentSizeCategory> category, double width, const std::shared_ptr<vyra::ResourceBundle>& bundle,
    vyra::Color background)
{
    ContentSizeCategory chosen = category.value_or(vyra::preferredContentSizeCategory());
    // Keyed on everything the picture depends on, so pills of two bundles or colours never share an entry.
    using Key = std::tuple<int, int, std::string, double, double, double, double>;
    // The map has no lock, which is why calls must stay on one thread.
    static std::map<Key, vyra::ImagePtr> cache;
    Key key { static_cast<int>(chosen), type, bundle ? bundle->bundlePath().string() : std::string(), background.red,
        background.green, background.blue, background.alpha };
    // The width is not part of the key, so only pills that size themselves are cached. Those with
    // a given width are drawn anew on each call.
    bool cached = width == 0;
    if (cached) {
        if (auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    vyra::ImagePtr result;
    auto pill = pillImage(chosen, bundle);
    if (pill && type >= 1 && type <= 3) {
        vyra::Font font = labelFont(chosen);
        double pillHeight = pill->size().height;
        auto [text, textSize] = textAndSize(type, font, bundle, width);
        vyra::Size size { pillWidth(textSize.width, width), pillHeight };
        double scale = vyra::Screen::mainScreen().scale();
        auto context = vyra::GraphicsContext::createImageContext(size, false, scale);
        context->fillRect({ { 0, 0 }, size }, background);
        // DestinationIn keeps the fill only where the pill image has coverage, so the image gives
        // the shape and the background the colour. The fill must come first, and the mode must be
        // reset before the text, or the text would act as a mask too.
        context->setBlendMode(vyra::BlendMode::DestinationIn);
        context->drawImage(*pill, vyra::Rect { { 0, 0 }, size }, 1);
        context->setBlendMode(vyra::BlendMode::Normal);
        // The font's mid-line through the pill's centre.
        vyra::Point origin { roundToPixels((size.width - textSize.width) / 2),
            roundToPixels(pillHeight / 2 - textSize.height / 2) };
        context->drawText(text, origin, font, vyra::Color::white(1));
        result = context->makeImage();
    }
    // A null result is cached as well, so a type without a pill is not tried again.
    if (cached)
        cache[key] = result;
    return result;
}

vyra::ImagePtr MFImageForAddressLabelType(int type, std::optional<ContentSizeCategory> category, double width)
{
    return MFImageForAddressLabelTypeCustomBundleAndBackground(
        type, category, width, vyra::ResourceBundle::mainBundle(), vyra::Color::white(0, 0.2));
}

vyra::ImagePtr MFIncludesMeIconImage()
{
    static const vyra::ImagePtr image = [] {
        auto bundle = MFMailPlugInBundle::bundle();
        const auto large = ContentSizeCategory::Large;
        // Both pills are drawn at the wider of the two widths so that their edges line up. The
        // category is fixed at Large, so the icon does not follow the preferred text size.
        double w = std::max(MFDefaultWidthForAddressLabelTypeCustomBundle(2, large, 35, bundle),
            MFDefaultWidthForAddressLabelTypeCustomBundle(3, large, 35, bundle));
        const vyra::Color grey = vyra::Color::rgb255(142, 142, 147);
        auto to = MFImageForAddressLabelTypeCustomBundleAndBackground(2, large, w, bundle, grey);
        auto cc = MFImageForAddressLabelTypeCustomBundleAndBackground(3, large, w, bundle, grey);
        // A pill that could not be made counts as height 0. With two pills 12 points high the icon
        // is 26 high and "cc" starts at 14.
        double h2 = to ? to->size().height : 0;
        double h3 = cc ? cc->size().height : 0;
        auto context
            = vyra::GraphicsContext::createImageContext({ w, h2 + h3 + 2 }, false, vyra::Screen::mainScreen().scale());
        if (to)
            context->drawImage(*to, vyra::Point { 0, 0 });
        if (cc)
            context->drawImage(*cc, vyra::Point { 0, h2 + 2 });
        return context->makeImage();
    }();
    return image;
}
