/*
 * Lays out seven weekday letters, a caption and a bottom line, and marks the chosen day and today
 * among the letters. One value, m_transitionPercent, moves the letters between the columns of the
 * palette's rings at 0 and the narrower month columns at 1, while the caption slides in from the
 * left. Layout and transition share letterX and placeCaption, so a layout in mid-transition keeps
 * everything in place. The letters are stored from the first weekday on, so a weekday number must
 * be turned into an index before use.
 */
#include "activity/navigation/PaletteWeekdayHeaderView.h"

#include "activity/month/WeekPaletteTappableDay.h"
#include "activity/util/FitnessStrings.h"
#include "activity/util/FitnessViewAdditions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/ui/ActivityRingsKit/ActivityColorSet.h"
#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

constexpr double kCaptionFontSize = 11;
constexpr double kPulseDuration = 0.2;
constexpr double kPulseScale = 1.1;
const Color kLetterColor = Color::white(1.0, 0.4);

// The caption's panel: seven month columns are this much narrower than the palette's ring columns.
constexpr float kLeftPanelWidth = 7 * ((80.0f / 2 + 4) + 1.25f - (60.0f / 2 + 4));

Date startOfWeek(Date date, int firstWeekday, const Calendar& calendar)
{
    // The result is the start of a day, so two dates of one week give equal values. With a first
    // weekday of 7 and a date on weekday 2, it goes back (2 - 7 + 7) % 7 = 2 days.
    Date day = calendar.startOfDay(date);
    int back = (calendar.components(day).weekday - firstWeekday + 7) % 7;
    return calendar.dateByAddingDays(day, -back);
}

}

PaletteWeekdayHeaderView::PaletteWeekdayHeaderView(const NavigationPalettePtr& palette, int firstWeekday)
    : View(palette ? palette->bounds() : Rect {})
    , m_containingPalette(palette)
    , m_firstWeekday(std::clamp(firstWeekday, 1, 7))
    , m_weekdaysFont(ActivityFonts::displayFont(kCaptionFontSize))
{
}

std::shared_ptr<PaletteWeekdayHeaderView> PaletteWeekdayHeaderView::createWithNavigationPalette(
    const NavigationPalettePtr& palette, int firstWeekday)
{
    auto header = std::make_shared<PaletteWeekdayHeaderView>(palette, firstWeekday);
    header->build();
    return header;
}

// Runs once, straight after construction; a second run would add every layer and view again.
void PaletteWeekdayHeaderView::build()
{
    // The caption waits to the left of x = 0, and clipping keeps it out of sight there.
    if (auto palette = m_containingPalette.lock())
        palette->setClipsToBounds(true);
    m_weekdayView = std::make_shared<View>(Rect { 0, 0, bounds().width(), 24 });
    m_weekdayView->setAutoresizingMask(AutoresizingMask::kFlexibleWidth);
    addSubview(m_weekdayView);

    auto symbols = DateText::veryShortWeekdaySymbols(LocaleServices::currentLocaleIdentifier());
    for (int i = 0; i < 7; ++i) {
        auto letter = ActivityTappableDay::make<WeekPaletteTappableDay>();
        letter->setFontTextColor(m_weekdaysFont, kLetterColor);
        // With a first weekday of 2, the first letter takes symbols[1], and the last wraps round
        // to symbols[0].
        letter->setText(symbols[static_cast<size_t>((m_firstWeekday + i - 1) % 7)]);
        m_weekdayView->layer()->addSublayer(letter);
        m_weekdayLabels[static_cast<size_t>(i)] = letter;
    }

    m_goalsLabel = TextLayer::create();
    m_goalsLabel->setFont(m_weekdaysFont);
    m_goalsLabel->setFontSize(m_weekdaysFont.pointSize());
    m_goalsLabel->setContentsScale(Screen::mainScreen().scale());
    m_goalsLabel->setAlignmentMode(TextLayer::Alignment::Center);
    m_goalsLabel->setForegroundColor(Color::whiteColor());
    m_goalsLabel->setString(FitnessStrings::localized("goal"));
    m_weekdayView->layer()->addSublayer(m_goalsLabel);

    m_bottomBorder = std::make_shared<View>();
    m_bottomBorder->setBackgroundColor(Color::white(0.3, 1.0));
    addSubview(m_bottomBorder);

    // Layout uses the caption, the letters and the border without checking them, so it must come
    // after all of them are made.
    layoutSubviews();
    highlightWeekdayLabelForDateAndSetDay(Clock::currentDate());
}

// Uses the same margin and step as centerForRingAtIndexWithRingDiameter, so change both together.
// With the small values, index 2 gives 3.5 + 91 + 10 = 104.5, which is 10 to the right of that
// ring's left edge.
double PaletteWeekdayHeaderView::normalOriginX(int index) const
{
    return FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 3.5, 19)
        + index * FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 45.5, 56) + 10;
}

double PaletteWeekdayHeaderView::letterX(int index, float t) const
{
    double normal = normalOriginX(index);
    double month = m_leftPanelWidth + FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 0, 14)
        + index * (FitnessViewAdditions::scaledValueForSmallWidthBigWidth(*this, 30, 40) + 6);
    return normal + t * (month - normal);
}

void PaletteWeekdayHeaderView::placeCaption(float t)
{
    Size size = m_goalsLabel->preferredFrameSize();
    double height = bounds().height();
    // The caption starts a full panel width outside, at -78.75 for t = 0, and reaches x = 0 at t =
    // 1.
    m_goalsLabel->setFrame({ m_leftPanelWidth * (t - 1), (height - size.height) / 2, size.width, size.height });
}

void PaletteWeekdayHeaderView::layoutSubviews()
{
    View::layoutSubviews();
    // Must be set before letterX and placeCaption, which both read it.
    m_leftPanelWidth = kLeftPanelWidth;
    Size caption = m_goalsLabel->preferredFrameSize();
    m_goalsLabel->setFrame(
        { 3 - m_leftPanelWidth, (bounds().height() - caption.height) / 2, caption.width, caption.height });
    for (int i = 0; i < 7; ++i) {
        auto& letter = m_weekdayLabels[static_cast<size_t>(i)];
        letter->setFrame({ letterX(i, m_transitionPercent), 1, kLetterSize, kLetterSize });
        letter->layoutSublayers();
    }
    if (m_transitionPercent > 0)
        placeCaption(m_transitionPercent);
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    // Rounds the line to whole pixels and never below one: a scale of 2 gives 1 pixel or 0.5 pt,
    // and a scale of 3 gives 2 pixels or about 0.67 pt.
    double hairline = std::max(1.0, std::round(0.5 * scale)) / scale;
    m_bottomBorder->setFrame({ 0, bounds().height() - hairline, bounds().width(), hairline });
}

void PaletteWeekdayHeaderView::highlightWeekdayLabelForDateAndSetDay(Date date)
{
    Calendar calendar = Calendar::current();
    Date now = Clock::currentDate();
    int w = calendar.components(date).weekday;
    bool sameWeek = startOfWeek(date, m_firstWeekday, calendar) == startOfWeek(now, m_firstWeekday, calendar);
    int t = calendar.components(now).weekday;
    bool isToday = calendar.startOfDay(date) == calendar.startOfDay(now);

    // The old marks go first, because the new ones may fall on the same letters.
    if (m_highlightedDay)
        m_highlightedDay->setCircleHiddenUpdateCircleColor(true, false);
    if (m_markedAsTodayDay)
        m_markedAsTodayDay->setTextColorHighlighted(false);
    m_markedAsTodayDay = nullptr;

    m_highlightedDay = m_weekdayLabels[static_cast<size_t>((w - m_firstWeekday + 7) % 7)];
    m_highlightedDay->setCircleHiddenUpdateCircleColor(false, isToday);
    // Today gets its own mark only when it lies in the week of the chosen date and is not itself
    // the chosen day, whose circle already shows it through isToday.
    if (sameWeek && !isToday) {
        m_markedAsTodayDay = m_weekdayLabels[static_cast<size_t>((t - m_firstWeekday + 7) % 7)];
        m_markedAsTodayDay->setTextColorHighlighted(true);
    }
    for (auto& letter : m_weekdayLabels)
        letter->setNeedsDisplay();
}

// Collapsing hides the marks, but expanding does not restore them; the caller has to highlight the
// day again. The containing palette is resized along with the header, and the final layout moves
// the border to the new bottom edge.
void PaletteWeekdayHeaderView::setIsExpanded(bool expanded)
{
    m_isExpanded = expanded;
    if (!expanded) {
        if (m_highlightedDay)
            m_highlightedDay->setCircleHiddenUpdateCircleColor(true, false);
        if (m_markedAsTodayDay)
            m_markedAsTodayDay->setTextColorHighlighted(false);
    }
    double height = expanded ? kExpandedHeight : kCollapsedHeight;
    Rect frame = this->frame();
    frame.size.height = height;
    setFrame(frame);
    if (auto palette = m_containingPalette.lock()) {
        Rect paletteFrame = palette->frame();
        paletteFrame.size = { frame.width(), height };
        palette->setFrame(paletteFrame);
    }
    layoutSubviews();
}

void PaletteWeekdayHeaderView::setTransitionPercent(float percent)
{
    float t = std::clamp(percent, 0.0f, 1.0f);
    // Tiny steps are skipped without being stored, so they add up against the last value applied
    // and are not lost.
    if (std::fabs(t - m_transitionPercent) < 0.001f)
        return;
    m_transitionPercent = t;
    Transaction::begin();
    Transaction::setAnimationDuration(kTransitionDuration);
    // While t is above 0 the layers jump straight to their places and follow the caller's steps.
    // At 0 actions stay on, so they glide back over kTransitionDuration.
    Transaction::setDisableActions(t != 0);
    placeCaption(t);
    for (int i = 0; i < 7; ++i) {
        auto& letter = m_weekdayLabels[static_cast<size_t>(i)];
        Rect frame = letter->frame();
        frame.origin.x = letterX(i, t);
        letter->setFrame(frame);
    }
    Transaction::commit();
}

// Pulses the circle of the highlighted day, whether or not that is today. It grows to 1.1 in 0.2 s
// and shrinks back in the same time, and does nothing before a day has been highlighted.
void PaletteWeekdayHeaderView::pulseToday()
{
    if (!m_highlightedDay)
        return;
    auto pulse = BasicAnimation::create("transform");
    pulse->setFromValue(AnimationValue(AffineTransform::scale(1, 1)));
    pulse->setToValue(AnimationValue(AffineTransform::scale(kPulseScale, kPulseScale)));
    pulse->setDuration(kPulseDuration);
    pulse->setAutoreverses(true);
    m_highlightedDay->circle()->addAnimation(pulse, "transform");
}
