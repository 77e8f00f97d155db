/*
 * Builds and lays out a scrolling page made of a glyph, an optional header, bullets and an
 * optional footer. Each appearance creates the labels and the image view again from the stored
 * strings, then asks for layout. The layout pass stacks them downwards by text baseline and sizes
 * the content and scroll area to match. The scroll view is made on the first appearance and reused
 * after that.
 */
#include "companion/app/BRVAboutTextViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"

#include <cmath>
#include <limits>

using namespace vyra;

namespace {

// Fitting size of a label for a width.
Size fit(const Label& label, double width)
{
    // The height is left unbounded so that only the width limits the text, and the label reports
    // the height it needs once wrapped.
    return label.sizeThatFits({ width, std::numeric_limits<double>::max() });
}

// Snaps a position to whole device pixels. At scale 2, 10.3 becomes 20.6, rounds to 21 and gives
// 10.5.
double roundToPixels(double value)
{
    double scale = Screen::mainScreen().scale();
    return std::round(value * scale) / scale;
}

}

std::shared_ptr<Label> BRVAboutTextViewController::makeLabel(const std::string& text) const
{
    auto label = std::make_shared<Label>(Rect {});
    label->setFont(BRVAlternateRegularFont(BRVValueForScreenSize(15, 16, 16)));
    label->setTextColor(Color::whiteColor());
    label->setBackgroundColor(Color::clear());
    // Zero lifts the line limit, so long texts wrap instead of being cut.
    label->setNumberOfLines(0);
    label->setText(text);
    return label;
}

void BRVAboutTextViewController::viewWillAppear(bool animated)
{
    BRVAboutViewController::viewWillAppear(animated);
    view()->setBackgroundColor(CompanionPalette::backgroundColor());

    // Built anew on every appearance: drop what the last one made.
    for (const auto& old :
        std::initializer_list<std::shared_ptr<View>> { m_headerLabel, m_headerGlyphImageView, m_footerLabel }) {
        // The header and footer are null when their strings were unset, and all three are null on
        // the first appearance.
        if (old)
            old->removeFromSuperview();
    }
    for (const auto& old : m_bulletLabels)
        old->removeFromSuperview();

    auto content = contentView();
    // Done once: the content view moves from the page into the scroll view. Repeating it would
    // nest the content in a new scroll view each time.
    if (!m_scrollView) {
        m_scrollView = std::make_shared<ScrollView>(view()->bounds());
        content->removeFromSuperview();
        m_scrollView->addSubview(content);
        view()->addSubview(m_scrollView);
    }

    m_headerLabel = m_headerString ? makeLabel(*m_headerString) : nullptr;
    m_headerGlyphImageView = std::make_shared<ImageView>(headerGlyph());
    m_bulletLabels.clear();
    auto bundle = ResourceBundle::mainBundle();
    // Bullets are stored as keys and translated here, while the header and footer strings are
    // shown as given.
    for (const auto& key : m_bullets)
        m_bulletLabels.push_back(makeLabel(bundle->localizedStringForKey(key, {}, "OptinDescriptions")));
    m_footerLabel = m_footerString ? makeLabel(*m_footerString) : nullptr;

    if (m_headerLabel)
        content->addSubview(m_headerLabel);
    content->addSubview(m_headerGlyphImageView);
    for (const auto& label : m_bulletLabels)
        content->addSubview(label);
    if (m_footerLabel)
        content->addSubview(m_footerLabel);
    // The new views have no useful frames yet; this request leads to viewDidLayoutSubviews(),
    // which places them.
    view()->setNeedsLayout();
}

void BRVAboutTextViewController::viewDidLayoutSubviews()
{
    BRVAboutViewController::viewDidLayoutSubviews();
    // Layout can run before the first appearance has built the views.
    if (!m_scrollView || !m_headerGlyphImageView)
        return;
    double width = view()->bounds().width();
    double margin = BRVValueForScreenSize(24, 28.5, 31);
    double gap = BRVValueForScreenSize(17.5, 19, 19);
    m_scrollView->setFrame(view()->bounds());

    // Glyph under the title.
    Size glyphSize = m_headerGlyphImageView->sizeThatFits({});
    // The glyph hangs from the title's last baseline, so a title that wraps to more lines pushes
    // it down.
    double titleBaseline = titleLabel() ? titleLabel()->frame().origin.y + titleLabel()->lastBaseline() : 0;
    m_headerGlyphImageView->setFrame({ roundToPixels((width - glyphSize.width) / 2),
        roundToPixels(titleBaseline + BRVValueForScreenSize(43.5, 38.5, 43)), glyphSize.width, glyphSize.height });
    double glyphBottom = m_headerGlyphImageView->frame().origin.y + glyphSize.height;

    double bottom = 0;
    double baseline = 0;
    if (m_headerLabel) {
        Size size = fit(*m_headerLabel, width - 2 * margin);
        // The label gets its final size at a provisional position first, because its baselines are
        // read next.
        m_headerLabel->setFrame({ margin, 0, size.width, size.height });
        // Places the first line's baseline, not the frame's top, at a fixed distance below the
        // glyph. With the glyph ending at 200, a distance of 26.5 and a first baseline of 15, the
        // top is 211.5.
        double top = glyphBottom + BRVValueForScreenSize(31.5, 26.5, 43) - m_headerLabel->firstBaseline();
        m_headerLabel->setFrame({ margin, top, size.width, size.height });
        baseline = top + m_headerLabel->lastBaseline();
        bottom = top + size.height;
    }
    for (const auto& label : m_bulletLabels) {
        // Bullets start at 30 and end at the right margin. For a width of 320 and a margin of 28.5
        // the limit is 261.5, which ends at 291.5.
        Size size = fit(*label, width - (margin + 30));
        // The gap runs from the previous text's last baseline to this frame's top. From baseline
        // 100 with a gap of 19 the top is 119; if the last baseline is 40 further down, the next
        // bullet starts at 178.
        label->setFrame({ 30, baseline + gap, size.width, size.height });
        baseline = label->frame().origin.y + label->lastBaseline();
        bottom = label->frame().origin.y + size.height;
    }
    if (m_footerLabel) {
        Size size = fit(*m_footerLabel, width - 2 * margin);
        m_footerLabel->setFrame({ margin, 0, size.width, size.height });
        double previous = m_bulletLabels.empty() ? 0 : baseline;
        double top = previous + 2 * gap - m_footerLabel->firstBaseline();
        m_footerLabel->setFrame({ margin, top, size.width, size.height });
        bottom = top + size.height;
    }
    // The content view and the scroll area take the same height, the bottom of the last label
    // placed.
    contentView()->setFrame({ 0, 0, width, bottom });
    m_scrollView->setContentSize({ width, bottom });
}
