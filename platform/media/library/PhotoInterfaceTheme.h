#pragma once

#include "platform/ui/Color.h"

#include <memory>

namespace vyra {

class Label;
class TextField;
class View;

// The look of the photo library's lists: colours and how their labels are styled. One theme is current per
// process; a host can install its own theme in place of the platform's, and a theme built on
// PhotoForwardingInterfaceTheme passes every question it does not answer itself to the theme it replaced.
class PhotoInterfaceTheme {
public:
    virtual ~PhotoInterfaceTheme() = default;

    virtual Color photoCollectionViewBackgroundColor() = 0;
    virtual int64_t photoCollectionViewBackgroundColorValue() = 0;
    virtual Color emptyPlaceholderViewBackgroundColor() = 0;
    virtual int64_t emptyPlaceholderStyle() = 0;
    virtual Color albumListBackgroundColor() = 0;
    virtual Color albumListSeparatorColor() = 0;
    virtual void configureAlbumListTitleTextFieldAsOpaque(TextField& field, bool opaque) = 0;
    virtual void configureAlbumListTitleLabelAsOpaque(Label& label, bool opaque) = 0;
    virtual void configureAlbumListSubtitleLabelAsOpaque(Label& label, bool opaque) = 0;
    // The frame drawn around an album's key photo.
    virtual void configureAlbumListStackViewPhonePhotoDecoration(View& decoration) = 0;

    // The theme every list asks; the platform's own until one is installed.
    static std::shared_ptr<PhotoInterfaceTheme> currentTheme();
    // Installs `theme` for the rest of the process and answers the theme it replaces.
    static std::shared_ptr<PhotoInterfaceTheme> installTheme(std::shared_ptr<PhotoInterfaceTheme> theme);
    static std::shared_ptr<PhotoInterfaceTheme> platformTheme();
};

// A theme that answers everything by asking another.
class PhotoForwardingInterfaceTheme : public PhotoInterfaceTheme {
public:
    explicit PhotoForwardingInterfaceTheme(std::shared_ptr<PhotoInterfaceTheme> target)
        : m_target(std::move(target))
    {
    }
    const std::shared_ptr<PhotoInterfaceTheme>& target() const { return m_target; }

    Color photoCollectionViewBackgroundColor() override { return m_target->photoCollectionViewBackgroundColor(); }
    int64_t photoCollectionViewBackgroundColorValue() override
    {
        return m_target->photoCollectionViewBackgroundColorValue();
    }
    Color emptyPlaceholderViewBackgroundColor() override { return m_target->emptyPlaceholderViewBackgroundColor(); }
    int64_t emptyPlaceholderStyle() override { return m_target->emptyPlaceholderStyle(); }
    Color albumListBackgroundColor() override { return m_target->albumListBackgroundColor(); }
    Color albumListSeparatorColor() override { return m_target->albumListSeparatorColor(); }
    void configureAlbumListTitleTextFieldAsOpaque(TextField& field, bool opaque) override
    {
        m_target->configureAlbumListTitleTextFieldAsOpaque(field, opaque);
    }
    void configureAlbumListTitleLabelAsOpaque(Label& label, bool opaque) override
    {
        m_target->configureAlbumListTitleLabelAsOpaque(label, opaque);
    }
    void configureAlbumListSubtitleLabelAsOpaque(Label& label, bool opaque) override
    {
        m_target->configureAlbumListSubtitleLabelAsOpaque(label, opaque);
    }
    void configureAlbumListStackViewPhonePhotoDecoration(View& decoration) override
    {
        m_target->configureAlbumListStackViewPhonePhotoDecoration(decoration);
    }

private:
    std::shared_ptr<PhotoInterfaceTheme> m_target;
};

}
