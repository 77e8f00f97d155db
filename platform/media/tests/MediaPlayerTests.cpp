/*
 * Runs the media player on small movie files written into a scoped folder, with a clock that the
 * tests advance by hand. The fixture writes a movie, prepares an item and makes it the player's
 * current one from the completion, then lets queued work finish. Tests then read statuses,
 * observer calls and frames, or advance the clock and watch time, rate and boundary callbacks.
 * Playback depends on a successful preparation, so those tests assert it before they play.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/media/MediaPlayer.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/runtime/TaskQueues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace vyra;

namespace {

class MediaPlayerTest : public ::testing::Test {
protected:
    // Ten frames at 20 per second: half a second.
    std::filesystem::path writeMovie()
    {
        MovieFile movie;
        movie.framesPerSecond = 20;
        for (int i = 0; i < 10; ++i)
            movie.frames.push_back(Image::solid(Color::white(i / 10.0), { 4, 4 }, 2));
        auto path = m_root.path() / "movie.vmovie";
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(movie.write(path).ok());
        return path;
    }
    // Prepares the item as the current one; answers the completion's flag.
    std::optional<bool> prepare(const MediaPlayerItemPtr& item)
    {
        // Stays empty if the completion never runs, so comparing the result with true or false
        // also catches a lost callback.
        std::optional<bool> ready;
        // The completion writes to a local by reference, so it has to run within settle() below,
        // before this method returns. It installs the item whatever the flag says, which lets the
        // failure test see the player's own status.
        m_player->prepareItemCompletion(item, [&](bool ok) {
            ready = ok;
            m_player->replaceCurrentItemWithPlayerItem(item);
        });
        settle();
        return ready;
    }
    void settle()
    {
        // Preparation may hop between the global queue and the environment. Each round gives the
        // queue its turn with an empty block, then runs what was posted back; several rounds
        // follow work that goes back and forth.
        for (int i = 0; i < 3; ++i) {
            TaskQueues::global()->sync([] {});
            m_env.runUntilIdle();
        }
    }

    vyra::testing::TaskEnvironment m_env;
    vyra::testing::ScopedRoot m_root;
    // Declared last, so the player is destroyed while the environment and the folder still exist.
    MediaPlayerPtr m_player = MediaPlayer::create();
};

}

TEST_F(MediaPlayerTest, AMovieReadsBackAsWritten)
{
    auto movie = MovieFile::read(writeMovie());
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->frames.size(), 10u);
    EXPECT_DOUBLE_EQ(movie->duration(), 0.5);
    EXPECT_EQ(movie->frames[3]->size(), (Size { 4, 4 }));
    // Frame 3 covers 0.15 to 0.2 seconds: 0.16 * 20 = 3.2, rounded down to 3. A time past the end,
    // such as 9, gives the last frame.
    EXPECT_EQ(movie->frameAtTime(0.16), movie->frames[3]);
    EXPECT_EQ(movie->frameAtTime(9), movie->frames[9]);
}

TEST_F(MediaPlayerTest, PreparingLoadsTheItemAndTellsItsObservers)
{
    auto item = MediaPlayerItem::playerItemWithURL(writeMovie());
    std::vector<std::string> told;
    // Both observers are added before preparing, as the changes happen during it. They share one
    // list so that their order can be checked: duration comes first, so an observer of the status
    // can already read the length.
    item->observers().addObserverForKey(MediaPlayerItem::kDurationKey, [&](auto& key) { told.push_back(key); });
    item->observers().addObserverForKey(MediaPlayerItem::kStatusKey, [&](auto& key) { told.push_back(key); });
    auto layer = MediaPlayerLayer::playerLayerWithPlayer(m_player);
    int readiness = 0;
    layer->observers().addObserverForKey(MediaPlayerLayer::kReadyForDisplayKey, [&](auto&) { ++readiness; });
    EXPECT_EQ(m_player->status(), MediaPlayerStatus::Unknown);
    EXPECT_EQ(prepare(item), true);
    EXPECT_EQ(told, (std::vector<std::string> { "duration", "status" }));
    EXPECT_EQ(item->status(), MediaPlayerStatus::ReadyToPlay);
    EXPECT_DOUBLE_EQ(item->duration(), 0.5);
    EXPECT_EQ(m_player->status(), MediaPlayerStatus::ReadyToPlay);
    EXPECT_TRUE(layer->isReadyForDisplay());
    EXPECT_EQ(readiness, 1);
    EXPECT_EQ(layer->currentFrame(), item->movie().frames[0]);
}

TEST_F(MediaPlayerTest, PlaysOnTheClockStopsAtBoundariesOnRequestAndPausesAtTheEnd)
{
    auto item = MediaPlayerItem::playerItemWithURL(writeMovie());
    ASSERT_EQ(prepare(item), true);
    std::vector<double> passed;
    uint64_t token = 0;
    // The callback captures the token by reference, because it receives its value only when this
    // call returns. By the time the boundary is reached, the callback can use it to remove its own
    // observer.
    token = m_player->addBoundaryTimeObserverForTimes({ 0.2 }, [&] {
        passed.push_back(m_player->currentTime());
        m_player->pause();
        m_player->removeTimeObserver(token);
    });
    m_player->play();
    m_env.advance(0.19);
    EXPECT_TRUE(passed.empty());
    EXPECT_NEAR(m_player->currentTime(), 0.19, 1e-9);
    // The clock now stands at 0.21, past the boundary, yet the callback must have seen 0.2: it
    // runs at the boundary and not at the end of the advance.
    m_env.advance(0.02);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_NEAR(passed[0], 0.2, 1e-9);
    EXPECT_EQ(m_player->rate(), 0);
    m_env.advance(1);
    EXPECT_NEAR(m_player->currentTime(), 0.2, 1e-9);

    // Playing on from the pause point runs to the end and stops there.
    m_player->play();
    // From 0.2 this reaches 0.49, just short of the end. The next step would give 0.51, and the
    // time has to stop at exactly 0.5.
    m_env.advance(0.29);
    EXPECT_EQ(m_player->rate(), 1);
    m_env.advance(0.02);
    EXPECT_EQ(m_player->rate(), 0);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), 0.5);
    EXPECT_EQ(passed.size(), 1u);
}

TEST_F(MediaPlayerTest, AMissingOrBrokenFileFails)
{
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[]
        = { { "missing", "" }, { "not a movie", "hello" }, { "a frame cut short", "VYRAMOVIE 1 20 1\n100\nshort" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = m_root.path() / (std::string(c.name) + ".vmovie");
        // A file is written only when the case has contents; otherwise the path stays missing and
        // opening it has to fail.
        if (!c.contents.empty())
            std::ofstream(path) << c.contents;
        auto item = MediaPlayerItem::playerItemWithURL(path);
        int statusChanges = 0;
        auto observer
            = m_player->observers().addObserverForKey(MediaPlayer::kStatusKey, [&](auto&) { ++statusChanges; });
        EXPECT_EQ(prepare(item), false);
        EXPECT_EQ(item->status(), MediaPlayerStatus::Failed);
        EXPECT_TRUE(item->error());
        EXPECT_EQ(m_player->status(), MediaPlayerStatus::Failed);
        // One player serves all the cases and is already failed from the second one on, so the
        // exact number of changes is left open.
        EXPECT_GE(statusChanges, 1);
        m_player->play();
        EXPECT_EQ(m_player->rate(), 0);
        // The observer refers to this round's counter, so it must be gone before the next round
        // begins.
        m_player->observers().removeObserver(observer);
    }
}

TEST_F(MediaPlayerTest, TimesThatTheClockCannotHoldExactlyStillArrive)
{
    // Thirty frames at twelve a second, a stop at a time with no exact binary form, started a third of a
    // second into the clock: each timer must end its wait rather than fall a rounding short and fire again.
    MovieFile movie;
    movie.framesPerSecond = 12;
    // Thirty frames at twelve a second last 2.5 seconds, so the stop near 1.683 lies well inside
    // the movie.
    for (int i = 0; i < 30; ++i)
        movie.frames.push_back(Image::solid(Color::white(0.5), { 2, 2 }, 1));
    auto path = m_root.path() / "twelve.vmovie";
    ASSERT_TRUE(movie.write(path).ok());
    auto item = MediaPlayerItem::playerItemWithURL(path);
    ASSERT_EQ(prepare(item), true);
    m_env.advance(1.0 / 3);
    // Cut to nine decimals, giving 1.683333333, which lies slightly below the full value.
    double stop = std::trunc(1.6833333333333333 * 1e9) / 1e9;
    int stops = 0;
    m_player->addBoundaryTimeObserverForTimes({ stop }, [&] {
        ++stops;
        m_player->pause();
    });
    m_player->play();
    m_env.advance(2);
    EXPECT_EQ(stops, 1);
    EXPECT_NEAR(m_player->currentTime(), stop, 1e-6);
    // The observer is still registered and playback resumes right at its time, so this also checks
    // that it does not fire twice. About 0.817 seconds remain, and the advance of 2 reaches the
    // end.
    m_player->play();
    m_env.advance(2);
    EXPECT_EQ(m_player->rate(), 0);
    EXPECT_DOUBLE_EQ(m_player->currentTime(), movie.duration());
    EXPECT_EQ(stops, 1);
}
