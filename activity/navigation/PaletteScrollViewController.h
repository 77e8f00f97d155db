#pragma once

#include "activity/data/FitnessThreeRingCache.h"
#include "platform/runtime/EventCenter.h"
#include "platform/ui/ActivityRingsKit/ActivityRingGroup.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <optional>
#include <vector>

// What the ring scroll tells the palette: a swipe to the week before (-1) or after (+1), a day tapped.
class PaletteScrollViewDelegate {
public:
    virtual ~PaletteScrollViewDelegate() = default;
    virtual void paletteScrolledInDirection(int) { }
    virtual void paletteDateSelected(vyra::Date) { }
};

// The weeks the palette works in: their first weekday (the store's for weekly goals, Monday without a
// store) and the first day of the week holding a date, in the current calendar.
namespace FitnessWeeks {
int firstWeekday();
vyra::Date startOfFitnessWeek(vyra::Date date);
}

// Draws the 21 ring groups of the palette's three weeks at centres given from its middle.
class PaletteRingsView : public vyra::View {
public:
    std::string className() const override { return "PaletteRingsView"; }
    std::vector<vyra::ActivityRingGroup>& groups() { return m_groups; }
    std::vector<vyra::Point>& centers() { return m_centers; }
    void drawRect(vyra::GraphicsContext& context, const vyra::Rect& rect) override;

private:
    std::vector<vyra::ActivityRingGroup> m_groups;
    std::vector<vyra::Point> m_centers;
};

// The palette's three weeks of rings (previous, shown, next) over a paging scroll view that shows nothing
// itself: a horizontal drag on the rings pages it, the rings follow its offset, and once it rests on the
// previous or next page the weeks shift by one and it returns to the middle. Rings come from the week
// cache's notifications; a tap picks the shown week's day under the finger.
class PaletteScrollViewController : public vyra::ViewController, public vyra::ScrollViewDelegate {
public:
    static constexpr int kGroupCount = 21;
    static constexpr double kRingDiameter = 40;
    static constexpr double kRingSpacing = 1.5;

    static std::shared_ptr<PaletteScrollViewController> create();
    ~PaletteScrollViewController() override;
    std::string className() const override { return "PaletteScrollViewController"; }

    void reloadViewDataAtDate(vyra::Date date);
    void refreshData();
    std::array<vyra::Date, 3> weekStartingDates() const { return m_weekStartingDates; }
    void scrollWeekViewToTargetAnimated(vyra::Point target, bool animated);
    int findStartingIndexOfGroupForDate(vyra::Date date) const;
    vyra::Point centerForRingAtIndexWithRingDiameter(int index, double diameter) const;

    void setDelegate(std::weak_ptr<PaletteScrollViewDelegate> delegate) { m_delegate = std::move(delegate); }
    const std::shared_ptr<vyra::ScrollView>& scrollView() const { return m_scrollView; }
    const std::shared_ptr<PaletteRingsView>& ringsView() const { return m_ringsView; }
    const std::vector<vyra::ActivityRingGroup>& groups() const { return m_ringsView->groups(); }
    bool wasTouched() const { return m_wasTouched; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void touchesBegan(const vyra::TouchList& touches) override;
    void touchesEnded(const vyra::TouchList& touches) override;

    void scrollViewDidScroll(vyra::ScrollView&) override;
    void scrollViewWillBeginDecelerating(vyra::ScrollView&) override;
    void scrollViewDidEndDecelerating(vyra::ScrollView&) override;
    void scrollViewDidEndScrollingAnimation(vyra::ScrollView&) override;

    PaletteScrollViewController();

private:
    void activityCacheUpdated(const vyra::Notification& notification);
    void fillRingsInWeekStartingDate(const WeekSummarySlots& slots, vyra::Date startDate);
    void recenterGroups();
    void prepareForScrollAnimationStart();
    void scrollAnimationFinished();
    void readjustOffsetIfNecessary();
    bool representsOffscreenPage(double x) const;
    void add(bool back);
    std::optional<vyra::Date> dayWithTouches(const vyra::TouchList& touches) const;
    double viewWidth() const;

    vyra::Point m_panAmount;
    std::shared_ptr<vyra::ScrollView> m_scrollView;
    std::shared_ptr<PaletteRingsView> m_ringsView = std::make_shared<PaletteRingsView>();
    bool m_wasTouched = false;
    std::array<vyra::Date, 3> m_weekStartingDates;
    std::optional<vyra::Date> m_dateTouched;
    std::weak_ptr<PaletteScrollViewDelegate> m_delegate;
    vyra::Size m_laidOutSize;
};
