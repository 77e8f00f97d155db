/*
 * Supplies the badge cell's reuse identifier and its bubble image, which is loaded on first use
 * and then shared by all cells of the class.
 */
#include "companion/app/BRVBadgedTableCell.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

#include <mutex>

VYRA_REGISTER_CLASS(BRVBadgedTableCell);

BRVBadgedTableCell::BRVBadgedTableCell(vyra::CellType type)
    : vyra::BadgedTableCell(type)
{
}

std::string BRVBadgedTableCell::reuseIdentifierForClassAndType(vyra::CellType) const
{
    return "BRVBadgedTableCell";
}

std::shared_ptr<vyra::Image> BRVBadgedTableCell::unreadBubbleImage() const
{
    static std::once_flag once;
    static std::shared_ptr<vyra::Image> image;
    // The block runs once per process, with the padding and screen scale of the first caller. If
    // the image isn't found, later calls return null without another try.
    std::call_once(once, [this] {
        auto bubble = vyra::Image::named(
            "UnreadBubble", vyra::ResourceBundle::mainBundle()->bundlePath(), vyra::Screen::mainScreen().scale());
        // The cast cuts the padding of 13.5 to a left cap of 13.
        if (bubble)
            image = bubble->stretchableImageWithLeftCapWidthTopCapHeight(static_cast<int>(badgePadding()), 0);
    });
    return image;
}
