/*
 * Plays movies by clock arithmetic: the position is the time saved at the last rate change plus
 * what has passed since, and one delayed task wakes the player at the next boundary time or the
 * end. Files are read on a background queue, but results are installed on the main queue. An
 * item's status change is passed on by the player to its own observers, among them the layer,
 * which then redraws. Nothing here is locked, so apart from that file read the state belongs to
 * the main queue.
 */
#include "platform/media/MediaPlayer.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <limits>

namespace vyra {

uint64_t MediaValueObservers::addObserverForKey(const std::string& key, Callback callback)
{
    // Numbers start at 1, which lets the player and the layer use 0 for "not observing".
    uint64_t identifier = m_next++;
    m_entries[identifier] = { key, std::move(callback) };
    return identifier;
}

void MediaValueObservers::removeObserver(uint64_t identifier)
{
    m_entries.erase(identifier);
}

size_t MediaValueObservers::observerCountForKey(const std::string& key) const
{
    return static_cast<size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) { return entry.second.key == key; }));
}

void MediaValueObservers::notify(const std::string& key)
{
    // An observer may remove itself (or others) while told.
    std::vector<Callback> callbacks;
    // The copies run in order of registration. An observer removed by an earlier callback of this
    // round is still called once more.
    for (auto& [identifier, entry] : m_entries) {
        if (entry.key == key)
            callbacks.push_back(entry.callback);
    }
    for (auto& callback : callbacks)
        callback(key);
}

std::shared_ptr<MediaPlayerItem> MediaPlayerItem::playerItemWithURL(std::filesystem::path url)
{
    return std::make_shared<MediaPlayerItem>(std::move(url));
}

void MediaPlayerItem::didLoad(Result<MovieFile> movie)
{
    m_loading = false;
    if (!movie) {
        m_error = movie.error();
        m_status = MediaPlayerStatus::Failed;
        m_observers.notify(kStatusKey);
        return;
    }
    m_movie = std::move(*movie);
    // A file that parses but holds no frames fails too. Status and error are both settled before
    // the first notice, so a duration observer already sees the final state.
    m_status = m_movie.frames.empty() ? MediaPlayerStatus::Failed : MediaPlayerStatus::ReadyToPlay;
    if (m_movie.frames.empty())
        m_error = Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "a movie without frames");
    m_observers.notify(kDurationKey);
    m_observers.notify(kStatusKey);
}

std::shared_ptr<MediaPlayer> MediaPlayer::create()
{
    return std::make_shared<MediaPlayer>();
}

MediaPlayer::~MediaPlayer()
{
    if (m_item && m_itemObserver)
        m_item->observers().removeObserver(m_itemObserver);
}

// A null item is ignored, and its completion does not run.
void MediaPlayer::prepareItemCompletion(const MediaPlayerItemPtr& item, std::function<void(bool)> completion)
{
    if (!item)
        return;
    auto finish = [item, completion = std::move(completion)] {
        if (completion)
            completion(item->status() == MediaPlayerStatus::ReadyToPlay);
    };
    if (item->status() != MediaPlayerStatus::Unknown) {
        // Posted even though the answer is known, so the completion runs from the main queue in
        // this case as well as after a load.
        TaskQueues::main()->async(finish);
        return;
    }
    item->m_loading = true;
    TaskQueues::global()->async([item, finish] {
        auto movie = MovieFile::read(item->url());
        TaskQueues::main()->async([item, finish, movie = std::move(movie)]() mutable {
            item->didLoad(std::move(movie));
            finish();
        });
    });
}

void MediaPlayer::replaceCurrentItemWithPlayerItem(const MediaPlayerItemPtr& item)
{
    // Must come before m_item changes, as the number is only valid with the old item's observers.
    if (m_item && m_itemObserver)
        m_item->observers().removeObserver(m_itemObserver);
    m_item = item;
    m_itemObserver = 0;
    m_rate = 0;
    m_timeAtRateChange = 0;
    m_checkedUpTo = 0;
    // Makes a timer still pending for the old item do nothing when it fires.
    ++m_generation;
    if (m_item) {
        // The player holds the item, so a strong pointer in the item's observers would form a
        // cycle.
        std::weak_ptr<MediaPlayer> weak = sharedAs<MediaPlayer>();
        m_itemObserver = m_item->observers().addObserverForKey(MediaPlayerItem::kStatusKey, [weak](const std::string&) {
            if (auto self = weak.lock())
                self->m_observers.notify(kStatusKey);
        });
    }
    // The new item may have loaded long ago and would then send no notice of its own.
    m_observers.notify(kStatusKey);
}

MediaPlayerStatus MediaPlayer::status() const
{
    return m_item ? m_item->status() : MediaPlayerStatus::Unknown;
}

double MediaPlayer::currentTime() const
{
    // Played from 2 s and asked 3 s later, this gives 2 + 1 * 3 = 5, cut to the duration. While
    // paused the rate is 0 and the saved time stands; without an item the answer is 0.
    double time = m_timeAtRateChange + m_rate * (Clock::now() - m_clockAtRateChange);
    double end = m_item ? m_item->duration() : 0;
    return std::clamp(time, 0.0, end);
}

void MediaPlayer::play()
{
    if (m_rate == 1 || status() != MediaPlayerStatus::ReadyToPlay)
        return;
    m_timeAtRateChange = currentTime();
    // An item at its end does not start over.
    if (m_timeAtRateChange >= m_item->duration())
        return;
    m_clockAtRateChange = Clock::now();
    m_rate = 1;
    schedule();
}

void MediaPlayer::pause()
{
    if (m_rate == 0)
        return;
    // Read while the old rate and clock still hold; once the rate is 0 the time played since would
    // be lost.
    m_timeAtRateChange = currentTime();
    m_clockAtRateChange = Clock::now();
    m_rate = 0;
    ++m_generation;
}

uint64_t MediaPlayer::addBoundaryTimeObserverForTimes(std::vector<double> times, std::function<void()> callback)
{
    uint64_t token = m_nextBoundary++;
    m_boundaries[token] = { std::move(times), std::move(callback) };
    // A new time may come before the one the pending timer waits for. When paused, play() does the
    // scheduling.
    if (m_rate > 0)
        schedule();
    return token;
}

void MediaPlayer::removeTimeObserver(uint64_t token)
{
    m_boundaries.erase(token);
}

void MediaPlayer::schedule()
{
    if (m_rate <= 0 || !m_item)
        return;
    double now = currentTime();
    double next = m_item->duration();
    for (auto& [token, boundary] : m_boundaries) {
        for (double time : boundary.times) {
            // With a duration of 10, times 3 and 6 and checking done up to 3, the next stop is 6.
            // A time equal to the duration needs no stop of its own, as the end timer covers it.
            if (time > m_checkedUpTo && time < next)
                next = time;
        }
    }
    // A posted task is not taken back; raising the number leaves only the newest one in force.
    uint64_t generation = ++m_generation;
    m_scheduledTime = next;
    std::weak_ptr<MediaPlayer> weak = sharedAs<MediaPlayer>();
    TaskQueues::main()->asyncAfter(std::max(0.0, next - now), [weak, generation] {
        if (auto self = weak.lock())
            self->reachedTime(generation);
    });
}

void MediaPlayer::reachedTime(uint64_t generation)
{
    if (generation != m_generation || m_rate <= 0)
        return;
    // The timer fired for its time: rounding of the clock must not leave it a hair short, and so forever due.
    double now = std::max(currentTime(), m_scheduledTime);
    std::vector<std::function<void()>> due;
    for (auto& [token, boundary] : m_boundaries) {
        for (double time : boundary.times) {
            // The range excludes its start and includes its end, so successive wake-ups do not
            // report a time twice. Two times of one observer inside the range call it twice. The
            // callbacks are copied because they may remove observers.
            if (time > m_checkedUpTo && time <= now)
                due.push_back(boundary.callback);
        }
    }
    // Moved on before the callbacks run: one that adds an observer calls schedule(), which must
    // not find these times due again.
    m_checkedUpTo = now;
    bool atEnd = now >= m_item->duration();
    for (auto& callback : due)
        callback();
    // A callback that paused, changed the item or rescheduled has raised the number, and this
    // wake-up is then out of date.
    if (generation != m_generation)
        return;
    if (atEnd) {
        if (m_actionAtItemEnd == ActionAtItemEnd::Pause) {
            pause();
            // The clock may read a hair short of the end; the exact value makes a later play() see
            // that the movie is over.
            m_timeAtRateChange = m_item->duration();
        }
        // With ActionAtItemEnd::None the rate stays 1, no timer is set and currentTime() rests at
        // the duration.
        return;
    }
    schedule();
}

std::shared_ptr<MediaPlayerLayer> MediaPlayerLayer::playerLayerWithPlayer(MediaPlayerPtr player)
{
    auto layer = std::shared_ptr<MediaPlayerLayer>(new MediaPlayerLayer);
    layer->m_player = std::move(player);
    if (layer->m_player) {
        std::weak_ptr<MediaPlayerLayer> weak = layer;
        layer->m_playerObserver
            = layer->m_player->observers().addObserverForKey(MediaPlayer::kStatusKey, [weak](const std::string&) {
                  if (auto self = weak.lock())
                      self->playerChanged();
              });
    }
    // Covers a player that is ready already. It has to wait until the shared_ptr exists, because
    // playerChanged calls shared_from_this.
    layer->playerChanged();
    return layer;
}

MediaPlayerLayer::~MediaPlayerLayer()
{
    // The player may outlive the layer and would keep the dead entry.
    if (m_player && m_playerObserver)
        m_player->observers().removeObserver(m_playerObserver);
}

void MediaPlayerLayer::playerChanged()
{
    bool ready = m_player && m_player->status() == MediaPlayerStatus::ReadyToPlay
        && !m_player->currentItem()->movie().frames.empty();
    setNeedsDisplay();
    if (ready == m_ready)
        return;
    // The first frame is on the layer a display pass after the item became ready.
    std::weak_ptr<MediaPlayerLayer> weak = std::static_pointer_cast<MediaPlayerLayer>(shared_from_this());
    TaskQueues::main()->async([weak, ready] {
        auto self = weak.lock();
        // Several changes may have queued the same value before the first task ran; only the first
        // one switches and notifies.
        if (!self || self->m_ready == ready)
            return;
        self->m_ready = ready;
        self->m_observers.notify(kReadyForDisplayKey);
    });
}

ImagePtr MediaPlayerLayer::currentFrame() const
{
    if (!m_player || !m_player->currentItem())
        return nullptr;
    return m_player->currentItem()->movie().frameAtTime(m_player->currentTime());
}

void MediaPlayerLayer::drawInContext(GraphicsContext& context)
{
    auto frame = currentFrame();
    if (!frame)
        return;
    Rect box = bounds();
    Size size = frame->size();
    if (size.width <= 0 || size.height <= 0)
        return;
    // Fitted whole, centred.
    double scale = std::min(box.size.width / size.width, box.size.height / size.height);
    // A 200 by 100 frame in a 100 by 100 box gets the scale 0.5, shows as 100 by 50 and leaves 25
    // above and below.
    Size shown { size.width * scale, size.height * scale };
    context.drawImage(*frame,
        { box.origin.x + (box.size.width - shown.width) / 2, box.origin.y + (box.size.height - shown.height) / 2,
            shown.width, shown.height });
}

}
