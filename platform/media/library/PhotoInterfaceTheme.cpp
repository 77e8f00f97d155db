/*
 * Supplies the built-in light look for photo lists and keeps the process-wide record of which
 * theme is current. Callers take a theme from currentTheme(), then read its colours or hand it a
 * label, text field or view to style. installTheme() swaps the current theme, while the built-in
 * one stays reachable through platformTheme(). One mutex guards both pointers, and callers get
 * shared pointers, so a replaced theme lives on while someone still holds it.
 */
#include "platform/media/library/PhotoInterfaceTheme.h"

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

#include <mutex>

namespace vyra {

namespace {

// The light look of the phone's own photo lists.
class PlatformTheme final : public PhotoInterfaceTheme {
public:
    Color photoCollectionViewBackgroundColor() override { return Color::whiteColor(); }
    int64_t photoCollectionViewBackgroundColorValue() override { return 1; }
    Color emptyPlaceholderViewBackgroundColor() override { return Color::whiteColor(); }
    int64_t emptyPlaceholderStyle() override { return 1; }
    Color albumListBackgroundColor() override { return Color::whiteColor(); }
    Color albumListSeparatorColor() override { return Color::white(0.78); }
    void configureAlbumListTitleTextFieldAsOpaque(TextField& field, bool opaque) override
    {
        field.setTextColor(Color::black());
        // Not opaque sets an explicit clear colour, not an empty optional; both label methods
        // below do the same.
        field.setBackgroundColor(opaque ? std::optional(Color::whiteColor()) : std::optional(Color::clear()));
    }
    void configureAlbumListTitleLabelAsOpaque(Label& label, bool opaque) override
    {
        label.setTextColor(Color::black());
        label.setBackgroundColor(opaque ? std::optional(Color::whiteColor()) : std::optional(Color::clear()));
    }
    void configureAlbumListSubtitleLabelAsOpaque(Label& label, bool opaque) override
    {
        label.setTextColor(Color::gray());
        label.setBackgroundColor(opaque ? std::optional(Color::whiteColor()) : std::optional(Color::clear()));
    }
    void configureAlbumListStackViewPhonePhotoDecoration(View& decoration) override
    {
        decoration.layer()->setBorderWidth(1);
        decoration.layer()->setBorderColor(Color::white(0.85));
    }
};

// Members initialise in declaration order, so `platform` must stay above `current`, which starts
// as a copy of that pointer.
struct Themes {
    std::mutex mutex;
    std::shared_ptr<PhotoInterfaceTheme> platform = std::make_shared<PlatformTheme>();
    std::shared_ptr<PhotoInterfaceTheme> current = platform;
};

Themes& themes()
{
    // Never deleted, so themes can still be asked for while other statics are destroyed at exit.
    static Themes* shared = new Themes;
    return *shared;
}

}

std::shared_ptr<PhotoInterfaceTheme> PhotoInterfaceTheme::currentTheme()
{
    std::lock_guard lock(themes().mutex);
    return themes().current;
}

std::shared_ptr<PhotoInterfaceTheme> PhotoInterfaceTheme::installTheme(std::shared_ptr<PhotoInterfaceTheme> theme)
{
    std::lock_guard lock(themes().mutex);
    auto replaced = themes().current;
    // A null theme changes nothing; the answer is then the theme that is still current.
    if (theme)
        themes().current = std::move(theme);
    return replaced;
}

std::shared_ptr<PhotoInterfaceTheme> PhotoInterfaceTheme::platformTheme()
{
    std::lock_guard lock(themes().mutex);
    return themes().platform;
}

}
