// "music-playlist", "music-sync" and "music-charger": the phone's music library and the watch's music sync as
// the system's services would have them, so a script can show the pages that read them.
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/WatchMusicSync.h"
#include "platform/media/library/WatchMusicChargerSync.h"
#include "platform/store/MusicLibrary.h"

#include <charconv>

namespace vyra::launcher {

namespace {

// Registers three script commands that bring the phone's music library and the watch's music sync
// into a chosen state. Each handler checks its arguments before it touches a service, so a
// malformed line changes nothing, then passes the result on and prints one line for the script.
// The handlers keep no state here: what they set lives in the library and the sync objects, where
// later script lines find it.
Status commandError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

std::optional<uint64_t> count(const std::string& text, uint64_t most)
{
    // from_chars takes no leading space or sign, and the parse has to reach the end of the text,
    // so "12x", "-1" and an empty text give no value. A number too large for 64 bits comes back as
    // an error instead of wrapping.
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value > most)
        return std::nullopt;
    return value;
}

LauncherCommands::Registration musicPlaylistCommand("music-playlist",
    "music-playlist \"NAME\" SONGS - adds SONGS songs of 4 MB and a playlist NAME of them to the phone's library",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // The size is tested first, so the second argument is read only when it exists; otherwise
        // songs stays empty and the next test returns before it reads the name.
        auto songs = line.arguments.size() == 2 ? count(line.arguments[1], 100000) : std::nullopt;
        if (!songs || line.arguments[0].empty())
            return commandError("\"music-playlist\" takes a name and a number of songs up to 100000");
        auto library = MusicLibrary::defaultLibrary();
        if (!library)
            return commandError("the music library cannot be opened");
        std::vector<MusicLibrary::Item> items;
        // The name "Run" with 3 songs gives the titles "Run 1", "Run 2" and "Run 3".
        for (uint64_t i = 0; i < *songs; ++i)
            items.push_back(
                { line.arguments[0] + " " + std::to_string(i + 1), MusicLibrary::kMediaKindMusic, 4000000 });
        auto ids = library->addItems(items);
        if (!ids.ok())
            return ids.error();
        // The identifier is 1000 plus the number of playlists already there: with two in the
        // library the new one gets 1002. A list that can't be read counts as empty.
        auto existing = library->playlists({});
        uint64_t persistentID = 1000 + (existing.ok() ? existing.value().size() : 0);
        if (auto added = library->addPlaylist({ persistentID, line.arguments[0] }, ids.value()); !added)
            return added;
        context.print("playlist " + line.arguments[0] + " with " + line.arguments[1] + " songs");
        return Status::success();
    });

LauncherCommands::Registration musicSyncCommand("music-sync",
    "music-sync syncing PERCENT|pending|synced SONGS [RUN] - the watch's music sync state",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        const auto& a = line.arguments;
        if (a.size() < 2)
            return commandError("\"music-sync\" takes a state and a number of songs");
        WatchMusicSyncManager::State state;
        // Index of the song count: 1 in "pending 250", but 2 in "syncing 45 250", where the
        // percent comes first. The optional run identifier follows it.
        size_t next = 1;
        if (a[0] == "syncing") {
            auto percent = a.size() > 2 ? count(a[1], 100) : std::nullopt;
            if (!percent)
                return commandError("\"music-sync syncing\" takes a percent from 0 to 100 and a number of songs");
            state.syncing = true;
            // The state holds a fraction, so 45 percent becomes 0.45.
            state.estimatedProgress = double(*percent) / 100;
            next = 2;
        } else if (a[0] == "pending") {
            state.pending = true;
        } else if (a[0] != "synced") {
            return commandError("\"" + a[0] + "\" is not syncing, pending or synced");
        }
        auto songs = count(a[next], 100000);
        if (!songs)
            return commandError("\"" + a[next] + "\" is not a number of songs");
        state.playlistItemCount = *songs;
        // Uses the same 4,000,000 bytes a song as "music-playlist": 250 songs make 1,000,000,000
        // bytes.
        state.playlistItemBytes = *songs * 4000000;
        if (a.size() > next + 1)
            state.activeSyncRunIdentifier = a[next + 1];
        WatchMusicSyncManager::shared()->updateState(state);
        context.print("music sync " + a[0]);
        return Status::success();
    });

LauncherCommands::Registration musicChargerCommand("music-charger",
    "music-charger on|off - puts the watch on its charger (it syncs the chosen playlist, a song every two seconds) "
    "or takes it off",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 1 || (line.arguments[0] != "on" && line.arguments[0] != "off"))
            return commandError("\"music-charger\" takes on or off");
        WatchMusicChargerSync::shared().setOnCharger(line.arguments[0] == "on");
        context.print("watch charger " + line.arguments[0]);
        return Status::success();
    });

}

}
