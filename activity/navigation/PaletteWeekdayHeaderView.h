/*
 * Keeps a strip of seven weekday letters in step with the navigation palette that holds it. The
 * letters live in one fixed array, and the highlighted and today pointers refer to entries of it,
 * so callers can compare pointers. Selecting a date moves the circle, expanding or collapsing
 * changes the strip's height, and the transition percent moves letters and caption together
 * between the week layout and the month layout.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/Font.h"
#include "platform/ui/NavigationPalette.h"
#include "platform/ui/TextLayer.h"
#include "platform/ui/View.h"

#include <array>
#include <memory>

class WeekPaletteTappableDay;

// The week palette's letters: one per day of the fitness week, the selected day circled, today coloured,
// the "goal" caption that slides in while the month calendar is panned, and the strip's height (70 pt
// expanded, 20 pt collapsed).
class PaletteWeekdayHeaderView : public vyra::View {
public:
    static constexpr double kExpandedHeight = 70;
    static constexpr double kCollapsedHeight = 20;
    static constexpr double kLetterSize = 20;
    static constexpr double kTransitionDuration = 0.4;

    static std::shared_ptr<PaletteWeekdayHeaderView> createWithNavigationPalette(
        const vyra::NavigationPalettePtr& palette, int firstWeekday);
    std::string className() const override { return "PaletteWeekdayHeaderView"; }

    void highlightWeekdayLabelForDateAndSetDay(vyra::Date date);
    bool isExpanded() const { return m_isExpanded; }
    void setIsExpanded(bool expanded);
    bool minimized() const { return m_minimized; }
    void setMinimized(bool minimized) { m_minimized = minimized; }
    float transitionPercent() const { return m_transitionPercent; }
    // Limits the value to 0..1 and ignores a change under 0.001: with 1 stored, 0.9995 leaves it
    // at 1.
    void setTransitionPercent(float percent);
    void pulseToday();
    double normalOriginX(int index) const;

    const std::array<std::shared_ptr<WeekPaletteTappableDay>, 7>& weekdayLabels() const { return m_weekdayLabels; }
    const std::shared_ptr<WeekPaletteTappableDay>& highlightedDay() const { return m_highlightedDay; }
    const std::shared_ptr<WeekPaletteTappableDay>& markedAsTodayDay() const { return m_markedAsTodayDay; }
    const vyra::TextLayerPtr& goalsLabel() const { return m_goalsLabel; }
    const vyra::ViewPtr& bottomBorder() const { return m_bottomBorder; }
    float leftPanelWidth() const { return m_leftPanelWidth; }

    void layoutSubviews() override;

    PaletteWeekdayHeaderView(const vyra::NavigationPalettePtr& palette, int firstWeekday);

private:
    void build();
    // Letter i's x at a transition progress t.
    double letterX(int index, float t) const;
    void placeCaption(float t);

    // Weak, so the header does not keep the palette alive; it has to be locked before each use.
    std::weak_ptr<vyra::NavigationPalette> m_containingPalette;
    // 1 is Sunday, 2 Monday and 7 Saturday. With 2, Tuesday's letter is at index 1; with 7 it is
    // at index 3.
    int m_firstWeekday;
    vyra::Font m_weekdaysFont;
    float m_leftPanelWidth = 0;
    vyra::ViewPtr m_weekdayView;
    vyra::TextLayerPtr m_goalsLabel;
    std::array<std::shared_ptr<WeekPaletteTappableDay>, 7> m_weekdayLabels;
    std::shared_ptr<WeekPaletteTappableDay> m_highlightedDay;
    // Null while today is itself the highlighted day, and while the selected date lies in another
    // week.
    std::shared_ptr<WeekPaletteTappableDay> m_markedAsTodayDay;
    vyra::ViewPtr m_bottomBorder;
    bool m_isExpanded = false;
    bool m_minimized = false;
    float m_transitionPercent = 0;
};
