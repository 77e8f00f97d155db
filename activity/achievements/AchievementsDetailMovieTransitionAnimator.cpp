/*
 * Moves a movie layer between a badge's cell in the grid and its place on the detail screen, while
 * the detail fades in or out beneath it. A push stages the views in zoomUp, prepares the item and
 * then retries attemptPerformZoomUpTransitionWithContext on the main queue until it can start the
 * movie or must go on without it. A pop runs in zoomDown with the same player and layer, so it
 * carries on from the state the push left. Observation ids count only while their flag is set, and
 * stopObserving clears what is left.
 */
#include "activity/achievements/AchievementsDetailMovieTransitionAnimator.h"

#include "activity/achievements/AchievementsDetailViewController.h"
#include "activity/achievements/AchievementsViewController.h"
#include "platform/media/AudioSession.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/Transaction.h"

#include <cmath>

using namespace vyra;

namespace {

// Applies layer changes at once, with no implicit animation. It puts the layer in its starting
// state, so that a following easedOver moves it from there. The changes run before this returns,
// so callers may capture locals by reference.
void withoutActions(const std::function<void()>& changes)
{
    Transaction::begin();
    Transaction::setDisableActions(true);
    changes();
    Transaction::commit();
}

// Animates layer changes next to a separate View::animate. Nothing ties the two together, so both
// must be given the same duration to end together.
void easedOver(double duration, const std::function<void()>& changes)
{
    Transaction::begin();
    Transaction::setAnimationDuration(duration);
    Transaction::setAnimationTimingFunction(TimingFunction::named(TimingFunction::Name::EaseInEaseOut));
    changes();
    Transaction::commit();
}

}

AchievementsDetailMovieTransitionAnimator::AchievementsDetailMovieTransitionAnimator(
    std::shared_ptr<AchievementsViewController> achievements, std::shared_ptr<AchievementsDetailViewController> detail,
    std::filesystem::path movieURL, double moviePauseTime)
    : m_achievementsController(std::move(achievements))
    , m_detailController(std::move(detail))
    , m_movieURL(std::move(movieURL))
    , m_moviePlayer(MediaPlayer::create())
    , m_moviePauseTime(moviePauseTime)
{
    // At its end the item pauses instead of moving on, so a movie shorter than the pause time
    // still stops on a picture.
    m_moviePlayer->setActionAtItemEnd(MediaPlayer::ActionAtItemEnd::Pause);
    (void)AudioSession::sharedInstance().setCategoryWithOptions(
        AudioSession::kCategoryAmbient, AudioSession::kCategoryOptionMixWithOthers);
    m_moviePlayerLayer = MediaPlayerLayer::playerLayerWithPlayer(m_moviePlayer);
    m_moviePlayerLayer->setContentsGravity(Layer::ContentsGravity::ResizeAspect);
    m_movieView = std::make_shared<View>();
    m_movieView->setBackgroundColor(Color::clear());
    // The movie view covers the whole container and would otherwise take the touches meant for the
    // screens under it.
    m_movieView->setUserInteractionEnabled(false);
    m_movieView->layer()->addSublayer(m_moviePlayerLayer);
}

// The animator must be owned by a shared_ptr, as it is here: zoomUp calls shared_from_this, which
// throws for an object without such an owner.
std::shared_ptr<AchievementsDetailMovieTransitionAnimator> AchievementsDetailMovieTransitionAnimator::
    createWithAchievementsViewControllerDetailViewControllerMovieURLMoviePauseTime(
        std::shared_ptr<AchievementsViewController> achievements,
        std::shared_ptr<AchievementsDetailViewController> detail, std::filesystem::path movieURL, double moviePauseTime)
{
    return std::make_shared<AchievementsDetailMovieTransitionAnimator>(
        std::move(achievements), std::move(detail), std::move(movieURL), moviePauseTime);
}

// The waiting callbacks hold the animator weakly, so it can go away in the middle of a wait; its
// observers are then removed while the player, item and layer still exist.
AchievementsDetailMovieTransitionAnimator::~AchievementsDetailMovieTransitionAnimator()
{
    stopObserving();
}

// Both ends must match, from the grid to the detail. Any other pair counts as not zooming up and
// gets the shorter duration and zoomDown, which checks the pair again.
bool AchievementsDetailMovieTransitionAnimator::isZoomingUpWithTransitionContext(
    const ViewControllerTransitionContext& context) const
{
    return context.fromViewController() == std::static_pointer_cast<ViewController>(m_achievementsController)
        && context.toViewController() == std::static_pointer_cast<ViewController>(m_detailController);
}

double AchievementsDetailMovieTransitionAnimator::transitionDuration(const ViewControllerTransitionContext& context)
{
    return isZoomingUpWithTransitionContext(context) ? kZoomUpDuration : kZoomDownDuration;
}

void AchievementsDetailMovieTransitionAnimator::animateTransition(
    const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    if (isZoomingUpWithTransitionContext(*context))
        zoomUp(context);
    else
        zoomDown(context);
}

// The order of adding sets the stacking. The caller's completion must turn touches on again for
// the moving view, since nothing here does.
void AchievementsDetailMovieTransitionAnimator::stageInContainer(
    View& container, const std::shared_ptr<View>& moving, const std::shared_ptr<View>& staying)
{
    // The grid, the detail over it and the movie over both; the screen that moves takes no touches meanwhile.
    container.addSubview(m_achievementsController->view());
    container.addSubview(m_detailController->view());
    m_movieView->setFrame(container.bounds());
    container.addSubview(m_movieView);
    moving->setUserInteractionEnabled(false);
    moving->setFrame(staying->frame());
}

void AchievementsDetailMovieTransitionAnimator::zoomUp(const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    auto grid = m_achievementsController->view();
    auto detail = m_detailController->view();
    // Staging comes before the start frame is asked for: that frame is in the coordinates of the
    // grid's superview, which is the container only from here on.
    stageInContainer(*context->containerView(), detail, grid);
    auto delegate = m_delegate.lock();
    std::optional<Rect> start = delegate ? delegate->startingFrameForDetailMovieTransition() : std::nullopt;
    detail->setAlpha(0);
    withoutActions([&] {
        // Without a start frame the layer keeps the frame it had and will grow from there. It
        // stays transparent until it has a picture to show.
        if (start)
            m_moviePlayerLayer->setFrame(*start);
        m_moviePlayerLayer->setOpacity(0);
    });

    // Cleared for each push, or a second push with this animator would return early from every
    // attempt.
    m_zoomStarted = false;
    m_playerItem = MediaPlayerItem::playerItemWithURL(m_movieURL);
    std::weak_ptr<AchievementsDetailMovieTransitionAnimator> weak = shared_from_this();
    // The player keeps the boundary block below, so a strong reference to the player inside it
    // would keep both alive for good.
    std::weak_ptr<MediaPlayer> weakPlayer = m_moviePlayer;
    auto item = m_playerItem;
    // The result flag is ignored because the attempt reads a failure from the statuses of the
    // player and the item.
    m_moviePlayer->prepareItemCompletion(item, [weak, weakPlayer, item, context](bool) {
        auto self = weak.lock();
        auto player = weakPlayer.lock();
        if (!self || !player)
            return;
        player->replaceCurrentItemWithPlayerItem(item);
        // Cuts the time to whole nanoseconds, without rounding up: 1.23456789012 becomes
        // 1.23456789.
        double pause = std::trunc(self->m_moviePauseTime * 1e9) / 1e9;
        // The id is known only after the observer is added, yet the block needs it, so both share
        // this cell. The block removes its own observer, so the pause happens once and doesn't
        // stop the movie again when zoomDown plays on.
        auto token = std::make_shared<uint64_t>(0);
        *token = player->addBoundaryTimeObserverForTimes({ pause }, [weakPlayer, token] {
            if (auto player = weakPlayer.lock()) {
                player->pause();
                player->removeTimeObserver(*token);
            }
        });
        self->attemptPerformZoomUpTransitionWithContext(context);
    });
}

// Runs after the item is prepared and again after each observed change. Each pass observes what is
// still missing, stops observing what has arrived and starts the zoom once all three conditions
// hold. For example, if only the player is ready, the first pass observes the item and the layer;
// when the duration arrives, the next drops the item's observers; when the layer is ready, the
// last drops its observer and starts.
void AchievementsDetailMovieTransitionAnimator::attemptPerformZoomUpTransitionWithContext(
    const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    // Several changes can queue several retries, and those that run after the start must not start
    // the zoom again.
    if (m_zoomStarted || context->isCompleted())
        return;
    // A movie that cannot load would never meet the conditions: the push goes on without it.
    if (m_moviePlayer->status() == MediaPlayerStatus::Failed
        || (m_playerItem && m_playerItem->status() == MediaPlayerStatus::Failed)) {
        stopObserving();
        finishWithoutMovie(context);
        return;
    }
    bool playerReady = m_moviePlayer->status() == MediaPlayerStatus::ReadyToPlay;
    // A duration of zero or NaN fails this test and counts as not loaded yet.
    bool hasDuration = m_playerItem && m_playerItem->duration() > 0;
    bool layerReady = m_moviePlayerLayer->isReadyForDisplay();

    std::weak_ptr<AchievementsDetailMovieTransitionAnimator> weak = shared_from_this();
    // The retry is queued on the main queue instead of running inside the notification, so
    // observers aren't removed while they are being called and views are touched on the main
    // thread. It holds the animator weakly but keeps the context alive.
    auto again = [weak, context](const std::string&) {
        TaskQueues::main()->async([weak, context] {
            if (auto self = weak.lock())
                self->attemptPerformZoomUpTransitionWithContext(context);
        });
    };
    // The flag stops a later pass from adding a second observer, which would overwrite the first
    // one's id and leave it impossible to remove.
    if (!playerReady && !m_observingPlayerDurationKey) {
        m_playerStatusObservation = m_moviePlayer->observers().addObserverForKey(MediaPlayer::kStatusKey, again);
        m_observingPlayerDurationKey = true;
    }
    // One flag stands for two observers here, so they must be added and removed together.
    if (!hasDuration && !m_observingPlayerItemStatusKey && m_playerItem) {
        m_itemDurationObservation = m_playerItem->observers().addObserverForKey(MediaPlayerItem::kDurationKey, again);
        // Its failure is told by its status.
        m_itemStatusObservation = m_playerItem->observers().addObserverForKey(MediaPlayerItem::kStatusKey, again);
        m_observingPlayerItemStatusKey = true;
    }
    if (!layerReady && !m_observingPlayerLayerReadyKey) {
        m_layerReadyObservation
            = m_moviePlayerLayer->observers().addObserverForKey(MediaPlayerLayer::kReadyForDisplayKey, again);
        m_observingPlayerLayerReadyKey = true;
    }
    if (playerReady && m_observingPlayerDurationKey) {
        m_moviePlayer->observers().removeObserver(m_playerStatusObservation);
        m_observingPlayerDurationKey = false;
    }
    if (hasDuration && m_observingPlayerItemStatusKey) {
        m_playerItem->observers().removeObserver(m_itemDurationObservation);
        m_playerItem->observers().removeObserver(m_itemStatusObservation);
        m_observingPlayerItemStatusKey = false;
    }
    if (layerReady && m_observingPlayerLayerReadyKey) {
        m_moviePlayerLayer->observers().removeObserver(m_layerReadyObservation);
        m_observingPlayerLayerReadyKey = false;
    }
    if (layerReady && playerReady && hasDuration)
        performZoomUpTransitionWithContext(context);
}

// Can be called at any time and more than once, since the flags decide what is removed and are
// cleared at the end.
void AchievementsDetailMovieTransitionAnimator::stopObserving()
{
    if (m_observingPlayerDurationKey)
        m_moviePlayer->observers().removeObserver(m_playerStatusObservation);
    if (m_observingPlayerItemStatusKey && m_playerItem) {
        m_playerItem->observers().removeObserver(m_itemDurationObservation);
        m_playerItem->observers().removeObserver(m_itemStatusObservation);
    }
    if (m_observingPlayerLayerReadyKey)
        m_moviePlayerLayer->observers().removeObserver(m_layerReadyObservation);
    m_observingPlayerDurationKey = m_observingPlayerItemStatusKey = m_observingPlayerLayerReadyKey = false;
}

void AchievementsDetailMovieTransitionAnimator::performZoomUpTransitionWithContext(
    const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    m_zoomStarted = true;
    withoutActions([&] { m_moviePlayerLayer->setOpacity(1); });
    m_moviePlayer->play();
    // Asked for only now, with the detail in the container. The movie view fills that container,
    // so the frame can be given to the layer as it is.
    Rect end = m_detailController->endingFrameForDetailMovieTransition();
    easedOver(kZoomUpDuration, [&] { m_moviePlayerLayer->setFrame(end); });
    auto detail = m_detailController->view();
    View::animate(
        kZoomUpDuration, [detail] { detail->setAlpha(1); },
        [detail, context](bool) {
            // The completion holds the detail and the context but not the animator, so the
            // transition ends even if the animator is released first.
            detail->setUserInteractionEnabled(true);
            context->completeTransition(true);
        });
    if (auto delegate = m_delegate.lock())
        delegate->detailMovieTransitionAnimatorDidStartMovie();
}

void AchievementsDetailMovieTransitionAnimator::finishWithoutMovie(
    const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    // Set here too, so that retries still queued do nothing. The layer's opacity stays 0 from
    // zoomUp, which keeps the movie unseen on the way back as well.
    m_zoomStarted = true;
    m_movieView->removeFromSuperview();
    auto detail = m_detailController->view();
    View::animate(
        kZoomUpDuration, [detail] { detail->setAlpha(1); },
        [detail, context](bool) {
            detail->setUserInteractionEnabled(true);
            context->completeTransition(true);
        });
}

void AchievementsDetailMovieTransitionAnimator::zoomDown(
    const std::shared_ptr<ViewControllerTransitionContext>& context)
{
    bool down = context->fromViewController() == std::static_pointer_cast<ViewController>(m_detailController)
        && context->toViewController() == std::static_pointer_cast<ViewController>(m_achievementsController);
    if (!down) {
        // Not a pair this animator moves between: end at once rather than leave the stack in transition.
        context->completeTransition(true);
        return;
    }
    auto grid = m_achievementsController->view();
    auto detail = m_detailController->view();
    // The grid takes the detail's frame and lies under it, so it shows through as the detail
    // fades.
    stageInContainer(*context->containerView(), grid, detail);
    Rect end = m_detailController->endingFrameForDetailMovieTransition();
    // The layer is put on the badge's current place without animation, as the layout may have
    // changed since the push.
    withoutActions([&] { m_moviePlayerLayer->setFrame(end); });

    m_moviePlayer->play();
    auto delegate = m_delegate.lock();
    std::optional<Rect> start = delegate ? delegate->startingFrameForDetailMovieTransition() : std::nullopt;
    // Without its cell the movie fades where it is instead of landing on a badge.
    easedOver(kZoomDownDuration, [&] {
        if (start)
            m_moviePlayerLayer->setFrame(*start);
        else
            m_moviePlayerLayer->setOpacity(0);
    });
    auto movieView = m_movieView;
    View::animate(
        kZoomDownDuration, [detail] { detail->setAlpha(0); },
        [movieView, grid, context](bool finished) {
            // Unlike the push, this passes on whether the fade finished, so a fade that was cut
            // short is reported as a transition not completed.
            movieView->removeFromSuperview();
            grid->setUserInteractionEnabled(true);
            context->completeTransition(finished);
        });
}
