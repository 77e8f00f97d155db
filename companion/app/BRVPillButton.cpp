/*
 * Gives a button a pill background and sizes the button to that image, so the frame keeps its
 * origin but takes the image's width and height. Long titles shrink to fit between side insets of
 * four points.
 */
#include "companion/app/BRVPillButton.h"

#include "companion/app/BRVScreenSize.h"
#include "companion/app/BRVStyle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

using namespace vyra;

void brv_setTitlePillButtonWidth(Button& button, const std::string& title, double width)
{
    auto background = BRVPillImageWithMinimumSize(std::nullopt, false, width, 0);
    button.setBackgroundImage(background);
    button.setTitle(title);
    auto label = button.titleLabel();
    label->setAdjustsFontSizeToFitWidth(true);
    label->setTextAlignment(TextAlignment::Center);
    button.setTitleEdgeInsets({ 0, 4, 0, 4 });
    label->setFont(BRVAlternateMediumFont(BRVValueForScreenSize(15, 16, 16)));
    Rect frame = button.frame();
    button.setFrame({ frame.origin, background->size() });
}
