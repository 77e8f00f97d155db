/*
 * Tells a weakly held delegate of a new alpha before the base class applies it; zero means
 * invisible, and an unchanged value sends nothing.
 */
#include "signin/Mobile/Common/Sources/ZRMAlertView.h"

void ZRMAlertView::setAlpha(double alpha)
{
    if (alpha != this->alpha()) {
        if (auto owner = m_zrmAlertViewDelegate.lock()) {
            if (alpha == 0)
                owner->zrmAlertViewWillBecomeInvisible();
            else
                owner->zrmAlertViewWillBecomeVisible();
        }
    }
    vyra::AlertView::setAlpha(alpha);
}
