#pragma once

#include "platform/media/library/PhotoAlbumStore.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace vyra {

// The sizes of the phone's album list.
struct PhotoAlbumListLayoutSpec {
    double rowHeight = 88;
    double keyPhotoSize = 70;
    static PhotoAlbumListLayoutSpec phoneAlbumList() { return {}; }
};

// One album row: the album's key-photo frame, its title and its count of photos, styled by the current theme.
class PhotoAlbumListCell : public TableViewCell {
public:
    explicit PhotoAlbumListCell(const PhotoAlbumListLayoutSpec& spec);
    std::string className() const override { return "PhotoAlbumListCell"; }
    const std::shared_ptr<View>& keyPhotoDecoration() const { return m_decoration; }
    void layoutSubviews() override;

private:
    PhotoAlbumListLayoutSpec m_spec;
    std::shared_ptr<View> m_decoration;
};

// The photo library's album list: the aggregate items in section 0 (the whole library, the new-album
// placeholder) and the albums of a collection list in section 1. Subclasses choose the items, give the list
// its collections and may handle library changes themselves.
//
// Photo counts are fetched once per album and kept until dropped (dropCachedAssetFetchResults), so a row that
// scrolls back costs nothing.
class PhotoAlbumListViewController : public TableViewController, public PhotoLibraryChangeObserver {
public:
    static constexpr long kAggregateSection = 0;
    static constexpr long kAlbumsSection = 1;

    PhotoAlbumListViewController(PhotoAlbumListLayoutSpec spec, bool isRootSharedAlbumList);
    std::string className() const override { return "PhotoAlbumListViewController"; }

    const PhotoAlbumListLayoutSpec& layoutSpec() const { return m_spec; }
    bool isRootSharedAlbumList() const { return m_isRootSharedAlbumList; }
    bool allowsSearch() const { return m_allowsSearch; }
    void setAllowsSearch(bool value) { m_allowsSearch = value; }
    bool isRootFolder() const { return m_isRootFolder; }
    void setIsRootFolder(bool value) { m_isRootFolder = value; }

    virtual bool shouldShowAllPhotosItem() { return true; }
    virtual bool showAddNewAlbumPlaceholder() { return true; }
    virtual bool shouldShowAggregateItem() { return true; }

    // The collections shown in section 1.
    const PhotoTransientCollectionList& collectionList() const { return m_collectionList; }
    void setCollectionList(PhotoTransientCollectionList list);
    const std::optional<PhotoCollectionFetchResult>& collectionsFetchResult() const { return m_collectionsFetchResult; }
    void setCollectionsFetchResult(std::optional<PhotoCollectionFetchResult> result);
    const std::optional<PhotoCollectionFetchResult>& filteredCollectionsFetchResult() const
    {
        return m_filteredCollectionsFetchResult;
    }
    void setFilteredCollectionsFetchResult(std::optional<PhotoCollectionFetchResult> result);
    const PhotoCollection* collectionAtIndexPath(const IndexPath& indexPath) const;

    // The photo count of an album, fetched on first use and kept.
    uint64_t cachedImageCountForCollection(const PhotoCollection& collection);
    bool hasCachedAssetFetchResult(const std::string& localIdentifier) const
    {
        return m_cachedImageCounts.count(localIdentifier) != 0;
    }
    void dropCachedAssetFetchResults(const std::set<std::string>& localIdentifiers);
    // Rebuilds the cell of one row of section 1 from its collection.
    void refreshListCellAtIndexPath(const IndexPath& indexPath, bool animated);
    void reloadContentView();
    // Row refreshes since creation, for callers that check a change touched only what it should.
    size_t cellRefreshCount() const { return m_cellRefreshCount; }

    // The default: hop to the main queue and run photoLibraryDidChangeOnMainQueue.
    void photoLibraryDidChange(const std::shared_ptr<PhotoLibraryChange>& change) override;
    // The default drops every cached count and reloads the list.
    virtual void photoLibraryDidChangeOnMainQueue(const std::shared_ptr<PhotoLibraryChange>& change);

    void viewDidLoad() override;
    long numberOfSectionsInTableView(TableView&) override { return 2; }
    long tableViewNumberOfRowsInSection(TableView&, long section) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override { return m_spec.rowHeight; }

private:
    std::vector<std::string> aggregateItems();

    PhotoAlbumListLayoutSpec m_spec;
    bool m_isRootSharedAlbumList = false;
    bool m_allowsSearch = true;
    bool m_isRootFolder = true;
    PhotoTransientCollectionList m_collectionList;
    std::optional<PhotoCollectionFetchResult> m_collectionsFetchResult;
    std::optional<PhotoCollectionFetchResult> m_filteredCollectionsFetchResult;
    std::map<std::string, uint64_t> m_cachedImageCounts;
    size_t m_cellRefreshCount = 0;
};

}
