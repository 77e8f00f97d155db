#pragma once

#include "platform/media/MediaPlayer.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewControllerTransitioning.h"

#include <filesystem>
#include <memory>
#include <optional>

class AchievementsDetailViewController;
class AchievementsViewController;

class AchievementsDetailMovieTransitionAnimatorDelegate {
public:
    virtual ~AchievementsDetailMovieTransitionAnimatorDelegate() = default;
    // The tapped badge, in the coordinates of the grid's superview; none when its cell is gone.
    virtual std::optional<vyra::Rect> startingFrameForDetailMovieTransition() = 0;
    virtual void detailMovieTransitionAnimatorDidStartMovie() = 0;
};

// An earned badge's movie growing from its grid cell to the detail's badge place as the detail fades in,
// stopping on its still frame; on the way back it plays on as it shrinks into the cell. The push waits until
// the player, its item and the layer are ready; a movie that fails to load pushes without it.
class AchievementsDetailMovieTransitionAnimator
    : public vyra::ViewControllerAnimatedTransitioning,
      public std::enable_shared_from_this<AchievementsDetailMovieTransitionAnimator> {
public:
    static constexpr double kZoomUpDuration = 0.75;
    static constexpr double kZoomDownDuration = 0.6166666666666667;

    static std::shared_ptr<AchievementsDetailMovieTransitionAnimator>
    createWithAchievementsViewControllerDetailViewControllerMovieURLMoviePauseTime(
        std::shared_ptr<AchievementsViewController> achievements,
        std::shared_ptr<AchievementsDetailViewController> detail, std::filesystem::path movieURL,
        double moviePauseTime);
    ~AchievementsDetailMovieTransitionAnimator() override;

    std::weak_ptr<AchievementsDetailMovieTransitionAnimatorDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<AchievementsDetailMovieTransitionAnimatorDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    const vyra::MediaPlayerPtr& moviePlayer() const { return m_moviePlayer; }
    const vyra::MediaPlayerItemPtr& playerItem() const { return m_playerItem; }
    const std::shared_ptr<vyra::MediaPlayerLayer>& moviePlayerLayer() const { return m_moviePlayerLayer; }
    // In the container, over both screens, while the movie shows.
    const std::shared_ptr<vyra::View>& movieView() const { return m_movieView; }
    // The observations the push waits on (names kept: each flag goes with the key its comment gives).
    bool observingPlayerDurationKey() const { return m_observingPlayerDurationKey; }
    bool observingPlayerItemStatusKey() const { return m_observingPlayerItemStatusKey; }
    bool observingPlayerLayerReadyKey() const { return m_observingPlayerLayerReadyKey; }

    double transitionDuration(const vyra::ViewControllerTransitionContext& context) override;
    void animateTransition(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context) override;

    AchievementsDetailMovieTransitionAnimator(std::shared_ptr<AchievementsViewController> achievements,
        std::shared_ptr<AchievementsDetailViewController> detail, std::filesystem::path movieURL,
        double moviePauseTime);

private:
    bool isZoomingUpWithTransitionContext(const vyra::ViewControllerTransitionContext& context) const;
    void stageInContainer(
        vyra::View& container, const std::shared_ptr<vyra::View>& moving, const std::shared_ptr<vyra::View>& staying);
    void zoomUp(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);
    void attemptPerformZoomUpTransitionWithContext(
        const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);
    void stopObserving();
    void performZoomUpTransitionWithContext(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);
    void finishWithoutMovie(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);
    void zoomDown(const std::shared_ptr<vyra::ViewControllerTransitionContext>& context);

    std::shared_ptr<AchievementsViewController> m_achievementsController;
    std::shared_ptr<AchievementsDetailViewController> m_detailController;
    std::filesystem::path m_movieURL;
    vyra::MediaPlayerPtr m_moviePlayer;
    vyra::MediaPlayerItemPtr m_playerItem;
    std::shared_ptr<vyra::MediaPlayerLayer> m_moviePlayerLayer;
    // Holds the movie over both screens: the toolkit draws a view's own layers under its subviews.
    std::shared_ptr<vyra::View> m_movieView;
    double m_moviePauseTime;
    // Set while the player's "status" is observed.
    bool m_observingPlayerDurationKey = false;
    // Set while the item's "duration" is observed.
    bool m_observingPlayerItemStatusKey = false;
    bool m_observingPlayerLayerReadyKey = false;
    uint64_t m_playerStatusObservation = 0;
    uint64_t m_itemDurationObservation = 0;
    uint64_t m_itemStatusObservation = 0;
    uint64_t m_layerReadyObservation = 0;
    bool m_zoomStarted = false;
    std::weak_ptr<AchievementsDetailMovieTransitionAnimatorDelegate> m_delegate;
};
