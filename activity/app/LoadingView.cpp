/*
 * Shows either a centred spinner or a splash message on black. The splash is built on first use
 * and kept when taken down, so a later showing reuses it.
 */
#include "activity/app/LoadingView.h"

#include "activity/app/FitnessAnimations.h"

using namespace vyra;

std::shared_ptr<LoadingView> LoadingView::create(const Rect& frame)
{
    auto view = std::shared_ptr<LoadingView>(new LoadingView(frame));
    view->setBackgroundColor(Color::black());
    view->m_indicator = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    // The centre is in this view's own coordinates, so it uses the frame's size and not its
    // origin.
    view->m_indicator->setCenter({ frame.width() / 2, frame.height() / 2 });
    view->addSubview(view->m_indicator);
    return view;
}

void LoadingView::showLoadingIndicator()
{
    if (m_splash)
        m_splash->removeFromSuperview();
    m_indicator->startAnimating();
}

void LoadingView::showSplashMessageAnimated()
{
    if (!m_splash) {
        // A new splash starts transparent and at 0.9 of its size, which gives the animations below
        // a distance to cover.
        m_splash = SplashMessageView::create(bounds());
        m_splash->setAlpha(0);
        m_splash->setTransform(AffineTransform::scale(kSplashStartScale, kSplashStartScale));
    }
    m_indicator->stopAnimating();
    addSubview(m_splash);
    // Both animations start from the splash's present values, so one already at full opacity and
    // size is not sent back to the start. The matrix entry a is the horizontal scale.
    FitnessAnimations::animateOpacity(m_splash, m_splash->alpha(), 1, kSplashDuration);
    FitnessAnimations::animateScale(m_splash, m_splash->transform().a, 1, kSplashDuration);
}
