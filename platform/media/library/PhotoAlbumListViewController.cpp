/*
 * Fills a two-section table: fixed items in section 0, and one row in section 1 for each
 * collection in m_collectionList. Every cell is built anew for its row, and its photo count comes
 * from m_cachedImageCounts, which asks the shared PhotoAlbumStore on first use. A library change
 * hops to the main queue, clears the counts and reloads the table. The collection list itself is
 * not fetched again here, so it stays as last set until setCollectionList replaces it.
 */
#include "platform/media/library/PhotoAlbumListViewController.h"

#include "platform/media/library/PhotoInterfaceTheme.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

namespace vyra {

PhotoAlbumListCell::PhotoAlbumListCell(const PhotoAlbumListLayoutSpec& spec)
    : TableViewCell(TableViewCellStyle::Subtitle, "PhotoAlbumListCell")
    , m_spec(spec)
    , m_decoration(std::make_shared<View>())
{
    contentView()->addSubview(m_decoration);
}

// The base class lays out the labels first, and this then moves them right to make room for the
// key photo. With the default sizes the text starts at 15 + 70 + 15 = 100.
void PhotoAlbumListCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Centres the photo: an 88-point row and a 70-point photo leave 9 above and below. A row lower
    // than the photo would give a negative inset, which the next line holds at 0.
    double inset = (bounds().size.height - m_spec.keyPhotoSize) / 2;
    m_decoration->setFrame({ { 15, std::max(0.0, inset) }, { m_spec.keyPhotoSize, m_spec.keyPhotoSize } });
    double textX = 15 + m_spec.keyPhotoSize + 15;
    for (auto label : { textLabelIfCreated(), detailTextLabelIfCreated() }) {
        if (!label)
            continue;
        auto frame = label->frame();
        // The right edge stays where the base layout put it, and only the left edge moves. A label
        // from 15 to 305 becomes one from 100 to 305, 205 wide; in a very narrow row the width
        // stops at 0.
        double right = frame.origin.x + frame.size.width;
        frame.origin.x = textX;
        frame.size.width = std::max(0.0, right - textX);
        label->setFrame(frame);
    }
}

PhotoAlbumListViewController::PhotoAlbumListViewController(PhotoAlbumListLayoutSpec spec, bool isRootSharedAlbumList)
    : TableViewController(TableViewStyle::Plain)
    , m_spec(spec)
    , m_isRootSharedAlbumList(isRootSharedAlbumList)
{
}

void PhotoAlbumListViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    auto theme = PhotoInterfaceTheme::currentTheme();
    tableView()->setBackgroundColor(theme->albumListBackgroundColor());
    tableView()->setSeparatorColor(theme->albumListSeparatorColor());
}

// Only stores the list; the table shows it after a reload, for instance through reloadContentView.
// Counts already cached are kept, since they are keyed by identifier and not by row.
void PhotoAlbumListViewController::setCollectionList(PhotoTransientCollectionList list)
{
    m_collectionList = std::move(list);
}

void PhotoAlbumListViewController::setCollectionsFetchResult(std::optional<PhotoCollectionFetchResult> result)
{
    m_collectionsFetchResult = std::move(result);
}

void PhotoAlbumListViewController::setFilteredCollectionsFetchResult(std::optional<PhotoCollectionFetchResult> result)
{
    m_filteredCollectionsFetchResult = std::move(result);
}

// Gives null for section 0 and for rows outside the list. Don't keep the pointer across
// setCollectionList, which replaces the list it was taken from.
const PhotoCollection* PhotoAlbumListViewController::collectionAtIndexPath(const IndexPath& indexPath) const
{
    if (indexPath.section != kAlbumsSection || indexPath.row < 0
        || size_t(indexPath.row) >= m_collectionList.collections.count())
        return nullptr;
    return &m_collectionList.collections.objectAtIndex(size_t(indexPath.row));
}

uint64_t PhotoAlbumListViewController::cachedImageCountForCollection(const PhotoCollection& collection)
{
    auto found = m_cachedImageCounts.find(collection.localIdentifier);
    if (found != m_cachedImageCounts.end())
        return found->second;
    uint64_t count = 0;
    if (auto library = PhotoAlbumStore::sharedPhotoLibrary())
        count = library->countOfAssetsInCollection(collection, PhotoAssetMediaType::Image).valueOr(0);
    // A failed count or a missing library is kept as 0 too, until the identifier is dropped or a
    // library change clears the map.
    m_cachedImageCounts.emplace(collection.localIdentifier, count);
    return count;
}

void PhotoAlbumListViewController::dropCachedAssetFetchResults(const std::set<std::string>& localIdentifiers)
{
    for (const auto& identifier : localIdentifiers)
        m_cachedImageCounts.erase(identifier);
}

void PhotoAlbumListViewController::refreshListCellAtIndexPath(const IndexPath& indexPath, bool animated)
{
    // Counted before the checks, so calls that reload nothing, or the whole table, count as well.
    ++m_cellRefreshCount;
    if (!isViewLoaded() || indexPath.section != kAlbumsSection)
        return;
    // A row the table does not have cannot be reloaded alone, so the whole table is.
    if (indexPath.row < 0 || indexPath.row >= tableView()->numberOfRowsInSection(kAlbumsSection)) {
        tableView()->reloadData();
        return;
    }
    tableView()->reloadRowsAtIndexPaths(
        { indexPath }, animated ? TableViewRowAnimation::Automatic : TableViewRowAnimation::None);
}

void PhotoAlbumListViewController::reloadContentView()
{
    if (isViewLoaded())
        tableView()->reloadData();
}

void PhotoAlbumListViewController::photoLibraryDidChange(const std::shared_ptr<PhotoLibraryChange>& change)
{
    // The queued task holds the controller weakly, so a pending change neither keeps it alive nor
    // runs once it is gone. shared_from_this needs the controller to be owned by a shared_ptr.
    std::weak_ptr<PhotoAlbumListViewController> weakSelf
        = std::static_pointer_cast<PhotoAlbumListViewController>(shared_from_this());
    TaskQueues::main()->async([weakSelf, change] {
        if (auto self = weakSelf.lock())
            self->photoLibraryDidChangeOnMainQueue(change);
    });
}

void PhotoAlbumListViewController::photoLibraryDidChangeOnMainQueue(const std::shared_ptr<PhotoLibraryChange>&)
{
    // The change is not examined, so every count may be stale. Clear before reloading, because the
    // new cells read the counts.
    m_cachedImageCounts.clear();
    reloadContentView();
}

// The order here is the row order of section 0: with the default answers, row 0 is All Photos, 1
// All Albums and 2 New Album…. The row count and the cell text both call this, so a changed answer
// needs a reload to keep them in step.
std::vector<std::string> PhotoAlbumListViewController::aggregateItems()
{
    std::vector<std::string> items;
    if (shouldShowAllPhotosItem())
        items.push_back("All Photos");
    if (shouldShowAggregateItem())
        items.push_back("All Albums");
    if (showAddNewAlbumPlaceholder())
        items.push_back("New Album…");
    return items;
}

long PhotoAlbumListViewController::tableViewNumberOfRowsInSection(TableView&, long section)
{
    if (section == kAggregateSection)
        return long(aggregateItems().size());
    return section == kAlbumsSection ? long(m_collectionList.collections.count()) : 0;
}

std::shared_ptr<TableViewCell> PhotoAlbumListViewController::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto cell = std::make_shared<PhotoAlbumListCell>(m_spec);
    auto theme = PhotoInterfaceTheme::currentTheme();
    cell->setBackgroundColor(theme->albumListBackgroundColor());
    theme->configureAlbumListTitleLabelAsOpaque(*cell->textLabel(), false);
    theme->configureAlbumListSubtitleLabelAsOpaque(*cell->detailTextLabel(), false);
    theme->configureAlbumListStackViewPhonePhotoDecoration(*cell->keyPhotoDecoration());
    if (indexPath.section == kAggregateSection) {
        auto items = aggregateItems();
        if (indexPath.row >= 0 && size_t(indexPath.row) < items.size())
            cell->textLabel()->setText(items[size_t(indexPath.row)]);
        return cell;
    }
    if (const auto* collection = collectionAtIndexPath(indexPath)) {
        cell->textLabel()->setText(collection->localizedTitle);
        cell->detailTextLabel()->setText(std::to_string(cachedImageCountForCollection(*collection)));
    }
    // A row with no collection still gets a themed cell with no text, never null.
    return cell;
}

}
