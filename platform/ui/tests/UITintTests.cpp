/*
 * Checks which tint a system button shows in its title: its own if it has one, otherwise that of
 * the view it sits in. One test moves a single button between two tinted views, the other looks at
 * the back button that a navigation bar makes for itself. Both read the title's colour directly
 * after the change, without a layout pass in between.
 */
#include "UIToolkitTestSupport.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class UITint : public vyra::testing::UIToolkitTest { };

// A system button made before it has a superview takes the tint of the view it is added to, and of the next.
TEST_F(UITint, AButtonTakesTheTintOfEachSuperviewItMovesInto)
{
    auto orange = std::make_shared<View>(Rect(0, 0, 100, 44));
    orange->setTintColor(Color::orange());
    auto green = std::make_shared<View>(Rect(0, 0, 100, 44));
    green->setTintColor(Color::greenColor());
    auto button = std::make_shared<Button>(ButtonType::System);
    button->setTitle("Back");
    // With no superview and no tint of its own, the button falls back to the window's default.
    EXPECT_EQ(button->titleLabel()->textColor(), Window::defaultTintColor());

    orange->addSubview(button);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::orange());
    green->addSubview(button);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::greenColor());
    // A tint of its own wins over the superview's.
    button->setTintColor(Color::redColor());
    // Moves once more on purpose, since a change of superview is the moment when an own tint could
    // be lost.
    orange->addSubview(button);
    EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
}

TEST_F(UITint, ANavigationBarTintedBeforeItsFirstBackButtonShowsItInThatTint)
{
    auto bar = std::make_shared<NavigationBar>();
    bar->setFrame({ 0, 0, 320, 44 });
    bar->setTintColor(Color::orange());
    // Two items are needed: the back button leads from the top item to the one below it.
    bar->setItems({ std::make_shared<NavigationItem>("List"), std::make_shared<NavigationItem>("Page") });
    std::shared_ptr<Button> back;
    for (const auto& view : bar->subviews()) {
        if (view->accessibilityIdentifier() == "BackButton")
            back = std::dynamic_pointer_cast<Button>(view);
    }
    // Stops here if no subview has the identifier or the one found is not a button, since the cast
    // gives null in that case.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->titleLabel()->textColor(), Color::orange());
}

}
