/*
 * Assembles the item from a container view that holds a chevron, a label and a custom button
 * spanning both. The button carries the action and the accessibility label, while the other two
 * only give the look.
 */
#include "companion/setup/BRVFakeBackButtonItem.h"

#include "companion/app/BRVStyle.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"

using namespace vyra;

std::shared_ptr<BarButtonItem> BRVFakeBackButtonItem(
    const std::shared_ptr<Object>& target, std::function<void()> action)
{
    auto title = ResourceBundle::mainBundle()->localizedStringForKey("BACK", "", "Localizable");
    // Only a weak reference goes into the button's closure, so the item does not keep its target
    // alive; once the target is gone a tap does nothing.
    std::weak_ptr<Object> weakTarget = target;
    auto container = std::make_shared<View>(Rect {});
    auto button = Button::buttonWithType(ButtonType::Custom);
    button->addAction(
        [weakTarget, action](Control&) {
            if (weakTarget.lock() && action)
                action();
        },
        ControlEvents::kTouchUpInside);
    button->setAccessibilityLabel(title);
    auto chevron = std::make_shared<ImageView>(NavigationBar::backIndicatorImage());
    chevron->setTintColor(BRVButtonTintColor());
    chevron->sizeToFit();
    auto label = std::make_shared<Label>(Rect {});
    label->setText(title);
    label->setTextColor(BRVButtonTintColor());
    label->sizeToFit();
    // The label starts 4 points after the chevron: a 13-point chevron and a 40-point text give x =
    // 17 and a total width of 57.
    label->setFrame({ chevron->frame().width() + 4, 0, label->frame().width(), 24 });
    double width = label->frame().maxX();
    button->setFrame({ 0, 0, width, 24 });
    container->setFrame({ 0, 0, width, 24 });
    container->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
    container->addSubview(chevron);
    container->addSubview(label);
    // Added last so that it lies above the chevron and the label and receives the touches.
    container->addSubview(button);
    return std::make_shared<BarButtonItem>(container);
}
