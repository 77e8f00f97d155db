/*
 * Builds the music page, whose two link rows open the playlist and limit choosers and whose
 * footers describe the sync and the space it takes. Row values are computed on demand through
 * methods registered by name, while footers are pushed into the group specifiers held as members.
 * Appearing on screen, a sync state notification and a storage answer from the watch all lead to
 * updateSpecifiersForCurrentSyncState, which rewrites the footers, requests the free storage if
 * the cached figure is too old, and reloads the table. didCreate has to run after construction for
 * notifications to arrive.
 */
#include "plugins/VeskMusicBridgeSettings/VMBridgeSettingsController.h"

#include "platform/foundation/Clock.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/store/MusicLibrary.h"
#include "platform/watch/WatchSystemSettings.h"
#include "plugins/VeskMusicBridgeSettings/VMBridgeLimitChooser.h"

#include <cmath>
#include <cstdio>

using namespace vyra;

namespace {

// Fills in the first "%tu" by text replacement; a text without one, such as the singular footers,
// comes back unchanged.
std::string withCount(std::string format, uint64_t count)
{
    auto at = format.find("%tu");
    if (at != std::string::npos)
        format.replace(at, 3, std::to_string(count));
    return format;
}

// Does by hand the two printf steps the localized text expects: 42.4 first gives "42%% Synced…",
// then the escaped sign is reduced to give "42% Synced…".
std::string withPercent(std::string format, double percent)
{
    char number[32];
    std::snprintf(number, sizeof number, "%.0f", percent);
    auto at = format.find("%.0f");
    if (at != std::string::npos)
        format.replace(at, 4, number);
    at = format.find("%%");
    if (at != std::string::npos)
        format.replace(at, 2, "%");
    return format;
}

}

// Maps the names used in specifiers() to the methods that supply the row values. The strings must
// match in both places, or the row cannot find its method. The base class's table is linked as the
// parent.
const MethodTable& VMBridgeSettingsController::classMethodTable()
{
    using C = VMBridgeSettingsController;
    static const MethodTable table = [] {
        MethodTable t("VMBridgeSettingsController", &CompanionPaneController::classMethodTable());
        t.add("_valueLabelTextForPlaylistSpecifier:", &C::valueLabelTextForPlaylistSpecifier);
        t.add("_valueLabelTextForLimitSpecifier:", &C::valueLabelTextForLimitSpecifier);
        return t;
    }();
    return table;
}

VMBridgeSettingsController::VMBridgeSettingsController()
{
    // A virtual call in a constructor resolves to this class's own version, so an override in a
    // subclass would not affect this title.
    setTitle(localizedPaneTitle());
    (void)WatchMusicSyncManager::shared();
}

VMBridgeSettingsController::~VMBridgeSettingsController()
{
    // Null if didCreate was never called.
    if (m_syncStateToken)
        m_syncStateToken->remove();
}

// Needs a shared_ptr owner already in place because of shared_from_this, so it cannot be folded
// into the constructor. The weak capture lets the page be destroyed while still subscribed.
void VMBridgeSettingsController::didCreate()
{
    std::weak_ptr<VMBridgeSettingsController> weakSelf
        = std::static_pointer_cast<VMBridgeSettingsController>(shared_from_this());
    // The sync service posts on its own queue; the footers and the table change on the main queue only.
    m_syncStateToken = EventCenter::defaultCenter().observe(
        WatchMusicSyncManager::kStateChangedNotification, [weakSelf](const Notification&) {
            TaskQueues::onMain([weakSelf] {
                // Locked only once the main queue runs the task, so an update that outlives the
                // page does nothing.
                if (auto self = weakSelf.lock())
                    self->updateSpecifiersForCurrentSyncState();
            });
        });
}

std::string VMBridgeSettingsController::localizedPaneTitle() const
{
    return musicBridgeString("SYNC_SETTINGS_ROOT_TITLE");
}

SpecifierList VMBridgeSettingsController::specifiers()
{
    // Returning the cached list keeps the member pointers on the same specifiers the table shows;
    // rebuilding on each call would replace them.
    if (hasCachedSpecifiers())
        return cachedSpecifiers();
    auto self = std::static_pointer_cast<VMBridgeSettingsController>(shared_from_this());
    m_appGroupSpecifier = Specifier::groupSpecifier(musicBridgeString("SYNC_SETTINGS_PLAYLIST_SECTION_TITLE"));
    // Must follow the creation of the group, since the footer update returns early while the
    // specifier is null. The same holds for the limit group below.
    updatePlaylistSectionFooterForCurrentSyncState();
    m_playlistSpecifier = Specifier::create(musicBridgeString("SYNC_SETTINGS_PLAYLIST_CELL_LABEL"), self, {},
        "_valueLabelTextForPlaylistSpecifier:", "VMBridgePlaylistChooser", CellType::Link);
    m_playlistSpecifier->setIdentifier("SYNCED_PLAYLIST");
    m_limitGroupSpecifier = Specifier::groupSpecifier(musicBridgeString("SYNC_SETTINGS_USAGE_LIMIT_SECTION_TITLE"));
    updateLimitsSectionFooterForCurrentSyncState();
    m_limitSpecifier = Specifier::create(musicBridgeString("SYNC_SETTINGS_USAGE_LIMIT_CELL_LABEL"), self, {},
        "_valueLabelTextForLimitSpecifier:", "VMBridgeLimitChooser", CellType::Link);
    m_limitSpecifier->setIdentifier("PLAYLIST_LIMIT");
    SpecifierList rows { m_appGroupSpecifier, m_playlistSpecifier, m_limitGroupSpecifier, m_limitSpecifier };
    // When there is a glance row it goes in front of the first group, at the very top of the page.
    if (auto glance = glanceSpecifierForIdentifier(kMusicGlanceIdentifier))
        rows.insert(rows.begin(), glance);
    setCachedSpecifiers(rows);
    return rows;
}

void VMBridgeSettingsController::viewWillAppear(bool animated)
{
    CompanionPaneController::viewWillAppear(animated);
    if (auto library = MusicLibrary::defaultLibrary())
        library->beginGeneratingChangeNotifications();
    // Catches up with whatever changed while the page was hidden, including a choice just made in
    // one of the choosers.
    updateSpecifiersForCurrentSyncState();
}

void VMBridgeSettingsController::viewWillDisappear(bool animated)
{
    CompanionPaneController::viewWillDisappear(animated);
    // Balances the begin call in viewWillAppear.
    if (auto library = MusicLibrary::defaultLibrary())
        library->endGeneratingChangeNotifications();
}

Value VMBridgeSettingsController::valueLabelTextForPlaylistSpecifier(Specifier&)
{
    auto playlist = WatchMusicSyncDefaults::syncedPlaylist();
    auto library = MusicLibrary::defaultLibrary();
    // Shows "None" without touching the stored choice, so the name returns once the library has
    // music again.
    if (!playlist || !library || !library->hasMusic())
        return Value(musicBridgeString("SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_NO_PLAYLIST"));
    auto state = WatchMusicSyncManager::shared()->state();
    std::string text;
    if (state.syncing) {
        // NaN means the progress is unknown and gets the wording without a number; otherwise the
        // fraction is scaled, so 0.42 is shown as 42.
        text = std::isnan(state.estimatedProgress)
            ? musicBridgeString("SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNCING")
            : withPercent(musicBridgeString("SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNC_PERCENT"),
                state.estimatedProgress * 100);
    } else if (state.pending) {
        text = musicBridgeString("SYNC_SETTINGS_PLAYLIST_CELL_VALUE_TEXT_SYNC_PENDING");
    }
    // Text is still empty when no sync is running or pending, and the row then shows the
    // playlist's name.
    return Value(text.empty() ? playlist->name : text);
}

Value VMBridgeSettingsController::valueLabelTextForLimitSpecifier(Specifier&)
{
    int64_t type = WatchMusicSyncDefaults::limitType();
    uint64_t limit = WatchMusicSyncDefaults::limit();
    // A song limit is a plain count, while any other type is taken as units of 1048576 bytes, as
    // in the limit chooser.
    if (type == WatchMusicSyncDefaults::kLimitTypeSongs)
        return Value(withCount(musicBridgeString("SYNC_SETTINGS_USAGE_LIMIT_TYPE_N_SONGS"), limit));
    return Value(musicBridgeSizeText(double(limit) * 1048576.0));
}

// Uses the storage figure at hand for the footers and reloads at once instead of waiting for the
// watch. When an answer arrives, the fetch callback runs this again with the new figure.
void VMBridgeSettingsController::updateSpecifiersForCurrentSyncState()
{
    updatePlaylistSectionFooterForCurrentSyncState();
    updateLimitsSectionFooterForCurrentSyncState();
    fetchAvailableDeviceBytesIgnoringCache(false);
    reloadTableIfLoaded();
}

// True before the first answer and once the last one is more than 480 seconds old. It decides both
// whether to ask again and whether the footer may mention remaining space.
bool VMBridgeSettingsController::isAvailableDeviceBytesOutOfDate() const
{
    return !m_deviceBytesRemainingRetrievedDate
        || Clock::now() - *m_deviceBytesRemainingRetrievedDate > kAvailableDeviceBytesCacheSeconds;
}

void VMBridgeSettingsController::fetchAvailableDeviceBytesIgnoringCache(bool ignoreCache)
{
    if (!ignoreCache && !isAvailableDeviceBytesOutOfDate())
        return;
    // Created on the first request and kept in a member for later ones.
    if (!m_watchSettings)
        m_watchSettings = WatchSystemSettings::create(TaskQueues::main());
    std::weak_ptr<VMBridgeSettingsController> weakSelf
        = std::static_pointer_cast<VMBridgeSettingsController>(shared_from_this());
    m_watchSettings->requestUsage([weakSelf](std::optional<Dictionary> usage, std::optional<Error>) {
        auto self = weakSelf.lock();
        // A failed request leaves the previous figure and its date alone, so the next update asks
        // again if they are out of date.
        if (!self || !usage)
            return;
        // An answer without the storage key counts as 0 bytes free.
        self->m_deviceBytesRemaining
            = WatchSystemSettings::real(*usage, WatchSystemSettings::kAvailableStorageKey).value_or(0);
        // The date must be set before the update below, which calls the fetch again; with a fresh
        // date that call returns at once, otherwise each answer would trigger another request.
        self->m_deviceBytesRemainingRetrievedDate = Clock::now();
        self->updateSpecifiersForCurrentSyncState();
    });
}

void VMBridgeSettingsController::updatePlaylistSectionFooterForCurrentSyncState()
{
    // State changes can arrive before specifiers() has built the groups; the footer is then set
    // when they are created.
    if (!m_appGroupSpecifier)
        return;
    std::string footer = musicBridgeString("SYNC_SETTINGS_FOOTER_DESCRIPTION");
    auto state = WatchMusicSyncManager::shared()->state();
    // The note about downloading first is added only while songs still have to be downloaded and a
    // sync is pending or running.
    if (state.hasPlaylistItemsPendingDownload && (state.pending || state.syncing))
        footer += "\n\n" + musicBridgeString("SYNC_SETTINGS_FOOTER_DESCRIPTION_CLOUD_TRACKS_SUFFIX");
    m_appGroupSpecifier->setFooterText(footer);
}

void VMBridgeSettingsController::updateLimitsSectionFooterForCurrentSyncState()
{
    if (!m_limitGroupSpecifier)
        return;
    if (!WatchMusicSyncDefaults::syncedPlaylist()) {
        m_limitGroupSpecifier->setFooterText(musicBridgeString("SYNC_SETTINGS_FOOTER_NO_PLAYLIST"));
        return;
    }
    auto state = WatchMusicSyncManager::shared()->state();
    bool unknown = isAvailableDeviceBytesOutOfDate();
    // Syncing takes precedence when the state is both syncing and pending.
    const char* stateName = state.syncing ? "SYNCING" : state.pending ? "SYNC_PENDING" : "SYNCED";
    bool one = state.playlistItemCount == 1;
    // Assembles the text key from state, singular or plural, and whether free space is known.
    // Three songs waiting with no storage figure give
    // "SYNC_SETTINGS_FOOTER_SYNC_PENDING_N_SONGS_UNKNOWN_SPACE_REMAINING"; a count of 0 uses the
    // plural form. The synced plural with known space does not follow the pattern and is set
    // separately below.
    std::string key = std::string("SYNC_SETTINGS_FOOTER_") + stateName + (one ? "_1_SONG" : "_N_SONGS");
    if (unknown)
        key += "_UNKNOWN_SPACE_REMAINING";
    else if (!state.syncing && !state.pending && !one)
        key = "SYNC_SETTINGS_FOOTER_SYNCED_MB_N_SONGS";
    std::string text = withCount(musicBridgeString(key), state.playlistItemCount);
    // The order matters: the space taken fills the first "%@" and the space remaining the second,
    // so a translation has to keep them in that order.
    std::vector<std::string> sizes { musicBridgeSizeText(double(state.playlistItemBytes)) };
    if (!unknown)
        sizes.push_back(musicBridgeSizeText(double(static_cast<uint64_t>(std::max(0.0, m_deviceBytesRemaining)))));
    size_t from = 0;
    for (const auto& size : sizes) {
        auto at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, size);
        // Continues after the inserted size, so the next search looks only at the rest of the
        // template. If a text has fewer placeholders than sizes, the loop stops and the surplus
        // size is dropped.
        from = at + size.size();
    }
    m_limitGroupSpecifier->setFooterText(text);
}
