/*
 * Fetches achievement records, groups them into counted entries and shows these in a grid, then
 * runs the trip to a detail screen and back. A tap puts the chosen record in
 * m_transitioningAchievement, fades the other cells and pushes the detail. The navigation
 * callbacks read that field to choose an animator, to mark the record viewed and, on return, to
 * undo the fades and clear the state. Store answers hop to the main queue before they touch
 * members, and the callbacks hold the controller weakly, so a late answer finds it gone instead of
 * keeping it alive.
 */
#include "activity/achievements/AchievementsViewController.h"

#include "activity/achievements/AchievementsDetailViewController.h"
#include "activity/data/FitnessDayViewCache.h"
#include "activity/util/FitnessStrings.h"
#include "platform/foundation/Clock.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/ui/ActivityRingsKit/ActivityAchievementBadge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TraitCollection.h"

#include <cmath>

using namespace vyra;

namespace {

constexpr EdgeInsets kBadgeInsets { 10, 10, 6, 10 };

struct GridGeometry {
    double interitem;
    double line;
    double vertical;
    double horizontal;
};

// The limits are inclusive: a height of 667 takes the middle set of spacings, 668 the last.
GridGeometry geometryForScreenHeight(double height)
{
    if (height <= 568)
        return { 4, 8, 12, 12 };
    if (height <= 667)
        return { 17, 8, 18, 26.5 };
    return { 18.6667, 9.3333, 19.3333, 24.3333 };
}

}

std::shared_ptr<AchievementsViewController> AchievementsViewController::create()
{
    return std::make_shared<AchievementsViewController>();
}

AchievementsViewController::~AchievementsViewController()
{
    // A handler value of zero means none was registered, so there is nothing to remove.
    if (m_extendedStore && m_addedHandler)
        m_extendedStore->removeAchievementsAddedHandler(m_addedHandler);
}

void AchievementsViewController::loadView()
{
    m_layout = std::make_shared<CollectionViewFlowLayout>();
    m_collectionView = std::make_shared<CollectionView>(Rect {}, m_layout);
    auto self = sharedAs<AchievementsViewController>();
    // The controller owns the collection view, so the view gets weak pointers back; strong ones
    // would form a cycle and neither would be freed.
    m_collectionView->setDataSource(std::weak_ptr<CollectionViewDataSource>(self));
    m_collectionView->setDelegate(std::weak_ptr<CollectionViewDelegate>(self));
    m_collectionView->setAlwaysBounceVertical(true);
    m_collectionView->registerCellFactory(
        AchievementsViewCell::kReuseIdentifier, [] { return std::make_shared<AchievementsViewCell>(); });
    auto view = std::make_shared<View>(Screen::mainScreen().bounds());
    view->setBackgroundColor(Color::black());
    view->addSubview(m_collectionView);
    setView(view);
}

void AchievementsViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setTitle(FitnessStrings::localized("ACHIEVEMENTS"));
    if (auto navigation = navigationController())
        navigation->setDelegate(std::weak_ptr<NavigationControllerDelegate>(sharedAs<AchievementsViewController>()));
    // The store is looked up once and the handler added with it, so a second call can't register a
    // second handler. Without a store the grid still fills, with placeholders.
    if (!m_extendedStore) {
        m_extendedStore = FitnessDayViewCache::healthStore();
        if (m_extendedStore) {
            std::weak_ptr<AchievementsViewController> weak = sharedAs<AchievementsViewController>();
            m_addedHandler = m_extendedStore->addAchievementsAddedHandler([weak](auto) {
                // The reload is posted to the main queue, where the entries and the grid are
                // changed, whatever thread the store calls from. The weak pointer is locked only
                // there, since the controller may go away while the task waits.
                TaskQueues::main()->async([weak] {
                    if (auto self = weak.lock())
                        self->reloadAchievements();
                });
            });
        }
    }
    // An engaged but empty list counts as loaded; only a missing one starts the first fetch.
    if (!m_countedAchievements)
        reloadAchievements();
}

void AchievementsViewController::viewDidLayoutSubviews()
{
    ViewController::viewDidLayoutSubviews();
    m_collectionView->setFrame(view()->bounds());
    configureLayoutForOverview();
}

unsigned AchievementsViewController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMask::kPortrait;
}

void AchievementsViewController::configureLayoutForOverview()
{
    auto geometry = geometryForScreenHeight(Screen::mainScreen().bounds().size.height);
    m_layout->setMinimumInteritemSpacing(geometry.interitem);
    m_layout->setMinimumLineSpacing(geometry.line);
    m_layout->setSectionInset({ geometry.vertical, geometry.horizontal, geometry.vertical, geometry.horizontal });
    double width = m_collectionView->bounds().size.width;
    // Three columns leave two gaps and two side margins. At height 667 and width 375 this gives
    // (375 - 34 - 53) / 3 = 96. Rounding down keeps the three cells from adding up to more than
    // the row, which would push the third to the next line.
    double side = std::floor((width - 2 * geometry.interitem - 2 * geometry.horizontal) / 3);
    // This runs after every layout pass, so the grid reloads only when the cell size really
    // changed.
    if (m_layout->itemSize() != Size { side, side }) {
        m_layout->setItemSize({ side, side });
        m_collectionView->reloadData();
    }
}

void AchievementsViewController::reloadAchievements()
{
    // Shared ending of all the outcomes below: it regroups and sorts the records on the main
    // queue, then replaces the whole list. Unearned placeholders are added here, so an empty
    // vector still gives a filled grid.
    auto finish = [weak = weakAs<AchievementsViewController>()](std::vector<AchievementPtr> records) {
        TaskQueues::main()->async([weak, records = std::move(records)] {
            auto self = weak.lock();
            if (!self)
                return;
            self->m_countedAchievements = AchievementsGrouping::arrayBySortingCountedAchievements(
                AchievementsGrouping::countedAchievementsByAddingUnearnedAchievementsToEarned(
                    records, Clock::currentDate()));
            // The view may not be loaded yet when an answer arrives; the entries are kept and
            // shown once it is.
            if (self->m_collectionView)
                self->m_collectionView->reloadData();
        });
    };
    if (!m_extendedStore) {
        finish({});
        return;
    }
    m_extendedStore->allAchievements([finish](Result<std::vector<AchievementPtr>> result) {
        if (!result) {
            SystemConsoleLog::logf(
                LogLevel::Error, "Fitness", "Error fetching achievements: %s", result.error().description().c_str());
            // A failed fetch ends like an empty one, so the list becomes engaged and the grid
            // shows placeholders.
            finish({});
            return;
        }
        finish(*result);
    });
}

size_t AchievementsViewController::collectionViewNumberOfItemsInSection(CollectionView&, size_t)
{
    return m_countedAchievements ? m_countedAchievements->size() : 0;
}

CollectionViewCellPtr AchievementsViewController::collectionViewCellForItemAtIndexPath(
    CollectionView& view, const IndexPath& indexPath)
{
    auto cell = std::static_pointer_cast<AchievementsViewCell>(
        view.dequeueReusableCellWithReuseIdentifier(AchievementsViewCell::kReuseIdentifier, indexPath));
    // The index is checked against the current list, which a reload can replace with a shorter
    // one.
    if (m_countedAchievements && static_cast<size_t>(indexPath.item()) < m_countedAchievements->size())
        cell->setAchievement((*m_countedAchievements)[static_cast<size_t>(indexPath.item())]->mostRecentAchievement());
    cell->setBadgeInsets(kBadgeInsets);
    return cell;
}

void AchievementsViewController::collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& indexPath)
{
    if (!m_countedAchievements || static_cast<size_t>(indexPath.item()) >= m_countedAchievements->size())
        return;
    auto entry = (*m_countedAchievements)[static_cast<size_t>(indexPath.item())];
    // Set before the fade starts, because the fade leaves out the cell that holds this very
    // record.
    m_transitioningAchievement = entry->mostRecentAchievement();
    // Taps stay off for the whole trip, until the fade after the return ends, so a second tap
    // can't replace the record in transit.
    m_collectionView->setUserInteractionEnabled(false);
    std::weak_ptr<AchievementsViewController> weak = sharedAs<AchievementsViewController>();
    View::animate(
        kFadeDuration,
        [weak] {
            if (auto self = weak.lock())
                self->setNonSelectedAchievementCellsToAlpha(0);
        },
        [weak, entry](bool) {
            // The push waits for the fade to end. The entry is captured by shared pointer, so its
            // count is still readable if a reload replaced the list meanwhile.
            auto self = weak.lock();
            if (!self)
                return;
            auto detail = AchievementsDetailViewController::create();
            detail->setAchievement(self->m_transitioningAchievement);
            detail->setNumberOfTimesEarned(entry->numberOfTimesEarned());
            self->m_detail = detail;
            if (auto navigation = self->navigationController())
                navigation->pushViewController(detail, true);
        });
}

ViewControllerAnimatedTransitioningPtr AchievementsViewController::navigationControllerAnimationControllerForOperation(
    NavigationController&, NavigationControllerOperation operation, const std::shared_ptr<ViewController>& from,
    const std::shared_ptr<ViewController>& to)
{
    bool push = operation == NavigationControllerOperation::Push && from.get() == this;
    bool pop = operation == NavigationControllerOperation::Pop && to.get() == this;
    // Null leaves the transition to the navigation controller. This covers moves that don't start
    // or end at the grid and those made with no badge chosen.
    if ((!push && !pop) || !m_transitioningAchievement)
        return nullptr;
    // The detail is the target on a push and the source on a pop. The cast gives null for another
    // kind of controller, in which case no movie animator is made.
    auto detail = std::dynamic_pointer_cast<AchievementsDetailViewController>(push ? to : from);
    // Earned badges move by their movie where they have one, else by the default transition.
    if (m_transitioningAchievement->completionDate) {
        if (push) {
            // Cleared first so that a badge without a movie doesn't pick up an earlier badge's
            // animator. A pop skips this block and returns the animator made for the push.
            m_detailTransitionAnimator = nullptr;
            auto movie = ActivityAchievementBadge::badgeMovieURLForAchievement(*m_transitioningAchievement);
            if (movie && detail) {
                m_detailTransitionAnimator = AchievementsDetailMovieTransitionAnimator::
                    createWithAchievementsViewControllerDetailViewControllerMovieURLMoviePauseTime(
                        sharedAs<AchievementsViewController>(), detail, *movie, kMoviePauseTime);
                m_detailTransitionAnimator->setDelegate(
                    std::weak_ptr<AchievementsDetailMovieTransitionAnimatorDelegate>(
                        sharedAs<AchievementsViewController>()));
            }
        }
        return m_detailTransitionAnimator;
    }
    // A placeholder gets a new animator for each direction. The record travels in the context as
    // an AchievementPtr, and setUpForZoomTransitionAnimator must read it back as exactly that
    // type.
    return std::make_shared<ActivityCrossFadeZoomAnimator>(push, std::any(m_transitioningAchievement),
        std::weak_ptr<ActivityZoomTransitionSupport>(sharedAs<AchievementsViewController>()),
        std::weak_ptr<ActivityZoomTransitionSupport>(detail));
}

void AchievementsViewController::navigationControllerDidShowViewControllerAnimated(
    NavigationController&, const std::shared_ptr<ViewController>& controller, bool)
{
    if (!m_transitioningAchievement)
        return;
    // Another controller has appeared, so the outward trip is over. An earned record not yet
    // viewed is marked now, when its detail is really on screen, and not at the tap.
    if (controller.get() != this) {
        if (m_transitioningAchievement->completionDate && !m_transitioningAchievement->viewed)
            markAchievementViewed(m_transitioningAchievement);
        return;
    }
    // The movie hides the selected cell when it starts. It is shown again at once, before the
    // others fade in around it.
    setSelectedAchievementCellToAlpha(1);
    std::weak_ptr<AchievementsViewController> weak = sharedAs<AchievementsViewController>();
    View::animate(
        kFadeDuration,
        [weak] {
            if (auto self = weak.lock())
                self->setNonSelectedAchievementCellsToAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self)
                return;
            // The state is cleared only when the fade ends: the fade needs the record to tell the
            // selected cell from the rest, and the animators need it during the pop.
            self->m_transitioningAchievement = nullptr;
            self->m_collectionView->setUserInteractionEnabled(true);
            self->m_detail = nullptr;
            self->m_detailTransitionAnimator = nullptr;
        });
}

void AchievementsViewController::setUpForZoomTransitionAnimator(ActivityCrossFadeZoomAnimator& animator)
{
    // The pointer form of any_cast gives null for another type instead of throwing.
    auto record = std::any_cast<AchievementPtr>(&animator.context());
    if (!record)
        return;
    // On the way back the grid scrolls first, so that the badge's cell can be on screen when it is
    // looked up below.
    if (!animator.isZoomingUp())
        scrollToAchievement(*record);
    // No cell (the grid changed while the detail was open): the animator only fades.
    if (auto cell = cellForAchievement(*record))
        animator.setSmallView(cell->badgeView());
}

std::optional<Rect> AchievementsViewController::startingFrameForDetailMovieTransition()
{
    auto cell = cellForAchievement(m_transitioningAchievement);
    if (!cell)
        return std::nullopt;
    auto superview = view()->superview();
    // The frame is given in the coordinates of the superview of this controller's view, not in
    // those of the scrolling grid.
    return cell->convertRectToView(cell->badgeFrame(), superview.get());
}

void AchievementsViewController::detailMovieTransitionAnimatorDidStartMovie()
{
    // Hidden once the movie runs, so the badge isn't seen twice;
    // navigationControllerDidShowViewControllerAnimated shows it again.
    setSelectedAchievementCellToAlpha(0);
}

void AchievementsViewController::markAchievementViewed(const AchievementPtr& achievement)
{
    if (!m_extendedStore)
        return;
    std::weak_ptr<AchievementsViewController> weak = sharedAs<AchievementsViewController>();
    m_extendedStore->markAchievementViewed(achievement, [weak](Result<AchievementPtr> result) {
        // A failed or empty answer leaves the entry as it was, so its caption stays.
        if (!result || !*result)
            return;
        AchievementPtr updated = *result;
        TaskQueues::main()->async([weak, updated] {
            auto self = weak.lock();
            if (!self || !self->m_countedAchievements)
                return;
            // The entry is looked up again by identifier because the list may have been rebuilt
            // while the store worked. Only this entry and its cell change, which spares a full
            // reload and keeps the grid's order.
            auto& entries = *self->m_countedAchievements;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i]->mostRecentAchievement()->identifier != updated->identifier)
                    continue;
                entries[i]->replaceMostRecentAchievementWithAchievement(updated);
                // The alpha helpers compare pointers, so the record in transit must be swapped
                // along with the entry's, or the selected cell would no longer be recognised on
                // return.
                if (self->m_transitioningAchievement)
                    self->m_transitioningAchievement = updated;
                if (auto cell = std::static_pointer_cast<AchievementsViewCell>(
                        self->m_collectionView->cellForItemAtIndexPath({ 0, static_cast<long>(i) })))
                    cell->setAchievement(updated);
                return;
            }
        });
    });
}

long AchievementsViewController::indexOfAchievement(const AchievementPtr& achievement) const
{
    if (!m_countedAchievements || !achievement)
        return kNotFound;
    auto& entries = *m_countedAchievements;
    for (size_t i = 0; i < entries.size(); ++i) {
        auto& recent = entries[i]->mostRecentAchievement();
        // The identifier finds a record again after a reload made new objects. A record without
        // one matches only by pointer, so a placeholder from before a reload is not found.
        if (recent == achievement
            || (!achievement->identifier.empty() && recent->identifier == achievement->identifier))
            return static_cast<long>(i);
    }
    return kNotFound;
}

std::shared_ptr<AchievementsViewCell> AchievementsViewController::cellForAchievement(
    const AchievementPtr& achievement) const
{
    long index = indexOfAchievement(achievement);
    if (index == kNotFound)
        return nullptr;
    return std::static_pointer_cast<AchievementsViewCell>(m_collectionView->cellForItemAtIndexPath({ 0, index }));
}

void AchievementsViewController::scrollToAchievement(const AchievementPtr& achievement)
{
    // Pending layout is applied first, since viewDidLayoutSubviews sets the grid's frame and the
    // cell size, and the scroll position depends on both.
    view()->layoutIfNeeded();
    long index = indexOfAchievement(achievement);
    if (index == kNotFound)
        return;
    m_collectionView->scrollToItemAtIndexPath({ 0, index }, CollectionViewScrollPosition::CenteredVertically, false);
}

void AchievementsViewController::setNonSelectedAchievementCellsToAlpha(double alpha)
{
    for (auto& cell : m_collectionView->visibleCells()) {
        auto shown = std::static_pointer_cast<AchievementsViewCell>(cell);
        // Compares pointers, not identifiers: the tapped cell and the field hold the same object.
        // Only visible cells are reached.
        if (shown->achievement() != m_transitioningAchievement)
            shown->setAlpha(alpha);
    }
}

void AchievementsViewController::setSelectedAchievementCellToAlpha(double alpha)
{
    for (auto& cell : m_collectionView->visibleCells()) {
        auto shown = std::static_pointer_cast<AchievementsViewCell>(cell);
        if (shown->achievement() == m_transitioningAchievement) {
            shown->setAlpha(alpha);
            return;
        }
    }
}
