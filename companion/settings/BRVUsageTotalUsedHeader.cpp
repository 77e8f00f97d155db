/*
 * Draws a two-line header from three labels and keeps its height in step with their texts. Setting
 * a text sizes that label to fit and then recomputes the height, so the height is known before any
 * layout pass. When layout comes, the labels are measured again and placed: the title on the first
 * line, the available and used texts at the two ends of the second.
 */
#include "companion/settings/BRVUsageTotalUsedHeader.h"

#include "platform/ui/Font.h"

#include <algorithm>
#include <cmath>

using namespace vyra;

namespace {

// Counted twice in the height: once between the two lines and once below the second.
constexpr double kLineGap = 11;
constexpr double kSideInset = 15;
constexpr double kLabelGap = 6;

std::shared_ptr<Label> headerLabel()
{
    auto label = std::make_shared<Label>();
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color { 0.43, 0.43, 0.45, 1 });
    label->setBackgroundColor(Color::clear());
    return label;
}

}

BRVUsageTotalUsedHeader::BRVUsageTotalUsedHeader()
    : m_titleLabel(headerLabel())
    , m_usedLabel(headerLabel())
    , m_availableLabel(headerLabel())
{
    m_usedLabel->setTextAlignment(TextAlignment::Right);
    addSubview(m_titleLabel);
    addSubview(m_usedLabel);
    addSubview(m_availableLabel);
}

double BRVUsageTotalUsedHeader::topMargin() const
{
    // The companion runs on a phone (a tablet layout would take 24).
    return 15;
}

void BRVUsageTotalUsedHeader::setText(const std::shared_ptr<Label>& label, const std::string& text)
{
    label->setText(text);
    label->sizeToFit();
    recalcHeight();
}

void BRVUsageTotalUsedHeader::setName(const std::string& text)
{
    setText(m_titleLabel, text);
}
void BRVUsageTotalUsedHeader::setUsed(const std::string& text)
{
    setText(m_usedLabel, text);
}
void BRVUsageTotalUsedHeader::setAvailable(const std::string& text)
{
    setText(m_availableLabel, text);
}

// Reads the label frames, so it must run after sizeToFit. With a title 16 high and lower labels 16
// and 18 high, the result is 15 + 16 + 11 + 18 + 11 = 71.
void BRVUsageTotalUsedHeader::recalcHeight()
{
    m_height = topMargin() + m_titleLabel->frame().size.height + kLineGap
        + std::max(m_availableLabel->frame().size.height, m_usedLabel->frame().size.height) + kLineGap;
}

void BRVUsageTotalUsedHeader::layoutSubviews()
{
    View::layoutSubviews();
    double width = bounds().size.width;
    double side = kSideInset;
    // Stays at 0 for a view narrower than both insets, so the title never gets a negative width.
    double content = std::max(0.0, width - 2 * side);
    Size title = m_titleLabel->sizeThatFits({ content, 0 });
    m_titleLabel->setFrame({ { side, topMargin() }, { std::min(content, title.width), title.height } });
    double line = topMargin() + title.height + kLineGap;
    Size available = m_availableLabel->sizeThatFits({ 0, 0 });
    Size used = m_usedLabel->sizeThatFits({ 0, 0 });
    double availableWidth = available.width;
    double usedWidth = used.width;
    // Too wide together: share the line by their widths.
    if (available.width + used.width + kLabelGap > content && available.width + used.width > 0) {
        // With content 290 and both texts 200 wide, available gets floor(284 * 200 / 400) = 142
        // and used gets the remaining 142. Giving used the remainder makes both widths plus the
        // gap fill the line exactly despite the rounding. The test for a sum above 0 prevents a
        // division by zero.
        availableWidth = std::floor((content - kLabelGap) * available.width / (available.width + used.width));
        usedWidth = content - kLabelGap - availableWidth;
    }
    m_availableLabel->setFrame({ { side, line }, { availableWidth, available.height } });
    m_usedLabel->setFrame({ { width - side - usedWidth, line }, { usedWidth, used.height } });
}
