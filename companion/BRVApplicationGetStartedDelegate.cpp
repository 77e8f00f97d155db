/*
 * Passes both Start taps on to the shared application controller; a tap is dropped when there is
 * no such controller.
 */
#include "companion/BRVApplicationGetStartedDelegate.h"

#include "companion/BRVPreferencesAppController.h"

void BRVApplicationGetStartedDelegate::tappedStart()
{
    if (auto app = BRVPreferencesAppController::shared())
        app->tappedStart();
}

void BRVApplicationGetStartedDelegate::tappedStartInternal()
{
    if (auto app = BRVPreferencesAppController::shared())
        app->tappedStartInternal();
}
