/*
 * Lets the user pick which playlist is synced, or none, and shows the sync status beside the
 * chosen one. The playlists are read from the music library into m_playlists, while the checkmark
 * and status are worked out afresh from WatchMusicSyncDefaults and the sync manager each time a
 * cell is built. Selecting a row writes to the defaults and reloads the table. State
 * notifications, observed once didCreate has run, are passed to the main queue and end in another
 * reload. A separate cell class widens the status label at the expense of the playlist name.
 */
#include "plugins/VeskMusicBridgeSettings/VMBridgePlaylistChooser.h"

#include "platform/media/WatchMusicSync.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"

#include <cmath>
#include <cstdio>
#include <map>

using namespace vyra;

namespace {

// Returns a reference, so both the table and the empty string for unknown keys are static and
// outlive the call.
const std::string& defaultText(const std::string& key)
{
    static const std::map<std::string, std::string> texts {
        { "SYNC_SETTINGS_PLAYLIST_PICKER_TITLE", "Synced Playlist" },
        { "SYNC_SETTINGS_PLAYLIST_PICKER_NONE", "None" },
        { "SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNC_PENDING", "Sync Pending…" },
        { "SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_INDETERMINATE_SYNCING", "Syncing…" },
        { "SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNCING", "%.0f%% Synced…" },
        { "SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNCED", "Synced" },
    };
    static const std::string none;
    auto it = texts.find(key);
    return it == texts.end() ? none : it->second;
}

// Looks in the shared music texts first. Those have no defaults for this page's keys, so an
// untranslated key comes back unchanged and is replaced by the wording above; a key unknown to
// both is shown as it is.
std::string text(const std::string& key)
{
    std::string found = musicBridgeString(key);
    return found == key && !defaultText(key).empty() ? defaultText(key) : found;
}

// Snaps a coordinate to whole device pixels so label edges stay sharp. At scale 2, 10.3 becomes
// 20.6, rounds to 21 and gives 10.5.
double roundToPixels(double value)
{
    double scale = Screen::mainScreen().scale();
    return std::round(value * scale) / scale;
}

}

VMBridgePlaylistChooser::VMBridgePlaylistChooser()
    : TableViewController(TableViewStyle::Grouped)
{
    setTitle(text("SYNC_SETTINGS_PLAYLIST_PICKER_TITLE"));
    (void)WatchMusicSyncManager::shared();
}

VMBridgePlaylistChooser::~VMBridgePlaylistChooser()
{
    // The token is null when didCreate never ran.
    if (m_syncStateToken)
        m_syncStateToken->remove();
}

// Must be called once a shared_ptr owns the controller, because shared_from_this does not work
// inside the constructor. The observer holds a weak pointer, so the subscription does not keep the
// page alive.
void VMBridgePlaylistChooser::didCreate()
{
    std::weak_ptr<VMBridgePlaylistChooser> weakSelf
        = std::static_pointer_cast<VMBridgePlaylistChooser>(shared_from_this());
    // The sync service posts on its own queue; the table changes on the main queue only.
    m_syncStateToken = EventCenter::defaultCenter().observe(
        WatchMusicSyncManager::kStateChangedNotification, [weakSelf](const Notification&) {
            TaskQueues::onMain([weakSelf] {
                // The pointer is locked on the main queue, not when the notification arrives, so a
                // page destroyed in between is simply skipped.
                if (auto self = weakSelf.lock())
                    self->syncManagerSyncStateDidChange();
            });
        });
}

void VMBridgePlaylistChooser::reloadData()
{
    // Cleared first, so a missing library, one without music or a failed query leaves just the
    // "None" row instead of an outdated list.
    m_playlists.clear();
    auto library = MusicLibrary::defaultLibrary();
    if (library && library->hasMusic()) {
        auto found = library->playlists({ true, true, true });
        if (found.ok())
            m_playlists = found.value();
    }
    tableView()->reloadData();
}

void VMBridgePlaylistChooser::viewWillAppear(bool animated)
{
    TableViewController::viewWillAppear(animated);
    reloadData();
    // Paired with the end call in viewDidDisappear; keep the two balanced.
    if (auto library = MusicLibrary::defaultLibrary())
        library->beginGeneratingChangeNotifications();
}

void VMBridgePlaylistChooser::viewDidDisappear(bool animated)
{
    TableViewController::viewDidDisappear(animated);
    if (auto library = MusicLibrary::defaultLibrary())
        library->endGeneratingChangeNotifications();
}

long VMBridgePlaylistChooser::tableViewNumberOfRowsInSection(TableView&, long section)
{
    return section == 0 ? long(m_playlists.size()) : 1;
}

std::string VMBridgePlaylistChooser::syncStatusText() const
{
    // Checked before the manager's state, which may still describe the run for the previously
    // chosen playlist and would show its progress or "Synced" against the new one.
    if (m_waitingForActiveSyncSessionIdentifierChange)
        return text("SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNC_PENDING");
    auto state = WatchMusicSyncManager::shared()->state();
    if (state.syncing) {
        // NaN stands for progress that is not known yet, so no percentage can be shown.
        if (std::isnan(state.estimatedProgress))
            return text("SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_INDETERMINATE_SYNCING");
        char number[32];
        std::snprintf(number, sizeof number, "%.0f", state.estimatedProgress * 100);
        std::string format = text("SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNCING");
        // Replaces the number and the escaped percent sign in one go: a progress of 0.42 turns
        // "%.0f%% Synced…" into "42% Synced…". A translation without this exact sequence is
        // returned unaltered.
        if (auto at = format.find("%.0f%%"); at != std::string::npos)
            format.replace(at, 6, std::string(number) + "%");
        return format;
    }
    if (state.pending)
        return text("SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNC_PENDING");
    return text("SYNC_SETTINGS_PLAYLIST_SYNC_STATUS_SYNCED");
}

std::shared_ptr<TableViewCell> VMBridgePlaylistChooser::tableViewCellForRowAtIndexPath(
    TableView&, const IndexPath& indexPath)
{
    auto cell = std::make_shared<VMBridgePlaylistCell>();
    bool enabled = WatchMusicSyncDefaults::syncEnabled();
    bool checked = false;
    if (indexPath.section == 1) {
        cell->textLabel()->setText(text("SYNC_SETTINGS_PLAYLIST_PICKER_NONE"));
        // "None" follows the enabled flag alone, so it is checked while syncing is off even if a
        // playlist is still stored.
        checked = !enabled;
    } else if (size_t(indexPath.row) < m_playlists.size()) {
        const auto& playlist = m_playlists[size_t(indexPath.row)];
        cell->textLabel()->setText(playlist.name);
        auto synced = WatchMusicSyncDefaults::syncedPlaylist();
        // Playlists are matched by persistentID, so a renamed list keeps its checkmark and two
        // lists with the same name are told apart.
        checked = enabled && synced && synced->persistentID == playlist.persistentID;
        if (checked)
            cell->detailTextLabel()->setText(syncStatusText());
    }
    cell->setAccessoryType(checked ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
    return cell;
}

void VMBridgePlaylistChooser::tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& indexPath)
{
    if (indexPath.section == 1) {
        (void)WatchMusicSyncDefaults::setSyncEnabled(false);
    } else if (size_t(indexPath.row) < m_playlists.size()) {
        const auto& playlist = m_playlists[size_t(indexPath.row)];
        auto synced = WatchMusicSyncDefaults::syncedPlaylist();
        // The stored choice is compared before it is overwritten below. Picking the same playlist
        // again does not start a wait, since no new run need follow; with nothing stored the
        // comparison is against 0.
        if (playlist.persistentID != (synced ? synced->persistentID : 0))
            m_waitingForActiveSyncSessionIdentifierChange = true;
        (void)WatchMusicSyncDefaults::setSyncedPlaylist({ playlist.persistentID, playlist.name }, true);
    }
    // The reload comes after the defaults are written because the cells read the checkmark state
    // straight from them.
    table.reloadData();
    table.deselectRowAtIndexPath(indexPath, true);
}

// Remembers the run identifier on every notification, waiting or not, so a later change is
// measured against the last run seen. A different identifier ends the wait, and the reload then
// shows the manager's real status.
void VMBridgePlaylistChooser::syncManagerSyncStateDidChange()
{
    std::string previous = m_lastActiveSyncSessionIdentifier;
    m_lastActiveSyncSessionIdentifier = WatchMusicSyncManager::shared()->state().activeSyncRunIdentifier;
    if (previous != m_lastActiveSyncSessionIdentifier && m_waitingForActiveSyncSessionIdentifierChange)
        m_waitingForActiveSyncSessionIdentifierChange = false;
    reloadData();
}

VMBridgePlaylistCell::VMBridgePlaylistCell()
    : TableViewCell(TableViewCellStyle::Value1, "PC")
{
    setTintColor(CompanionPalette::tintColor());
    textLabel()->setTextColor(CompanionPalette::textColor());
}

// The base class lays out the labels first; this then shifts the status label's left edge by the
// width its text lacks. Rows without a status text, or whose text fits, keep the base layout.
void VMBridgePlaylistCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    auto detail = detailTextLabelIfCreated();
    if (!detail || detail->text().empty())
        return;
    Rect detailFrame = detail->frame();
    double overflow = detail->sizeThatFits(Size { 0, 0 }).width - detailFrame.width();
    if (overflow <= 0)
        return;
    // Limits the shift to the minimum x. With x = 110, width 60 and text 100 wide, the overflow of
    // 40 would reach x = 70, so it is cut to 30, giving x = 80 and width 90.
    if (detailFrame.x() - overflow < kMinimumDetailX)
        overflow = detailFrame.x() - kMinimumDetailX;
    detail->setFrame(Rect(roundToPixels(detailFrame.x() - overflow), detailFrame.y(),
        roundToPixels(detailFrame.width() + overflow), detailFrame.height()));
    // The name gives up the same width the status gained, so the two do not overlap; the lower
    // bound of 0 prevents a negative width.
    Rect title = textLabel()->frame();
    textLabel()->setFrame(
        Rect(title.x(), title.y(), roundToPixels(std::max(0.0, title.width() - overflow)), title.height()));
}
