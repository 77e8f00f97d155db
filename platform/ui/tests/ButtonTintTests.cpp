/*
 * Checks that a system button's title label takes its colour from a tint set after the title, and
 * that a title colour set on the button itself stays in place when the tint changes again.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

TEST(ButtonTint, ATitleInTheTintFollowsATintSetLater)
{
    vyra::testing::TaskEnvironment env;
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle(std::string("Cancel"));
    auto orange = Color::orange();
    button->setTintColor(orange);
    EXPECT_EQ(button->titleLabel()->textColor(), orange);
    // A colour of its own wins over the tint.
    button->setTitleColor(Color::redColor());
    button->setTintColor(Color::blueColor());
    EXPECT_EQ(button->titleLabel()->textColor(), Color::redColor());
}

}
