/*
 * Shows a footer text in a label, with a button laid over it that takes the taps. The footer's
 * location and length say which part setColors colours as the link, and the button runs the action
 * stored last. A tap opens nothing by itself: openURL is a separate helper. Measuring and layout
 * use the same side and top margins, so the height asked for fits the text as it is laid out.
 */
#include "platform/ui/HyperlinkFooterView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/CompanionPalette.h"
#include "platform/ui/Label.h"

namespace vyra {

namespace {

constexpr double kSideMargin = 15;
constexpr double kTopMargin = 7;
constexpr double kBottomMargin = 10;

}

HyperlinkFooterView::HyperlinkFooterView(const Specifier::HyperlinkFooter& footer)
    : m_footer(footer)
{
    m_label = std::make_shared<Label>();
    m_label->setText(footer.text);
    m_label->setNumberOfLines(0);
    m_label->setFont(Font::systemFont(13));
    m_label->setTextColor(CompanionPalette::detailTextColor());

    m_link = Button::buttonWithType(ButtonType::Custom);
    m_link->setAccessibilityLabel(linkText());
    m_link->addAction(
        [this](Control&) {
            // A copy is called, so the action may replace itself through setLinkAction while it
            // runs. Without an action the tap does nothing.
            if (auto action = m_action)
                action();
        },
        ControlEvents::kTouchUpInside);
}

// Called from both didMoveToSuperview and layoutSubviews; a label that has a superview shows that
// the work is done.
void HyperlinkFooterView::ensureSubviews()
{
    // Added once the view is owned: subviews link to their superview through shared_from_this.
    if (m_label->superview())
        return;
    addSubview(m_label);
    addSubview(m_link);
}

void HyperlinkFooterView::didMoveToSuperview()
{
    View::didMoveToSuperview();
    ensureSubviews();
}

void HyperlinkFooterView::setColors(Color textColor, Color linkColor)
{
    m_label->setTextColor(textColor);
    AttributedString text(m_footer.text);
    // Clamped so that the range stays inside the text: with 10 characters, location 8 and length 5
    // give a length of 2.
    size_t location = std::min(m_footer.location, m_footer.text.size());
    size_t length = std::min(m_footer.length, m_footer.text.size() - location);
    TextAttributes link;
    link.foregroundColor = linkColor;
    text.addAttributes(link, { location, length });
    m_label->setAttributedText(text);
}

std::string HyperlinkFooterView::linkText() const
{
    return m_footer.text.substr(m_footer.location, m_footer.length);
}

void HyperlinkFooterView::setLinkAction(std::function<void()> action)
{
    m_action = std::move(action);
}

double HyperlinkFooterView::preferredHeightForWidth(double width) const
{
    return sizeThatFits({ width, 1e9 }).height;
}

Size HyperlinkFooterView::sizeThatFits(Size size) const
{
    if (m_footer.text.empty())
        return { 0, 0 };
    Size text = m_label->sizeThatFits({ std::max(0.0, size.width - 2 * kSideMargin), 1e9 });
    // At width 320 the text is measured at 290; if it needs 32 points, the height is 49.
    return { size.width, kTopMargin + text.height + kBottomMargin };
}

void HyperlinkFooterView::layoutSubviews()
{
    ensureSubviews();
    View::layoutSubviews();
    Rect b = bounds();
    double width = std::max(0.0, b.size.width - 2 * kSideMargin);
    Size text = m_label->sizeThatFits({ width, 1e9 });
    m_label->setFrame({ { kSideMargin, kTopMargin }, { width, text.height } });
    // The whole text answers the tap: a footer is short, and the link is what it is for.
    m_link->setFrame(m_footer.length ? m_label->frame() : Rect {});
    m_link->setHidden(m_footer.length == 0);
}

void HyperlinkFooterView::openURL(const std::string& url)
{
    if (auto application = Application::shared())
        application->openURL(url);
}

}
