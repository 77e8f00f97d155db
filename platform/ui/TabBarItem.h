#pragma once

#include "platform/ui/BarButtonItem.h"

#include <optional>
#include <string>

namespace vyra {

enum class TabBarSystemItem {
    More,
    Favorites,
    Featured,
    TopRated,
    Recents,
    Contacts,
    History,
    Bookmarks,
    Search,
    Downloads,
    MostRecent,
    MostViewed
};

// The item of a tab: title, image, selected image, badge.
class TabBarItem : public BarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, ImagePtr image, long tag = 0);
    TabBarItem(std::string title, ImagePtr image, ImagePtr selectedImage);
    // A system item: the system's title and a glyph of its kind (a template image, tinted by the bar).
    explicit TabBarItem(TabBarSystemItem systemItem, long tag = 0);
    std::string className() const override { return "TabBarItem"; }

    std::optional<TabBarSystemItem> systemItem() const { return m_systemItem; }
    static std::string titleForSystemItem(TabBarSystemItem item);
    static ImagePtr imageForSystemItem(TabBarSystemItem item);

    ImagePtr selectedImage() const { return m_selectedImage; }
    void setSelectedImage(ImagePtr image) { m_selectedImage = std::move(image); }
    const std::optional<std::string>& badgeValue() const { return m_badgeValue; }
    void setBadgeValue(std::optional<std::string> value);
    // Set when the title came from the controller's title (an explicit title wins).
    bool hasExplicitTitle() const { return m_explicitTitle; }
    void setTitle(std::string title) override;
    void setTitleFromController(std::string title);

private:
    std::optional<TabBarSystemItem> m_systemItem;
    ImagePtr m_selectedImage;
    std::optional<std::string> m_badgeValue;
    bool m_explicitTitle = false;
};

using TabBarItemPtr = std::shared_ptr<TabBarItem>;

}
