/*
 * Gives the photo album list the companion panes' colours on top of the theme that was current
 * when the shared instance was built. Background questions are answered from CompanionPalette
 * alone, while the configure steps let the forwarded theme act first and then replace colours.
 * configure() builds that one instance and installs it.
 */
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeInterfaceTheme.h"

#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"

#include <mutex>

using namespace vyra;

std::shared_ptr<VPTOBridgeInterfaceTheme> VPTOBridgeInterfaceTheme::sharedInstance()
{
    // currentTheme() is read while the instance is being built, before configure() installs it, so
    // the theme forwards to its predecessor and not to itself.
    static std::shared_ptr<VPTOBridgeInterfaceTheme> shared(
        new VPTOBridgeInterfaceTheme(PhotoInterfaceTheme::currentTheme()));
    return shared;
}

void VPTOBridgeInterfaceTheme::configure()
{
    static std::once_flag once;
    std::call_once(once, [] { (void)PhotoInterfaceTheme::installTheme(sharedInstance()); });
}

Color VPTOBridgeInterfaceTheme::photoCollectionViewBackgroundColor()
{
    return CompanionPalette::backgroundColor();
}

Color VPTOBridgeInterfaceTheme::emptyPlaceholderViewBackgroundColor()
{
    return CompanionPalette::backgroundColor();
}

Color VPTOBridgeInterfaceTheme::albumListBackgroundColor()
{
    return CompanionPalette::backgroundColor();
}

void VPTOBridgeInterfaceTheme::configureAlbumListTitleTextFieldAsOpaque(TextField& field, bool opaque)
{
    // The forwarded step goes first so that the two setters after it win; the background ends up
    // clear whatever opaque says.
    PhotoForwardingInterfaceTheme::configureAlbumListTitleTextFieldAsOpaque(field, opaque);
    field.setTextColor(CompanionPalette::textColor());
    field.setBackgroundColor(Color::clear());
}

void VPTOBridgeInterfaceTheme::configureAlbumListTitleLabelAsOpaque(Label& label, bool opaque)
{
    PhotoForwardingInterfaceTheme::configureAlbumListTitleLabelAsOpaque(label, opaque);
    label.setTextColor(CompanionPalette::textColor());
    label.setBackgroundColor(Color::clear());
}

void VPTOBridgeInterfaceTheme::configureAlbumListSubtitleLabelAsOpaque(Label& label, bool opaque)
{
    PhotoForwardingInterfaceTheme::configureAlbumListSubtitleLabelAsOpaque(label, opaque);
    label.setBackgroundColor(Color::clear());
    label.setTextColor(CompanionPalette::detailTextColor());
}

void VPTOBridgeInterfaceTheme::configureAlbumListStackViewPhonePhotoDecoration(View& decoration)
{
    PhotoForwardingInterfaceTheme::configureAlbumListStackViewPhonePhotoDecoration(decoration);
    decoration.layer()->setBorderColor(CompanionPalette::separatorColor());
}
