/*
 * Builds and places the title that setup pages share. Loading the view creates the label and fills
 * it from the page's virtual titleString; each layout pass then measures the text and hangs it
 * from a fixed baseline. If a page asks for the content view, the label is moved into it, and the
 * same layout code goes on positioning it there.
 */
#include "companion/setup/flow/BRVSetupPageViewController.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <limits>

using namespace vyra;

BRVSetupPageViewController::BRVSetupPageViewController() = default;

void BRVSetupPageViewController::viewDidLoad()
{
    m_titleLabel = std::make_shared<Label>(Rect {});
    m_titleLabel->setFont(BRVSetupTitleFont());
    m_titleLabel->setTextColor(Color::whiteColor());
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setNumberOfLines(0);
    view()->addSubview(m_titleLabel);
    updateTitleLabel();
}

void BRVSetupPageViewController::updateTitleLabel()
{
    // Before the view is loaded there is no label and nothing to do; viewDidLoad calls this again
    // once it exists.
    if (!m_titleLabel)
        return;
    m_titleLabel->setText(titleString().value_or(std::string()));
    view()->setNeedsLayout();
}

Rect BRVSetupPageViewController::computedTitleFrame() const
{
    return m_titleLabel ? m_titleLabel->frame() : Rect {};
}

std::shared_ptr<View> BRVSetupPageViewController::contentView()
{
    if (m_contentView)
        return m_contentView;
    m_contentView = std::make_shared<View>(view()->bounds());
    if (m_titleLabel)
        m_contentView->addSubview(m_titleLabel);
    view()->addSubview(m_contentView);
    return m_contentView;
}

void BRVSetupPageViewController::viewDidLayoutSubviews()
{
    if (!m_titleLabel)
        return;
    double width = view()->bounds().width();
    // The 28 points leave at least 14 on each side of the centred title; the unlimited height lets
    // long text wrap.
    Size size = m_titleLabel->sizeThatFits({ width - 28, std::numeric_limits<double>::max() });
    m_titleLabel->setFrame(Screen::mainScreen().integralRect({ (width - size.width) / 2, 0, size.width, size.height }));
    double baseline = BRVValueForScreenSize(90, 95, 114) - (contentViewIsInAdjustedScrollView() ? 64 : 0);
    auto frame = m_titleLabel->frame();
    // Only y changes here. With a baseline of 90, less 64 in an adjusted scroll view, and a first
    // baseline 20 below the label's top, y is 6.
    frame.origin.y = baseline - m_titleLabel->firstBaseline();
    m_titleLabel->setFrame(frame);
}
