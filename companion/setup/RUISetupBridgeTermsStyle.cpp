/*
 * Starts the style with a black background; nothing else is set.
 */
#include "companion/setup/RUISetupBridgeTermsStyle.h"

RUISetupBridgeTermsStyle::RUISetupBridgeTermsStyle()
{
    backgroundColor = vyra::Color::black();
}
