/*
 * Builds the gear as an image view with the gear image tinted white, or with no image when the
 * lookup finds none.
 */
#include "companion/setup/update/BRVSoftwareUpdateAnimatedIcon.h"

#include "companion/setup/flow/BRVWatchView.h"
#include "platform/ui/ImageView.h"

using namespace vyra;

std::shared_ptr<View> BRVSoftwareUpdateAnimatedIcon::outerGearView()
{
    auto gear = BRVDeviceImageNamed("gear");
    auto view = std::make_shared<ImageView>(gear ? gear->imageWithTintColor(Color::whiteColor()) : nullptr);
    view->setOpaque(true);
    return view;
}
