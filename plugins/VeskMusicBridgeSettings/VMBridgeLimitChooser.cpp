/*
 * Offers the choice of how much of the synced playlist to keep, and supplies the localized texts
 * and size formatting that the other two controllers also use. The page works on its own copy of
 * the stored type and amount, which reloadData refreshes from WatchMusicSyncDefaults whenever the
 * page appears or becomes active. Cells are drawn from that copy, with the type rows in section 0
 * and the amounts for the current type in section 1. A tap changes the copy, redraws the table and
 * then stores both values together.
 */
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"

#include "platform/foundation/ResourceBundle.h"
#include "platform/foundation/UnitFormatters.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cstdio>
#include <map>

using namespace vyra;

namespace {

constexpr const char* kBundleIdentifier = "com.quelm.VeskMusicBridgeSettings";

// Built once, on the first call, and kept for the life of the process, so the returned reference
// and iterators into it stay valid.
const std::map<std::string, std::string>& defaultTexts()
{
    static const std::map<std::string, std::string> texts {
        { "SYNC_SETTINGS_USAGE_LIMIT_TITLE", "Playlist Limit" },
        { "SYNC_SETTINGS_USAGE_LIMIT_TYPE_STORAGE", "Storage" },
        { "SYNC_SETTINGS_USAGE_LIMIT_TYPE_SONGS", "Songs" },
        { "SYNC_SETTINGS_USAGE_LIMIT_TYPE_SONGS_FORMAT", "%tu Songs" },
        { "SYNC_SETTINGS_ROOT_TITLE", "Music" },
        { "SYNC_SETTINGS_PLAYLIST_SECTION_TITLE", "Music Syncing" },
        { "SYNC_SETTINGS_PLAYLIST_CELL_LABEL", "Synced Playlist" },
        { "SYNC_SETTINGS_USAGE_LIMIT_SECTION_TITLE", "Music Storage" },
        { "SYNC_SETTINGS_USAGE_LIMIT_CELL_LABEL", "Playlist Limit" },
        { "SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_NO_PLAYLIST", "None" },
        { "SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNCING", "Syncing…" },
        { "SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNC_PERCENT", "%.0f%% Synced…" },
        { "SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNC_PENDING", "Sync pending…" },
        { "SYNC_SETTINGS_USAGE_LIMIT_TYPE_N_SONGS", "%tu Songs" },
        { "SYNC_SETTINGS_FOOTER_DESCRIPTION",
            "This playlist syncs when Horvik is on its charger. Once it's synced, this playlist will be available on "
            "Horvik even when it's out of range of your Fendo." },
        { "SYNC_SETTINGS_FOOTER_DESCRIPTION_CLOUD_TRACKS_SUFFIX",
            "Songs stored in Nebbel will first be downloaded to your Fendo before syncing to Horvik." },
        { "SYNC_SETTINGS_FOOTER_SYNCING_1_SONG_UNKNOWN_SPACE_REMAINING",
            "Syncing 1 song to Horvik, which will take up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNCING_1_SONG", "Syncing 1 song to Horvik, which will take up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_SYNCING_N_SONGS_UNKNOWN_SPACE_REMAINING",
            "Syncing %tu songs to Horvik, which will take up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNCING_N_SONGS",
            "Syncing %tu songs to Horvik, which will take up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_SYNC_PENDING_1_SONG_UNKNOWN_SPACE_REMAINING",
            "Waiting to sync 1 song to Horvik, which will take up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNC_PENDING_1_SONG",
            "Waiting to sync 1 song to Horvik, which will take up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_SYNC_PENDING_N_SONGS_UNKNOWN_SPACE_REMAINING",
            "Waiting to sync %tu songs to Horvik, which will take up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNC_PENDING_N_SONGS",
            "Waiting to sync %tu songs to Horvik, which will take up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_SYNCED_1_SONG_UNKNOWN_SPACE_REMAINING", "1 song synced to Horvik, taking up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNCED_1_SONG", "1 song synced to Horvik, taking up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_SYNCED_N_SONGS_UNKNOWN_SPACE_REMAINING", "%tu songs synced to Horvik, taking up %@." },
        { "SYNC_SETTINGS_FOOTER_SYNCED_MB_N_SONGS", "%tu songs synced to Horvik, taking up %@ with %@ remaining." },
        { "SYNC_SETTINGS_FOOTER_NO_PLAYLIST",
            "No songs synced to Horvik. Pick a playlist to sync songs for local playback." },
    };
    return texts;
}

}

std::string musicBridgeString(const std::string& key)
{
    // A key without a default becomes its own fallback. The playlist chooser's text() relies on
    // getting the key back unchanged to notice that it must use its own defaults.
    auto found = defaultTexts().find(key);
    std::string fallback = found == defaultTexts().end() ? key : found->second;
    auto bundle = ResourceBundle::bundleWithIdentifier(kBundleIdentifier);
    // The bundle may be absent, in which case the default wording is used directly.
    return bundle ? bundle->localizedStringForKey(key, fallback) : fallback;
}

std::string musicBridgeSizeText(double bytes)
{
    std::string text = ByteCountFormatter::stringFromByteCount(static_cast<int64_t>(bytes));
    std::string result;
    // Each plain space becomes the two UTF-8 bytes of U+00A0. Going byte by byte cannot split a
    // character, because the byte 0x20 never occurs inside a multi-byte UTF-8 sequence.
    for (char c : text)
        result += c == ' ' ? std::string("\xc2\xa0") : std::string(1, c);
    return result;
}

VMBridgeLimitChooser::VMBridgeLimitChooser()
    : TableViewController(TableViewStyle::Grouped)
{
    setTitle(localizedPaneTitle());
}

std::string VMBridgeLimitChooser::localizedPaneTitle() const
{
    return musicBridgeString("SYNC_SETTINGS_USAGE_LIMIT_TITLE");
}

// Any type other than songs gets the storage table, so callers always receive four values to
// index.
const std::array<uint64_t, 4>& VMBridgeLimitChooser::tableForType(int64_t type) const
{
    return type == WatchMusicSyncDefaults::kLimitTypeSongs ? kSongLimits : kStorageLimits;
}

std::string VMBridgeLimitChooser::limitText(int64_t type, uint64_t value)
{
    if (type != WatchMusicSyncDefaults::kLimitTypeStorage) {
        // The number is put in by text replacement and the localized string is never passed to
        // snprintf as a format, so a translation cannot introduce conversions that have no
        // argument. For 50 the default wording gives "50 Songs"; a translation without "%tu" is
        // shown as it stands.
        std::string format = musicBridgeString("SYNC_SETTINGS_USAGE_LIMIT_TYPE_SONGS_FORMAT");
        char text[128];
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value));
        auto at = format.find("%tu");
        return at == std::string::npos ? format : format.replace(at, 3, text);
    }
    // Storage limits are kept in units of 1048576 bytes, so 500 is formatted as 524288000 bytes.
    return musicBridgeSizeText(double(value) * 1048576.0);
}

// Discards the page's copy in favour of the stored values, so a limit changed elsewhere shows up
// the next time the page is displayed.
void VMBridgeLimitChooser::reloadData()
{
    m_type = WatchMusicSyncDefaults::limitType();
    m_amount = WatchMusicSyncDefaults::limit();
    tableView()->reloadData();
}

void VMBridgeLimitChooser::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    reloadData();
}

long VMBridgeLimitChooser::tableViewNumberOfRowsInSection(TableView&, long section)
{
    // The 4 must match the length of kSongLimits and kStorageLimits, because rows of section 1
    // index those arrays directly.
    return section == 0 ? 2 : 4;
}

std::shared_ptr<TableViewCell> VMBridgeLimitChooser::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, std::to_string(indexPath.section));
    cell->setTintColor(CompanionPalette::tintColor());
    cell->textLabel()->setTextColor(CompanionPalette::textColor());
    bool checked = false;
    if (indexPath.section == 0) {
        cell->textLabel()->setText(musicBridgeString(
            indexPath.row == 0 ? "SYNC_SETTINGS_USAGE_LIMIT_TYPE_STORAGE" : "SYNC_SETTINGS_USAGE_LIMIT_TYPE_SONGS"));
        // The row number doubles as the type value: row 0 is storage and row 1 is songs.
        // Reordering these rows would need a mapping here and in the selection handler.
        checked = m_type == indexPath.row;
    } else {
        uint64_t value = tableForType(m_type)[size_t(indexPath.row)];
        cell->textLabel()->setText(limitText(m_type, value));
        // A stored amount that is not in the table leaves this section without a checkmark until
        // the user picks a row.
        checked = value == m_amount;
    }
    cell->setAccessoryType(checked ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
    return cell;
}

void VMBridgeLimitChooser::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    // The row is range-checked before it indexes the array, since std::array's operator[] does no
    // checking of its own.
    if (indexPath.section == 1 && indexPath.row >= 0 && indexPath.row < 4) {
        m_amount = tableForType(m_type)[size_t(indexPath.row)];
    } else if (indexPath.section == 0 && (indexPath.row == 0 || indexPath.row == 1) && m_type != indexPath.row) {
        const auto& from = tableForType(m_type);
        // The row has to be found in the old type's table before m_type changes. With 500 MB
        // selected the search gives row 1, which becomes 50 songs; an amount missing from the
        // table falls back to row 0, so it becomes 15 songs or 100 MB.
        auto it = std::find(from.begin(), from.end(), m_amount);
        size_t row = it == from.end() ? 0 : size_t(it - from.begin());
        m_type = indexPath.row;
        m_amount = tableForType(m_type)[row];
    }
    // Redrawing before the values are stored is fine because the cells read m_type and m_amount,
    // not the defaults. Tapping the row that is already checked still reaches the store below and
    // writes the same pair again.
    table.reloadData();
    table.deselectRowAtIndexPath(indexPath, true);
    // The limit and its type in one change: the sync service never reads one without the other.
    (void)WatchMusicSyncDefaults::setLimit(m_amount, m_type);
}
