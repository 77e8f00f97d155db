/*
 * Shows one day as a shared picture of its number and a disc that marks today or a press.
 * setWeekStartIndex dates the cell, picks the picture and refreshes the disc; a significant time
 * change repeats only that last step. Presses rely on the today flag which that step stores.
 */
#include "activity/month/MonthDayCellLayer.h"

#include "platform/ui/ActivityRingsKit/ActivityFonts.h"
#include "platform/ui/ActivityRingsKit/ActivityTexts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/MemoryCache.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Transaction.h"

#include <atomic>
#include <cmath>

using namespace vyra;

namespace {

MemoryCache<std::string, ImagePtr>& dayNumberImages()
{
    static MemoryCache<std::string, ImagePtr> cache(64);
    return cache;
}

std::atomic<size_t> s_drawnImages { 0 };

double roundToPixels(double value)
{
    // A scale of zero or less counts as 1, which avoids dividing by zero. At scale 2, 5.3 becomes
    // 10.6, rounds to 11 and returns 5.5.
    double scale = Screen::mainScreen().scale() > 0 ? Screen::mainScreen().scale() : 1;
    return std::round(value * scale) / scale;
}

}

MonthDayCellLayer::MonthDayCellLayer()
    : m_tappableDayView(ActivityTappableDay::make<MonthTappableDay>())
{
    m_tappableDayView->setMasksToBounds(true);
}

std::shared_ptr<MonthDayCellLayer> MonthDayCellLayer::create()
{
    auto cell = std::make_shared<MonthDayCellLayer>();
    cell->addSublayer(cell->m_tappableDayView);
    // The cell owns the observer token, so a strong capture in the callback would keep the cell
    // alive and its destructor, which removes the token, would not run.
    std::weak_ptr<MonthDayCellLayer> weak = cell;
    cell->m_timeChange = EventCenter::defaultCenter().observe(
        kApplicationSignificantTimeChangeNotification, [weak](const Notification&) {
            if (auto self = weak.lock())
                self->updateTodayHighlighting();
        });
    return cell;
}

MonthDayCellLayer::~MonthDayCellLayer()
{
    if (m_timeChange)
        m_timeChange->remove();
}

int MonthDayCellLayer::setWeekStartIndex(Date weekStart, int index)
{
    Calendar calendar = Calendar::current();
    m_date = calendar.dateByAddingDays(weekStart, index);
    int day = calendar.components(m_date).day;
    m_tappableDayView->monthDayLabel()->setContents(reusedImageForDateString(ActivityTexts::numberText(day, 0)));
    updateTodayHighlighting();
    return day;
}

ImagePtr MonthDayCellLayer::reusedImageForDateString(const std::string& text)
{
    auto& cache = dayNumberImages();
    if (auto found = cache.objectForKey(text))
        return *found;
    Font font = ActivityFonts::displayFont(16);
    TextAttributes attributes;
    attributes.font = font;
    AttributedString string(text, attributes);
    Size size = ActivityTappableDay::boundingHeightForWidthWithAttributedString(26, &string).size;
    constexpr double kSide = ActivityTappableDay::kSize;
    auto context = GraphicsContext::createImageContext({ kSide, kSide }, false, Screen::mainScreen().scale());
    // Centres the number, with one point taken off the height so it sits slightly higher. A text
    // of 16 by 19 starts at x = 5 and y = (26 - 19 - 1) / 2 = 3.
    context->drawText(text, { roundToPixels((kSide - size.width) / 2), roundToPixels((kSide - size.height - 1) / 2) },
        font, Color::whiteColor());
    auto image = context->makeImage();
    ++s_drawnImages;
    cache.setObject(text, image);
    return image;
}

size_t MonthDayCellLayer::drawnImageCount()
{
    return s_drawnImages;
}

void MonthDayCellLayer::updateTodayHighlighting()
{
    m_isToday = Calendar::current().isDateInToday(m_date);
    m_tappableDayView->setCircleHiddenUpdateCircleColor(!m_isToday, m_isToday);
}

void MonthDayCellLayer::pressToTransition(bool down)
{
    Transaction::begin();
    Transaction::setAnimationDuration(kPressDuration);
    // Release hides the disc only when the day is not today, so today's disc survives a press.
    if (down)
        m_tappableDayView->circle()->setHidden(false);
    else if (!m_isToday)
        m_tappableDayView->circle()->setHidden(true);
    Transaction::commit();
}

void MonthDayCellLayer::setDayScalingWithinMainMonthAnimated(double t, bool, bool)
{
    // Only x and width move with t. From x 100, width 40 to x 60, width 30, a t of 0.5 gives x 80,
    // width 35.
    setFrame({ m_fullFrame.origin.x + (m_narrowFrame.origin.x - m_fullFrame.origin.x) * t, m_fullFrame.origin.y,
        m_fullFrame.size.width - (m_fullFrame.size.width - m_narrowFrame.size.width) * t, m_fullFrame.size.height });
}

void MonthDayCellLayer::layoutSublayers()
{
    constexpr double kSide = ActivityTappableDay::kSize;
    // In a cell 40 wide the day view starts at x = 7; its top lies 4 points above the cell's own.
    m_tappableDayView->setFrame({ (bounds().size.width - kSide) / 2, -4, kSide, kSide });
    m_tappableDayView->layoutSublayers();
}
