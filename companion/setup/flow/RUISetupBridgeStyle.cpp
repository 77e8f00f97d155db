/*
 * Sets four colours in the constructor, after the base style is built, so they replace whatever
 * the base chose.
 */
#include "companion/setup/flow/RUISetupBridgeStyle.h"

#include "companion/app/BRVStyle.h"
#include "platform/ui/CompanionPalette.h"

RUISetupBridgeStyle::RUISetupBridgeStyle()
{
    backgroundColor = vyra::Color::black();
    textColor = vyra::Color::whiteColor();
    detailTextColor = vyra::CompanionPalette::detailTextColor();
    linkColor = BRVButtonTintColor();
}
