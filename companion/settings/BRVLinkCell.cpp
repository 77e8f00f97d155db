/*
 * Refreshes a settings row and, when the row asks for it, starts a lazy icon load. The load is
 * prepared as a closure that owns copies of the names and sizes it needs, so the loading thread
 * touches neither the row nor the screen object. Both of its forms wait for work done elsewhere:
 * the main queue for a named image, the watch for a fetched one.
 */
#include "companion/settings/BRVLinkCell.h"

#include "companion/settings/BRVSettingsIcons.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/IconRenderer.h"
#include "platform/ui/LazyIconLoader.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchIconFetcher.h"

#include <optional>

using namespace vyra;

VYRA_REGISTER_CLASS(BRVLinkCell);

BRVLinkCell::BRVLinkCell(CellType type)
    : BRVBadgedTableCell(type)
{
}

void BRVLinkCell::refreshCellContentsWithSpecifier(const SpecifierPtr& specifier, const Value& value)
{
    BRVBadgedTableCell::refreshCellContentsWithSpecifier(specifier, value);
    if (!specifier || !LazyIconLoader::wantsLazyIcon(*specifier))
        return;
    LazyIconLoader::loadIconForCell(
        std::static_pointer_cast<BRVLinkCell>(shared_from_this()), specifier, lazyIconLoad(*specifier));
}

std::function<std::shared_ptr<Image>()> BRVLinkCell::lazyIconLoad(const Specifier& specifier)
{
    double scale = Screen::mainScreen().scale();
    std::string square = specifier.stringProperty(kBRVSquareIconNameKey);
    if (!square.empty()) {
        return [square, scale]() -> std::shared_ptr<Image> {
            // Images by name are looked up on the main thread.
            std::shared_ptr<Image> image;
            // The block has run by the time sync() returns, so it can capture the local image by
            // reference.
            TaskQueues::main()->sync(
                [&] { image = Image::named(square, ResourceBundle::mainBundle()->bundlePath(), scale); });
            return MaskedSettingsIcon(image);
        };
    }
    std::string app = specifier.stringProperty(SpecifierKey::kLazyIconAppIdentifier);
    int variant = IconRenderer::settingsIconVariantForScale(scale);
    return [app, variant]() -> std::shared_ptr<Image> {
        // Blocks this loading thread until the watch answers; the fetcher's time-out bounds the wait.
        Semaphore answered;
        // The callback fills this local by reference, and the wait below keeps it alive until the
        // signal, so the fetcher has to call back in every outcome, a time-out included.
        std::optional<Data> png;
        WatchIconFetcher::sharedInstance().fetchIconForBundleIdentifier(
            app, variant, kIconFetchTimeout, [&](std::optional<Data> icon) {
                png = std::move(icon);
                answered.signal();
            });
        answered.wait();
        // No icon and undecodable data both end in a null image.
        if (!png)
            return nullptr;
        auto image = Image::fromPNGData(*png, IconRenderer::scaleForVariant(variant));
        return image.ok() ? image.value() : nullptr;
    };
}
