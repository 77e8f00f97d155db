/*
 * Sets the background after the base constructor, so black wins.
 */
#include "companion/setup/pages/terms/RUISetupBridgeTermsStyle.h"

RUISetupBridgeTermsStyle::RUISetupBridgeTermsStyle()
{
    backgroundColor = vyra::Color::black();
}
