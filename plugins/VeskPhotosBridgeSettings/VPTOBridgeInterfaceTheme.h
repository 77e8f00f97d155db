#pragma once

#include "platform/media/library/PhotoInterfaceTheme.h"

// The companion panes' colours for the photo album list. Installed once for the whole process; whatever it
// does not answer, the platform's theme it replaced answers.
class VPTOBridgeInterfaceTheme : public vyra::PhotoForwardingInterfaceTheme {
public:
    static std::shared_ptr<VPTOBridgeInterfaceTheme> sharedInstance();
    // Installs the shared theme; later calls do nothing.
    static void configure();

    vyra::Color photoCollectionViewBackgroundColor() override;
    int64_t photoCollectionViewBackgroundColorValue() override { return 0; }
    vyra::Color emptyPlaceholderViewBackgroundColor() override;
    int64_t emptyPlaceholderStyle() override { return 0; }
    vyra::Color albumListBackgroundColor() override;
    void configureAlbumListTitleTextFieldAsOpaque(vyra::TextField& field, bool opaque) override;
    void configureAlbumListTitleLabelAsOpaque(vyra::Label& label, bool opaque) override;
    void configureAlbumListSubtitleLabelAsOpaque(vyra::Label& label, bool opaque) override;
    void configureAlbumListStackViewPhonePhotoDecoration(vyra::View& decoration) override;

private:
    explicit VPTOBridgeInterfaceTheme(std::shared_ptr<vyra::PhotoInterfaceTheme> platformTheme)
        : PhotoForwardingInterfaceTheme(std::move(platformTheme))
    {
    }
};
