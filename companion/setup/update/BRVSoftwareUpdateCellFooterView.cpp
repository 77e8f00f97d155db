/*
 * Shows a group's footer text in a passive text view and works out the height it needs.
 * initWithSpecifier() only remembers the group; layoutSubviews() copies the group's text into
 * m_text and the text view, and the sizing methods measure that copy. Until a layout has found
 * some text, the measured height is therefore 0.
 */
#include "companion/setup/update/BRVSoftwareUpdateCellFooterView.h"

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/CompanionPalette.h"

#include <cfloat>

using namespace vyra;

namespace {
// The update pane names this class by string in its install group, so the two strings must match.
ClassRegistry::Registrar<BRVSoftwareUpdateCellFooterView> s_registrar("BRVSoftwareUpdateCellFooterView");
}

BRVSoftwareUpdateCellFooterView::BRVSoftwareUpdateCellFooterView()
    : View(Rect {})
    , m_textView(std::make_shared<TextView>())
{
    m_textView->setBackgroundColor(Color::clear());
    m_textView->setShowsVerticalScrollIndicator(false);
    m_textView->setEditable(false);
    m_textView->setSelectable(false);
    m_textView->setScrollEnabled(false);
    m_textView->setTextColor(CompanionPalette::textColor());
    m_textView->setFont(Font::systemFont(13));
    addSubview(m_textView);
}

void BRVSoftwareUpdateCellFooterView::initWithSpecifier(const SpecifierPtr& group)
{
    // Held weakly: the footer does not keep the group alive, and once the group is gone the next
    // layout shows empty text.
    m_specifier = group;
}

void BRVSoftwareUpdateCellFooterView::layoutSubviews()
{
    View::layoutSubviews();
    auto group = m_specifier.lock();
    m_text = group ? group->footerText() : std::string();
    m_textView->setText(m_text);
    const auto insets = ListMetrics::kTextViewInsets;
    Rect b = bounds();
    // The text view adds its own insets, so they are taken off the margins to line up the text and
    // not the frame. A margin of 16 with an inset of 5 would put the frame at 11 and the text at
    // 16.
    double left = ListMetrics::kCellLeftMargin - insets.left;
    double right = ListMetrics::kCellRightMargin - insets.right;
    double width = std::max(0.0, b.width() - (left + right));
    Size fitted = m_textView->sizeThatFits({ width, DBL_MAX });
    m_textView->setFrame({ b.x() + left, b.y() + ListMetrics::kFooterTopMargin - insets.top, width, fitted.height });
}

Size BRVSoftwareUpdateCellFooterView::sizeThatFits(Size size) const
{
    if (m_text.empty())
        return { 0, 0 };
    double width = std::max(0.0, size.width - (ListMetrics::kCellLeftMargin + ListMetrics::kCellRightMargin));
    Size fitted = m_textView->sizeThatFits({ width, DBL_MAX });
    return { size.width, ListMetrics::kFooterTopMargin + ListMetrics::kFooterBottomMargin + fitted.height };
}

double BRVSoftwareUpdateCellFooterView::preferredHeightForWidth(double width)
{
    return sizeThatFits({ width, DBL_MAX }).height;
}
