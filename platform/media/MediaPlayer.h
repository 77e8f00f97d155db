#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/media/MovieFile.h"
#include "platform/ui/Layer.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// Callbacks on the change of a named value ("status", "duration", "readyForDisplay"), on the main queue.
class MediaValueObservers {
public:
    using Callback = std::function<void(const std::string& key)>;
    // Kept while the returned number is not passed to removeObserver.
    uint64_t addObserverForKey(const std::string& key, Callback callback);
    void removeObserver(uint64_t identifier);
    size_t observerCountForKey(const std::string& key) const;
    void notify(const std::string& key);

private:
    struct Entry {
        std::string key;
        Callback callback;
    };
    std::map<uint64_t, Entry> m_entries;
    uint64_t m_next = 1;
};

enum class MediaPlayerStatus { Unknown, ReadyToPlay, Failed };

// A movie to play. Its file loads when a player prepares it: then its status and duration change.
class MediaPlayerItem : public Object {
public:
    static constexpr const char* kStatusKey = "status";
    static constexpr const char* kDurationKey = "duration";

    static std::shared_ptr<MediaPlayerItem> playerItemWithURL(std::filesystem::path url);
    explicit MediaPlayerItem(std::filesystem::path url)
        : m_url(std::move(url))
    {
    }
    std::string className() const override { return "MediaPlayerItem"; }
    const std::filesystem::path& url() const { return m_url; }
    MediaPlayerStatus status() const { return m_status; }
    const std::optional<Error>& error() const { return m_error; }
    // Seconds; 0 until loaded.
    double duration() const { return m_movie.duration(); }
    const MovieFile& movie() const { return m_movie; }
    MediaValueObservers& observers() { return m_observers; }

private:
    friend class MediaPlayer;
    void didLoad(Result<MovieFile> movie);

    std::filesystem::path m_url;
    MediaPlayerStatus m_status = MediaPlayerStatus::Unknown;
    std::optional<Error> m_error;
    MovieFile m_movie;
    bool m_loading = false;
    MediaValueObservers m_observers;
};

using MediaPlayerItemPtr = std::shared_ptr<MediaPlayerItem>;

// Plays one movie item at a time on the platform clock, delivering everything on the main queue. Its status
// follows its item's: ready once the item loaded, failed when the item failed.
class MediaPlayer : public Object {
public:
    static constexpr const char* kStatusKey = "status";
    enum class ActionAtItemEnd { Pause, None };

    static std::shared_ptr<MediaPlayer> create();
    ~MediaPlayer() override;
    std::string className() const override { return "MediaPlayer"; }

    // Loads the item's file on a background queue; the completion tells on the main queue whether it can play.
    void prepareItemCompletion(const MediaPlayerItemPtr& item, std::function<void(bool)> completion);
    const MediaPlayerItemPtr& currentItem() const { return m_item; }
    void replaceCurrentItemWithPlayerItem(const MediaPlayerItemPtr& item);
    MediaPlayerStatus status() const;
    ActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
    void setActionAtItemEnd(ActionAtItemEnd action) { m_actionAtItemEnd = action; }

    void play();
    void pause();
    double rate() const { return m_rate; }
    // Seconds into the current item.
    double currentTime() const;
    // Runs `callback` on the main queue each time playing passes one of the times; answers a token for
    // removeTimeObserver.
    uint64_t addBoundaryTimeObserverForTimes(std::vector<double> times, std::function<void()> callback);
    void removeTimeObserver(uint64_t token);
    MediaValueObservers& observers() { return m_observers; }

    MediaPlayer() = default;

private:
    struct Boundary {
        std::vector<double> times;
        std::function<void()> callback;
    };
    void schedule();
    void reachedTime(uint64_t generation);

    MediaPlayerItemPtr m_item;
    uint64_t m_itemObserver = 0;
    ActionAtItemEnd m_actionAtItemEnd = ActionAtItemEnd::Pause;
    double m_rate = 0;
    double m_timeAtRateChange = 0;
    double m_clockAtRateChange = 0;
    uint64_t m_generation = 0;
    double m_checkedUpTo = 0;
    // The movie time the pending timer was set for.
    double m_scheduledTime = 0;
    std::map<uint64_t, Boundary> m_boundaries;
    uint64_t m_nextBoundary = 1;
    MediaValueObservers m_observers;
};

using MediaPlayerPtr = std::shared_ptr<MediaPlayer>;

// Shows a player's movie: the frame at the player's time, fitted by the contents gravity. Ready for display
// once its player's item can play and has a frame.
class MediaPlayerLayer : public Layer {
public:
    static constexpr const char* kReadyForDisplayKey = "readyForDisplay";

    static std::shared_ptr<MediaPlayerLayer> playerLayerWithPlayer(MediaPlayerPtr player);
    ~MediaPlayerLayer() override;
    std::string className() const override { return "MediaPlayerLayer"; }
    const MediaPlayerPtr& player() const { return m_player; }
    bool isReadyForDisplay() const { return m_ready; }
    MediaValueObservers& observers() { return m_observers; }
    // The frame that shows now.
    ImagePtr currentFrame() const;
    void drawInContext(GraphicsContext& context) override;

private:
    MediaPlayerLayer() = default;
    void playerChanged();

    MediaPlayerPtr m_player;
    uint64_t m_playerObserver = 0;
    bool m_ready = false;
    MediaValueObservers m_observers;
};

}
