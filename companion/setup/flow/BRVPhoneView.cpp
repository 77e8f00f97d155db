/*
 * Builds a picture of the phone from the device's own answers. The screen size class and product
 * type give a model code, the enclosure colour gives a colour name, and both go into the asset
 * name that the constructor loads once. An optional screen picture sits in a second image view
 * inside the device image, and layout places it by offsets that depend on the style and the screen
 * class.
 */
#include "companion/setup/flow/BRVPhoneView.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/setup/flow/BRVSetupStrings.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/runtime/PairingLog.h"
#include "platform/ui/Screen.h"

#include <cmath>

using namespace vyra;

std::optional<std::string> BRVPhoneView::modelCode(uint64_t screenSize, const std::string& productType)
{
    // The product type matters for the small class alone: there "Phone6,1" gives "beck" and an
    // unlisted type gives "tarn". The other known classes have one code.
    switch (screenSize) {
    case BRVScreenSizeSmall:
        if (productType == "Phone5,1" || productType == "Phone5,2")
            return std::string("fell");
        if (productType == "Phone6,1" || productType == "Phone6,2")
            return std::string("beck");
        return std::string("tarn");
    case BRVScreenSizeMedium:
        return std::string("moss");
    case BRVScreenSizeLarge:
        return std::string("heath");
    default:
        return std::nullopt;
    }
}

std::string BRVPhoneView::colorName(const std::string& enclosureColor)
{
    static const std::pair<const char*, const char*> names[] = {
        { "d7d9d8", "silver" },
        { "99989b", "space-gray" },
        { "f5f4f7", "white" },
        { "d4c5b3", "gold" },
        { "e1ccb5", "gold" },
        { "fe767a", "pink" },
        { "faf189", "yellow" },
        { "a1e877", "green" },
        { "46abe0", "blue" },
    };
    // Drops the leading "#", so "#d4c5b3" becomes "d4c5b3" and gives "gold". The empty check is
    // needed because substr(1) throws on an empty string. The match is case-sensitive.
    std::string hex = enclosureColor.empty() ? std::string() : enclosureColor.substr(1);
    for (const auto& [code, name] : names) {
        if (hex == code)
            return name;
    }
    return "space-gray";
}

std::string BRVPhoneView::pictureName(int style)
{
    auto model = modelCode(BRVCurrentScreenSize(), DeviceInfo::productType());
    if (!model)
        return {};
    // Style 1 on a medium screen with a silver enclosure gives "PhoneUnlock-moss-silver" as the
    // name to look up.
    std::string base = style == 1 ? "PhoneUnlock" : "";
    return BRVDeviceAssetName(base + "-" + *model + "-" + colorName(DeviceInfo::answer(kEnclosureColorKey).toString()));
}

BRVPhoneView::BRVPhoneView(int style)
    : vyra::View(Rect {})
    , m_style(style)
{
    m_deviceImageView = std::make_shared<ImageView>(BRVDeviceImageNamed(pictureName(style)));
    addSubview(m_deviceImageView);
    m_screenImageView = std::make_shared<ImageView>();
    // As a child of the device image, the screen image moves with it and its frame is in the
    // device image's coordinates.
    m_deviceImageView->addSubview(m_screenImageView);
    PAIRING_LOG_WARNING("enclosure %s, color %s, rgb color %s",
        DeviceInfo::answer(kEnclosureColorKey).toString().c_str(),
        DeviceInfo::answer(kDeviceColorKey).toString().c_str(),
        DeviceInfo::answer(kEnclosureRGBColorKey).toString().c_str());
}

void BRVPhoneView::setScreenImageName(const std::string& name)
{
    m_screenImageName = name;
    if (name.empty()) {
        m_screenImageView->setImage(nullptr);
        return;
    }
    m_screenImageView->setImage(BRVDeviceImageNamed(BRVDeviceAssetName(name)));
    // The new picture may differ in size, and its frame is worked out in layoutSubviews.
    setNeedsLayout();
}

Size BRVPhoneView::sizeThatFits(Size size) const
{
    return m_deviceImageView->sizeThatFits(size);
}

void BRVPhoneView::layoutSubviews()
{
    View::layoutSubviews();
    Size imageSize = m_deviceImageView->sizeThatFits({});
    // Bounds 320 wide and an image 200 wide give x = 60; an image larger than the bounds gets a
    // negative origin and overhangs equally on both sides.
    Rect centred { (bounds().width() - imageSize.width) / 2, (bounds().height() - imageSize.height) / 2,
        imageSize.width, imageSize.height };
    m_deviceImageView->setFrame(Screen::mainScreen().integralRect(centred));
    Size screenSize = m_screenImageView->sizeThatFits({});
    Point origin { 0, 0 };
    if (m_style == 1) {
        switch (BRVCurrentScreenSize()) {
        case BRVScreenSizeSmall:
            origin = { 26.5, 55.5 };
            break;
        case BRVScreenSizeMedium:
            origin = { 39, 43 };
            break;
        case BRVScreenSizeLarge:
            origin = { 30, 53 };
            break;
        default:
            break;
        }
    }
    m_screenImageView->setFrame({ origin.x, origin.y, screenSize.width, screenSize.height });
}
