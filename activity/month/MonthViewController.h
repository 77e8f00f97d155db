#pragma once

#include "activity/app/FitnessModel.h"
#include "activity/app/FitnessMonthRunTarget.h"
#include "activity/month/MonthScrollViewController.h"
#include "activity/navigation/PaletteViewController.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include <optional>

// The month calendar, root of the history stack: the year on the left of the bar, the month as its title and
// a today button; a day picked here opens the day pages. The titles follow the month scrolled into view and
// the current date set on the day pages. A mostly sideways drag peeks toward the week palette's layout and
// springs back on release.
class MonthViewController : public vyra::ViewController,
                            public MonthScrollViewDelegate,
                            public vyra::GestureRecognizerDelegate,
                            public FitnessMonthRunTarget {
public:
    static std::shared_ptr<MonthViewController> createWithModel(std::shared_ptr<FitnessModel> model);
    ~MonthViewController() override;
    std::string className() const override { return "MonthViewController"; }

    bool needsRefreshedData() const { return m_needsRefreshedData; }
    void setNeedsRefreshedData(bool needs) { m_needsRefreshedData = needs; }
    const std::shared_ptr<MonthScrollViewController>& scrollVC() const { return m_scrollVC; }
    const std::shared_ptr<PaletteViewController>& paletteVC() const { return m_paletteVC; }
    const std::shared_ptr<vyra::Label>& leftYearLabel() const { return m_leftYearLabel; }
    const std::shared_ptr<vyra::Label>& monthTitleLabel() const { return m_monthTitleLabel; }
    const std::shared_ptr<vyra::PanGestureRecognizer>& panGestureRecognizer() const { return m_panGestureRecognizer; }
    std::optional<vyra::Date> currentDateForNavigationTitle() const { return m_currentDateForNavigationTitle; }
    double panXMax() const { return m_panXMax; }
    // The last fraction the peek sent while dragged.
    double panXPercent() const { return m_panXPercent; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void todayButtonPressed();
    void dateSelected(vyra::Date date) override;
    void scrolledPastMonthWithDate(vyra::Date date) override;
    void handleMonthsViewGesture(vyra::PanGestureRecognizer& recognizer);

    bool gestureRecognizerShouldBegin(vyra::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        vyra::GestureRecognizer&, vyra::GestureRecognizer&) override
    {
        return true;
    }

    // The scripted runs drive the calendar through these.
    std::shared_ptr<vyra::ScrollView> scriptedRunScrollView() override;
    void scriptedRunTransitionPercent(float percent) override;
    void scriptedRunOpenDate(vyra::Date date) override;

    // The pattern of the year text in a locale: with its era where the locale counts years by era.
    static std::string yearPatternForLocale(const std::string& localeIdentifier);
    static std::string yearFromDate(vyra::Date date);
    // As yearFromDate, in a locale given (yearFromDate keeps the locale of its first use).
    static std::string yearFromDateInLocale(vyra::Date date, const std::string& localeIdentifier);
    static std::string monthFromDate(vyra::Date date);

    explicit MonthViewController(std::shared_ptr<FitnessModel> model);

private:
    void registerForNotifications();
    void updateBackButtonOnDateChange(const vyra::Notification& notification);
    bool isSameMonthAsCurrentMonth(vyra::Date date) const;
    void setBackTitle(const std::string& title);

    std::shared_ptr<FitnessModel> m_model;
    std::shared_ptr<vyra::Label> m_leftYearLabel;
    std::shared_ptr<vyra::Label> m_monthTitleLabel;
    std::shared_ptr<MonthScrollViewController> m_scrollVC;
    std::shared_ptr<PaletteViewController> m_paletteVC;
    float m_panXMax = 0;
    std::shared_ptr<vyra::PanGestureRecognizer> m_panGestureRecognizer;
    std::optional<vyra::Date> m_currentDateForNavigationTitle;
    float m_panXPercent = 0;
    float m_panXStart = 0;
    bool m_needsRefreshedData = false;
    vyra::EventCenter::TokenPtr m_dateChange;
};
