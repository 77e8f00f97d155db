/*
 * Declares the controller that is at once the grid's data source and delegate, the navigation
 * delegate and the grid's side of both badge transitions. These roles meet in a few shared fields:
 * the entries fill the cells, and the record in transit links a tap to the animators and to the
 * clean-up after the return. loadView must have run before the methods that reach into the
 * collection view.
 */
#pragma once

#include "activity/achievements/AchievementsDetailMovieTransitionAnimator.h"
#include "activity/achievements/AchievementsViewCell.h"
#include "activity/achievements/CountedAchievement.h"
#include "platform/store/HealthRecordStore.h"
#include "platform/ui/ActivityRingsKit/ActivityCrossFadeZoomAnimator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

// The achievements tab: a three-column grid of every kind shown, earned records grouped by kind, with a "new"
// caption until a record's detail was shown. A tap fades the other badges and opens the detail, zooming a
// placeholder's badge there and back.
class AchievementsViewController : public vyra::ViewController,
                                   public vyra::CollectionViewDataSource,
                                   public vyra::CollectionViewDelegate,
                                   public vyra::NavigationControllerDelegate,
                                   public vyra::ActivityZoomTransitionSupport,
                                   public AchievementsDetailMovieTransitionAnimatorDelegate {
public:
    static constexpr double kFadeDuration = 1.0 / 3;
    // Answer of indexOfAchievement when nothing matches. It must be tested before it goes into an
    // index path, as cellForAchievement and scrollToAchievement do.
    static constexpr long kNotFound = 0x7fffffff;
    static constexpr double kMoviePauseTime = 1.6833333333333333;

    static std::shared_ptr<AchievementsViewController> create();
    ~AchievementsViewController() override;
    std::string className() const override { return "AchievementsViewController"; }

    // Null until the first fetch answered.
    const std::optional<std::vector<std::shared_ptr<CountedAchievement>>>& countedAchievements() const
    {
        return m_countedAchievements;
    }
    const std::shared_ptr<vyra::CollectionView>& collectionView() const { return m_collectionView; }
    const std::shared_ptr<vyra::CollectionViewFlowLayout>& collectionViewLayout() const { return m_layout; }
    const AchievementPtr& transitioningAchievement() const { return m_transitioningAchievement; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    size_t collectionViewNumberOfItemsInSection(vyra::CollectionView&, size_t section) override;
    vyra::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        vyra::CollectionView&, const vyra::IndexPath& indexPath) override;
    void collectionViewDidSelectItemAtIndexPath(vyra::CollectionView&, const vyra::IndexPath& indexPath) override;

    vyra::ViewControllerAnimatedTransitioningPtr navigationControllerAnimationControllerForOperation(
        vyra::NavigationController&, vyra::NavigationControllerOperation operation,
        const std::shared_ptr<vyra::ViewController>& from, const std::shared_ptr<vyra::ViewController>& to) override;
    void navigationControllerDidShowViewControllerAnimated(
        vyra::NavigationController&, const std::shared_ptr<vyra::ViewController>& controller, bool animated) override;
    void setUpForZoomTransitionAnimator(vyra::ActivityCrossFadeZoomAnimator& animator) override;
    // Empty when the record in transit has no cell to start from.
    std::optional<vyra::Rect> startingFrameForDetailMovieTransition() override;
    void detailMovieTransitionAnimatorDidStartMovie() override;
    const std::shared_ptr<AchievementsDetailMovieTransitionAnimator>& detailTransitionAnimator() const
    {
        return m_detailTransitionAnimator;
    }

    // Matches against the newest record of each entry; older records in a group are not searched.
    long indexOfAchievement(const AchievementPtr& achievement) const;
    std::shared_ptr<AchievementsViewCell> cellForAchievement(const AchievementPtr& achievement) const;
    // Scrolls a found entry to the middle; an achievement no entry holds leaves the grid where it is.
    void scrollToAchievement(const AchievementPtr& achievement);
    // Returns before the entries change; the new list arrives later on the main queue.
    void reloadAchievements();

    // Public because make_shared in create() needs it. Use create(), since the callbacks need an
    // object held by a shared pointer.
    AchievementsViewController() = default;

private:
    void configureLayoutForOverview();
    void markAchievementViewed(const AchievementPtr& achievement);
    void setNonSelectedAchievementCellsToAlpha(double alpha);
    void setSelectedAchievementCellToAlpha(double alpha);

    // Null when no health store was available; marking a record viewed then does nothing.
    vyra::HealthRecordStorePtr m_extendedStore;
    // Zero while no handler is registered; the destructor uses it to unregister.
    int64_t m_addedHandler = 0;
    // Unset before the first answer, which is what makes viewDidLoad fetch; an engaged list is
    // replaced as a whole by each reload.
    std::optional<std::vector<std::shared_ptr<CountedAchievement>>> m_countedAchievements;
    std::shared_ptr<vyra::CollectionViewFlowLayout> m_layout;
    std::shared_ptr<vyra::CollectionView> m_collectionView;
    // Set from the tap until the fade after the return ends. While it is null the navigation
    // callbacks leave transitions alone.
    AchievementPtr m_transitioningAchievement;
    // Holds the detail from the push until the return is complete.
    std::shared_ptr<vyra::ViewController> m_detail;
    // Made on the push of an earned badge with a movie and used again for its pop; null for a
    // badge without one.
    std::shared_ptr<AchievementsDetailMovieTransitionAnimator> m_detailTransitionAnimator;
};
