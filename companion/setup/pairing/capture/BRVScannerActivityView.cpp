/*
 * Covers its frame with a dark, nearly opaque fill and a running spinner; create() attaches the
 * spinner, and every layout pass centres it again.
 */
#include "companion/setup/pairing/capture/BRVScannerActivityView.h"

#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>

using namespace vyra;

std::shared_ptr<BRVScannerActivityView> BRVScannerActivityView::create(const Rect& frame)
{
    auto view = std::make_shared<BRVScannerActivityView>(frame);
    view->addSubview(view->m_spinner);
    return view;
}

BRVScannerActivityView::BRVScannerActivityView(const Rect& frame)
    : View(frame)
    , m_spinner(std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge))
{
    setBackgroundColor(Color::white(0.1, 0.9));
    m_spinner->startAnimating();
}

void BRVScannerActivityView::layoutSubviews()
{
    View::layoutSubviews();
    m_spinner->sizeToFit();
    Size size = m_spinner->frame().size;
    Rect b = bounds();
    // Flooring keeps the origin whole: a spinner 37 wide in a view 320 wide starts at 141, not
    // 141.5.
    m_spinner->setFrame({ std::floor((b.width() - size.width) / 2), std::floor((b.height() - size.height) / 2),
        size.width, size.height });
}
