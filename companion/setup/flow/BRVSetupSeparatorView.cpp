/*
 * Draws the separator with one horizontal gradient sublayer, created in the constructor and
 * refitted to the view on each layout pass.
 */
#include "companion/setup/flow/BRVSetupSeparatorView.h"

#include "platform/ui/Screen.h"

using namespace vyra;

BRVSetupSeparatorView::BRVSetupSeparatorView()
    : BRVSetupSeparatorView(Rect {})
{
}

BRVSetupSeparatorView::BRVSetupSeparatorView(const Rect& frame)
    : View(frame)
    , m_gradient(GradientLayer::create())
{
    Color line = Color::white(0.44);
    m_gradient->setColors({ line.withAlpha(0), line, line, line.withAlpha(0) });
    // One location per colour: on a 300-point line each fade takes 21 points.
    m_gradient->setLocations({ 0, 0.07, 0.93, 1 });
    m_gradient->setStartPoint({ 0, 0 });
    m_gradient->setEndPoint({ 1, 0 });
    m_gradient->setFrame(bounds());
    layer()->addSublayer(m_gradient);
}

Size BRVSetupSeparatorView::sizeThatFits(Size) const
{
    auto& screen = Screen::mainScreen();
    return { screen.bounds().size.width - 30, 1 / screen.scale() };
}

void BRVSetupSeparatorView::layoutSubviews()
{
    View::layoutSubviews();
    // The default constructor starts with an empty frame, so the gradient gets its real size here.
    m_gradient->setFrame(bounds());
}
