#pragma once

#include "platform/media/library/PhotoAlbumListViewController.h"
#include "platform/ui/SettingsChooserController.h"

#include <optional>
#include <vector>

// The album whose photos go to the watch: the favorites, the whole library and the recently added photos
// (each when the library has it), then every album. A change that only edits albums refreshes their rows in
// place; one that adds, removes or moves an album rebuilds the list.
class VPTOBridgeAlbumChooser : public vyra::PhotoAlbumListViewController, public vyra::SettingsChooserController {
public:
    static constexpr const char* kListTitle = "Albums";

    VPTOBridgeAlbumChooser();
    ~VPTOBridgeAlbumChooser() override;
    std::string className() const override { return "VPTOBridgeAlbumChooser"; }
    void didCreate();

    const std::vector<vyra::PhotoCollection>& allAlbums() const { return m_allAlbums; }
    const vyra::PhotoCollectionFetchResult& albums() const { return m_albums; }
    const vyra::PhotoCollectionFetchResult& favoritesFetch() const { return m_favoritesFetch; }
    const std::optional<vyra::PhotoCollection>& favorites() const { return m_favorites; }
    const vyra::PhotoCollectionFetchResult& userLibraryFetch() const { return m_userLibraryFetch; }
    const std::optional<vyra::PhotoCollection>& userLibrary() const { return m_userLibrary; }
    const vyra::PhotoCollectionFetchResult& recentsFetch() const { return m_recentsFetch; }
    const std::optional<vyra::PhotoCollection>& recents() const { return m_recents; }

    void reloadData();
    // Handles a change on the main queue: an incremental refresh of the edited rows, or a rebuild.
    void handleLibraryChange(const std::shared_ptr<vyra::PhotoLibraryChange>& change);
    // Rebuilds of the whole list since creation.
    size_t reloadCount() const { return m_reloadCount; }

    bool shouldShowAllPhotosItem() override { return false; }
    bool showAddNewAlbumPlaceholder() override { return false; }
    bool shouldShowAggregateItem() override { return false; }
    void photoLibraryDidChange(const std::shared_ptr<vyra::PhotoLibraryChange>& change) override;
    void photoLibraryDidChangeOnMainQueue(const std::shared_ptr<vyra::PhotoLibraryChange>&) override { }
    void willBecomeActive() override { reloadContentView(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath&) override;

private:
    void giveListTheAlbums();

    std::vector<vyra::PhotoCollection> m_allAlbums;
    vyra::PhotoCollectionFetchResult m_albums;
    vyra::PhotoCollectionFetchResult m_favoritesFetch;
    std::optional<vyra::PhotoCollection> m_favorites;
    vyra::PhotoCollectionFetchResult m_userLibraryFetch;
    std::optional<vyra::PhotoCollection> m_userLibrary;
    vyra::PhotoCollectionFetchResult m_recentsFetch;
    std::optional<vyra::PhotoCollection> m_recents;
    size_t m_reloadCount = 0;
};
