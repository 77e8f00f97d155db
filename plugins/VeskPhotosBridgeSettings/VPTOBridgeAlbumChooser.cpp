/*
 * Fetches three smart albums and the user's albums, joins them into one list and hands that to the
 * inherited album list. The fetch results are kept beside the list, because a later library change
 * can only be described against the result it follows. Such a change moves to the main queue and
 * there either patches single slots or rebuilds everything. The slot arithmetic of the patch
 * depends on the order in which reloadData joins the albums. A tap stores the album's identifier,
 * and cells read it back to place the checkmark.
 */
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAlbumChooser.h"

#include "platform/ui/CompanionPalette.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeAmountChooser.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOBridgeInterfaceTheme.h"
#include "plugins/VeskPhotosBridgeSettings/VPTOPrefs.h"

using namespace vyra;

namespace {

// The first collection of a smart album, or none when the fetch found nothing.
std::optional<PhotoCollection> firstOf(const PhotoCollectionFetchResult& result)
{
    return result.firstObject() ? std::optional(*result.firstObject()) : std::nullopt;
}

// A missing library and a failed fetch both give an empty result that still carries its query.
// Callers therefore need no error path; the group is simply left out of the list.
PhotoCollectionFetchResult fetch(const PhotoCollectionQuery& query)
{
    auto library = PhotoAlbumStore::sharedPhotoLibrary();
    if (!library)
        return PhotoCollectionFetchResult(query, {});
    auto result = library->fetchAssetCollections(query);
    if (!result.ok()) {
        VPTO_LOG_ERROR(result.error().description());
        return PhotoCollectionFetchResult(query, {});
    }
    return std::move(result.value());
}

// The plug-in's theme is in place before the first chooser exists.
PhotoAlbumListLayoutSpec themedLayoutSpec()
{
    // This runs while the argument for the base constructor is computed. The constructor's own
    // body would be too late, as the base class has its layout by then.
    VPTOBridgeInterfaceTheme::configure();
    return PhotoAlbumListLayoutSpec::phoneAlbumList();
}

// A structural change moves slots, so only a rebuild can follow it.
bool isStructural(const std::optional<PhotoFetchResultChangeDetails>& details)
{
    // No details means that this fetch did not change. A change without incremental details gives
    // no indexes to patch by, so it counts as structural too.
    return details
        && (!details->hasIncrementalChanges || !details->removedIndexes.empty() || !details->insertedIndexes.empty()
            || details->hasMoves());
}

}

VPTOBridgeAlbumChooser::VPTOBridgeAlbumChooser()
    : PhotoAlbumListViewController(themedLayoutSpec(), false)
{
    setAllowsSearch(false);
    setIsRootFolder(false);
    setTitle(vptoString("ALBUM_SPECIFIER_TITLE"));
}

VPTOBridgeAlbumChooser::~VPTOBridgeAlbumChooser()
{
    // Passes the plain pointer, because shared_from_this no longer works once the destructor runs.
    if (auto library = PhotoAlbumStore::sharedPhotoLibrary())
        library->unregisterChangeObserver(this);
}

// Registration needs a shared pointer to the chooser, which does not exist inside the constructor.
// Whoever creates the chooser has to call this afterwards, or library changes will not reach it.
void VPTOBridgeAlbumChooser::didCreate()
{
    if (auto library = PhotoAlbumStore::sharedPhotoLibrary())
        library->registerChangeObserver(std::static_pointer_cast<VPTOBridgeAlbumChooser>(shared_from_this()));
}

void VPTOBridgeAlbumChooser::viewDidLoad()
{
    PhotoAlbumListViewController::viewDidLoad();
    reloadData();
}

// Fetches again on every appearance, so the first showing rebuilds the list after viewDidLoad has
// already done so. Both count in m_reloadCount.
void VPTOBridgeAlbumChooser::viewWillAppear(bool animated)
{
    PhotoAlbumListViewController::viewWillAppear(animated);
    reloadData();
}

// The order of the joins is fixed: favorites, user library, recently added, then the albums.
// handleLibraryChange computes slots from this order, so the two must change together. A smart
// album that is not found takes no slot: without a user library, the recently added photos sit in
// slot 1 behind the favorites.
void VPTOBridgeAlbumChooser::reloadData()
{
    ++m_reloadCount;
    m_albums = fetch(PhotoCollectionQuery::ofType(PhotoCollectionType::Album));
    m_favoritesFetch = fetch(PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumFavorites));
    m_favorites = firstOf(m_favoritesFetch);
    m_recentsFetch = fetch(PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumRecentlyAdded));
    m_recents = firstOf(m_recentsFetch);
    m_userLibraryFetch = fetch(PhotoCollectionQuery::smartAlbum(PhotoCollectionSubtype::SmartAlbumUserLibrary));
    m_userLibrary = firstOf(m_userLibraryFetch);

    m_allAlbums.clear();
    // Room for the albums and at most three smart albums.
    m_allAlbums.reserve(m_albums.count() + 3);
    if (m_favorites) {
        VPTO_LOG_DEBUG("Added favorites: " + m_favorites->localizedTitle);
        m_allAlbums.push_back(*m_favorites);
    } else {
        VPTO_LOG_DEBUG("Could not find favorites");
    }
    if (m_userLibrary)
        m_allAlbums.push_back(*m_userLibrary);
    if (m_recents)
        m_allAlbums.push_back(*m_recents);
    m_allAlbums.insert(m_allAlbums.end(), m_albums.objects().begin(), m_albums.objects().end());
    giveListTheAlbums();
    reloadContentView();
}

// The inherited list works on fetch results, so the joined vector is wrapped in a transient one.
// Call this after each edit of m_allAlbums, and before rows are redrawn. Clearing the filtered
// result keeps an older list from staying in use.
void VPTOBridgeAlbumChooser::giveListTheAlbums()
{
    auto collections = PhotoCollectionFetchResult::transient(m_allAlbums);
    setCollectionList({ kListTitle, collections });
    setCollectionsFetchResult(collections);
    setFilteredCollectionsFetchResult(std::nullopt);
}

void VPTOBridgeAlbumChooser::photoLibraryDidChange(const std::shared_ptr<PhotoLibraryChange>& change)
{
    auto self = std::static_pointer_cast<VPTOBridgeAlbumChooser>(shared_from_this());
    // The task holds a shared pointer, so the chooser lives until the change is handled, even if
    // its page has closed by then.
    TaskQueues::main()->async([self, change] { self->handleLibraryChange(change); });
}

void VPTOBridgeAlbumChooser::handleLibraryChange(const std::shared_ptr<PhotoLibraryChange>& change)
{
    // Without a view there are no rows to refresh, and viewDidLoad fetches everything anew.
    if (!isViewLoaded())
        return;
    // All four are compared with the stored results before any of those is replaced.
    auto albumDetails = change->changeDetailsForFetchResult(m_albums);
    auto recentsDetails = change->changeDetailsForFetchResult(m_recentsFetch);
    auto favoritesDetails = change->changeDetailsForFetchResult(m_favoritesFetch);
    auto libraryDetails = change->changeDetailsForFetchResult(m_userLibraryFetch);
    // A smart album that appears or vanishes is an insertion or removal in its own fetch, so it
    // ends here too. The code below can rely on every slot staying where it is.
    if (isStructural(albumDetails) || isStructural(recentsDetails) || isStructural(favoritesDetails)
        || isStructural(libraryDetails)) {
        reloadData();
        return;
    }
    std::set<std::string> changedIdentifiers;
    std::vector<long> refreshes;
    // A smart album's slot: after the smart albums before it that the list holds.
    auto replaceSmart
        = [&](const std::optional<PhotoFetchResultChangeDetails>& details, PhotoCollectionFetchResult& fetchResult,
              std::optional<PhotoCollection>& collection, size_t slot) {
              if (!details)
                  return;
              // Kept even if no row changes, because the next change is described against this
              // result.
              fetchResult = details->fetchResultAfterChanges;
              collection = firstOf(fetchResult);
              // A smart album that is absent has no slot of its own; writing there would overwrite
              // the album that follows.
              if (!collection || slot >= m_allAlbums.size())
                  return;
              m_allAlbums[slot] = *collection;
              changedIdentifiers.insert(collection->localIdentifier);
              refreshes.push_back(long(slot));
          };
    replaceSmart(favoritesDetails, m_favoritesFetch, m_favorites, 0);
    // The slot is the number of smart albums present before this one: 1 with favorites, 0 without.
    replaceSmart(libraryDetails, m_userLibraryFetch, m_userLibrary, m_favorites ? 1 : 0);
    replaceSmart(
        recentsDetails, m_recentsFetch, m_recents, size_t(m_favorites.has_value()) + m_userLibrary.has_value());
    if (albumDetails) {
        m_albums = std::move(albumDetails->fetchResultAfterChanges);
        // Album indexes start after the smart albums. With all three present, changed album 2 is
        // row 5.
        size_t first = size_t(m_favorites.has_value()) + m_userLibrary.has_value() + m_recents.has_value();
        for (size_t index : albumDetails->changedIndexes) {
            if (first + index >= m_allAlbums.size() || index >= m_albums.count())
                continue;
            m_allAlbums[first + index] = m_albums.objectAtIndex(index);
            changedIdentifiers.insert(m_albums.objectAtIndex(index).localIdentifier);
            refreshes.push_back(long(first + index));
        }
    }
    // Cached assets of the edited collections go first, then the list gets the new collections.
    // Only then are the rows refreshed, so that they draw from current data.
    dropCachedAssetFetchResults(changedIdentifiers);
    giveListTheAlbums();
    for (long row : refreshes)
        refreshListCellAtIndexPath({ kAlbumsSection, row }, false);
}

std::shared_ptr<TableViewCell> VPTOBridgeAlbumChooser::tableViewCellForRowAtIndexPath(
    TableView& table, const IndexPath& indexPath)
{
    auto cell = PhotoAlbumListViewController::tableViewCellForRowAtIndexPath(table, indexPath);
    if (indexPath.section == kAlbumsSection) {
        const auto* collection = collectionAtIndexPath(indexPath);
        // Read for each cell, so a cell that scrolls into view later shows the present choice.
        // With nothing stored, no row is checked.
        auto synced = VPTOPrefsIdentifierForSyncedAlbum();
        cell->setAccessoryType(collection && synced && collection->localIdentifier == *synced
                ? TableViewCellAccessoryType::Checkmark
                : TableViewCellAccessoryType::None);
    }
    cell->setSelectionStyle(TableViewCellSelectionStyle::Default);
    cell->setTintColor(CompanionPalette::tintColor());
    auto highlight = std::make_shared<View>();
    highlight->setBackgroundColor(CompanionPalette::cellHighlightColor());
    cell->setSelectedBackgroundView(highlight);
    return cell;
}

void VPTOBridgeAlbumChooser::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    const auto* collection = collectionAtIndexPath(indexPath);
    if (!collection)
        return;
    // Only visible cells need clearing; the others get their mark from the stored identifier when
    // they are built.
    for (const auto& visible : table.visibleCells())
        visible->setAccessoryType(TableViewCellAccessoryType::None);
    if (auto cell = table.cellForRowAtIndexPath(indexPath))
        cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    // The identifier is stored instead of the row, since rows shift when albums are added or
    // moved.
    VPTOPrefsWrite(VPTOPrefsSyncedAlbumKey, Value(collection->localIdentifier));
    table.deselectRowAtIndexPath(indexPath, true);
}
