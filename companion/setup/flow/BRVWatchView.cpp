/*
 * Shows a watch picture with a second image placed on its screen. A style gives a base name, the
 * attribute controller turns that into a resource name for a material and size, and the image is
 * loaded from the main bundle. The screen image view is a child of the picture's view, so its
 * origin is measured from the picture's corner and moves with it. Layout centres the picture and
 * then looks up that origin by style, size code and screen scale.
 */
#include "companion/setup/flow/BRVWatchView.h"

#include "companion/setup/flow/BRVSetupStrings.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchAttributeController.h"

#include <cmath>

using namespace vyra;

namespace {

// Whole-watch pictures vary by material and size; screen images by size.
constexpr uint32_t kWatchPictureSelection
    = WatchAttributeController::kAttributeMaterial | WatchAttributeController::kAttributeSize;
constexpr uint32_t kScreenImageSelection = WatchAttributeController::kAttributeSize;

}

ImagePtr BRVDeviceImageNamed(const std::string& name)
{
    // An empty name means no picture and skips the bundle lookup.
    if (name.empty())
        return nullptr;
    return Image::named(name, ResourceBundle::mainBundle()->bundlePath(), Screen::mainScreen().scale());
}

std::string BRVWatchView::baseNameForStyle(uint64_t style)
{
    switch (style) {
    case BRVWatchViewStyleLarge:
        return "WatchLarge";
    case BRVWatchViewStyleBlank:
        return "WatchBlank";
    case BRVWatchViewStyleRestore:
        return "WatchPairingRestore";
    case BRVWatchViewStyleSideBySide:
        return "WatchSideBySide";
    case BRVWatchViewStyleUnlock:
        return "WatchUnlock";
    default:
        return "";
    }
}

std::string BRVWatchView::watchImageNameForStyle(uint64_t style)
{
    // The range test relies on the styles from large to unlock being consecutive, 1 to 5. Any
    // other style has an empty base name and a selection of 0, so neither material nor size is
    // asked for.
    bool known = style >= BRVWatchViewStyleLarge && style <= BRVWatchViewStyleUnlock;
    return WatchAttributeController::shared().resourceNameForBaseName(
        BRVDeviceAssetName(baseNameForStyle(style)), known ? kWatchPictureSelection : 0);
}

BRVWatchView::BRVWatchView(uint64_t style)
    : vyra::View(Rect {})
    , m_style(style)
{
    m_watchImageView = std::make_shared<ImageView>(BRVDeviceImageNamed(watchImageNameForStyle(style)));
    addSubview(m_watchImageView);
    m_watchScreenImageView = std::make_shared<ImageView>();
    m_watchImageView->addSubview(m_watchScreenImageView);
}

void BRVWatchView::overrideMaterialSize(int64_t material, uint64_t size)
{
    // This overload takes the material and size from the caller instead of from the shared
    // controller. The style is read at this moment, so a setStyle call made earlier decides which
    // picture is loaded.
    auto name = WatchAttributeController::resourceNameForBaseName(
        BRVDeviceAssetName(baseNameForStyle(m_style)), material, static_cast<int64_t>(size), kWatchPictureSelection);
    m_watchImageView->setImage(BRVDeviceImageNamed(name));
    setNeedsLayout();
}

void BRVWatchView::setScreenImageName(const std::string& name)
{
    // The name is kept as given, before the size is resolved, so the getter returns what the
    // caller set. Unlike the style names, it gets no "DeviceAssets/" prefix here.
    m_screenImageName = name;
    if (name.empty()) {
        m_watchScreenImageView->setImage(nullptr);
        return;
    }
    auto resolved = WatchAttributeController::shared().resourceNameForBaseName(name, kScreenImageSelection);
    m_watchScreenImageView->setImage(BRVDeviceImageNamed(resolved));
    setNeedsLayout();
}

Point BRVWatchView::screenImageOrigin(uint64_t style, int64_t sizeCode, double screenScale)
{
    switch (style) {
    case BRVWatchViewStyleLarge:
        // Size code 1 has its own offsets; any other code takes the second set. The blank style
        // also has separate offsets for scales above 2.
        return sizeCode == 1 ? Point { 39.5, 92 } : Point { 36, 88.5 };
    case BRVWatchViewStyleBlank:
        if (screenScale > 2)
            return sizeCode == 1 ? Point { 30, 71 } : Point { 32, 74 };
        return sizeCode == 1 ? Point { 24.5, 54 } : Point { 25.5, 56 };
    case BRVWatchViewStyleRestore:
        return { 15, 15 };
    case BRVWatchViewStyleUnlock:
        return screenScale > 2 ? Point { 28, 61 } : Point { 24, 53.5 };
    default:
        return { 0, 0 };
    }
}

Size BRVWatchView::sizeThatFits(Size size) const
{
    return m_watchImageView->sizeThatFits(size);
}

void BRVWatchView::layoutSubviews()
{
    View::layoutSubviews();
    Size imageSize = m_watchImageView->sizeThatFits({});
    // The picture keeps its own size at the top of the view and is not stretched. Rounding down
    // keeps x on a whole point: 320 wide with a 187-wide picture gives 66, not 66.5.
    m_watchImageView->setFrame(
        { std::floor((bounds().width() - imageSize.width) / 2), 0, imageSize.width, imageSize.height });
    if (!m_watchScreenImageView)
        return;
    Point origin = screenImageOrigin(m_style, WatchAttributeController::shared().size(), Screen::mainScreen().scale());
    Size screenSize = m_watchScreenImageView->sizeThatFits({});
    m_watchScreenImageView->setFrame({ origin.x, origin.y, screenSize.width, screenSize.height });
}
