#pragma once

#include "activity/month/MonthWeekView.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ActivityRingsKit/ActivityRingGroupsViewController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <vector>

// The month screen hears the day picked and the month scrolled into view.
class MonthScrollViewDelegate {
public:
    virtual ~MonthScrollViewDelegate() = default;
    virtual void dateSelected(vyra::Date date) = 0;
    virtual void scrolledPastMonthWithDate(vyra::Date date) = 0;
};

// The endless column of week rows with a ring group behind every day. A fixed pool of 11 rows and 77 groups is
// recycled while scrolling (one row and its 7 groups at a time), so scrolling makes no views: the scroll
// content is only 128 points taller than the view and is put back to an offset of 64 whenever it strays more
// than 32 from it. The rings live in one rings view behind the scroller and are moved by centre.
class MonthScrollViewController : public vyra::ViewController,
                                  public vyra::ScrollViewDelegate,
                                  public FitMonthWeekViewDelegate {
public:
    static constexpr size_t kRowCount = 11;
    static constexpr size_t kGroupCount = kRowCount * 7;
    static constexpr double kRowGap = 9;
    static constexpr double kGroupSize = 80;
    static constexpr double kHomeOffset = 64;
    static constexpr double kRecentringTolerance = 32;
    static constexpr double kMonthTitleBandHalfWidth = 50;
    static constexpr double kTransitionDuration = 0.4;
    static constexpr double kPressDuration = 0.2;

    static std::shared_ptr<MonthScrollViewController> create();
    ~MonthScrollViewController() override;
    std::string className() const override { return "MonthScrollViewController"; }

    const std::shared_ptr<vyra::ScrollView>& scrollView() const { return m_scrollView; }
    const std::vector<std::shared_ptr<MonthWeekView>>& weekViews() const { return m_weekViews; }
    const std::vector<vyra::ActivityPlacedRingGroupPtr>& groups() const { return m_groups; }
    const std::shared_ptr<vyra::ActivityRingGroupsViewController>& ringsVC() const { return m_ringsVC; }
    double incrementAmount() const { return m_incrementAmount; }
    double transitionPercent() const { return m_transitionPercent; }
    std::weak_ptr<MonthScrollViewDelegate> monthScrollDelegate() const { return m_monthScrollDelegate; }
    void setMonthScrollDelegate(std::weak_ptr<MonthScrollViewDelegate> delegate)
    {
        m_monthScrollDelegate = std::move(delegate);
    }

    void viewDidLoad() override;

    // Shows the date's month: scrolls there when its first week is in the pool, else re-tiles around it.
    void scrollToDateWindowHeight(vyra::Date date, double windowHeight);
    // Asks the week cache again for every row.
    void refreshData();
    // The peek: rows and rings toward the palette's columns (0 to 1); the final call settles back to 0.
    void transitionPercentFinal(double percent, bool final);

    void scrollViewDidScroll(vyra::ScrollView& scrollView) override;
    void weekPressedOnDayDown(MonthWeekView& week, int32_t day, bool down) override;
    void weekCellSelected(MonthWeekView& week, vyra::Date date) override;

    // The fitness week before the one holding the 1st of the date's month: the first row at start-up.
    static vyra::Date earliestDateToTileForMonth(vyra::Date date);
    // Start of the fitness week holding the 1st of the date's month.
    static vyra::Date startOfFitnessWeekOfFirstOfMonth(vyra::Date date);
    double heightOffsetForWeekRow(size_t row) const;
    double centerXForRingAtPercent(size_t index, double percent) const;

    MonthScrollViewController();

private:
    void createRingVC();
    void relayoutRingGroups();
    void addAndRearrangeWeekviewsAndGroups();
    void resetDataToEmptyState(size_t first, size_t count);
    void updateDataForWeekAdjacentWeekAscending(
        MonthWeekView& week, const std::shared_ptr<MonthWeekView>& adjacent, bool ascending);
    std::shared_ptr<MonthWeekView> weekWithStartDate(vyra::Date date) const;
    void activityCacheUpdated(const vyra::Notification& notification);
    void setUpdatedPropertiesIndex(vyra::ActivityPlacedRingGroup& group, size_t index);
    void animateGroupToStartIndex(vyra::ActivityPlacedRingGroup& group, size_t index);
    void animateRingOnTouchCompletion(bool down, std::function<void(bool)> completion);
    void placeGroupsOfRow(size_t row, double backingOrigin);
    double liveCenterY(const vyra::ActivityPlacedRingGroup& group) const;
    double scaled(double small, double big) const;

    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::shared_ptr<vyra::ActivityRingGroupsViewController> m_ringsVC;
    std::vector<std::shared_ptr<MonthWeekView>> m_weekViews;
    std::vector<vyra::ActivityPlacedRingGroupPtr> m_groups;
    double m_incrementAmount = 0;
    vyra::Point m_panAmount;
    double m_transitionPercent = 0;
    vyra::ActivityPlacedRingGroupPtr m_pressedRingGroup;
    std::weak_ptr<MonthScrollViewDelegate> m_monthScrollDelegate;
    vyra::EventCenter::TokenPtr m_cacheToken;
};
