/*
 * Checks which view a touch lands on, first by asking a bare view tree and then by tapping
 * controls through a window. The search prefers the front view and its deepest child, and passes
 * over views that are hidden, fully transparent or closed to interaction. The second test relies
 * on those rules to tap controls beneath a covering view.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(UIHitTesting, DeepestVisibleInteractiveViewWinsFrontMostFirst)
{
    vyra::testing::TaskEnvironment env;
    auto root = std::make_shared<View>(Rect(0, 0, 200, 200));
    auto back = std::make_shared<View>(Rect(0, 0, 100, 100));
    auto front = std::make_shared<View>(Rect(50, 50, 100, 100));
    auto child = std::make_shared<View>(Rect(10, 10, 20, 20)); // in front's coordinates: 60...80
    root->addSubview(back);
    root->addSubview(front);
    front->addSubview(child);
    EXPECT_EQ(root->hitTest({ 70, 70 }), child);
    EXPECT_EQ(root->hitTest({ 55, 55 }), front); // overlap: the later subview is in front
    EXPECT_EQ(root->hitTest({ 20, 20 }), back);
    EXPECT_EQ(root->hitTest({ 190, 10 }), root);
    // Outside the root's own bounds there is no hit at all, not even the root.
    EXPECT_EQ(root->hitTest({ 250, 10 }), nullptr);

    front->setUserInteractionEnabled(false); // its subtree no longer takes touches
    EXPECT_EQ(root->hitTest({ 70, 70 }), back);
    front->setUserInteractionEnabled(true);
    child->setHidden(true);
    EXPECT_EQ(root->hitTest({ 70, 70 }), front);
    // Zero alpha counts as hidden, so the touch falls through to the view behind.
    front->setAlpha(0);
    EXPECT_EQ(root->hitTest({ 70, 70 }), back);

    // Bounds origin (scrolling) shifts the subviews.
    front->setAlpha(1);
    child->setHidden(false);
    front->setBounds({ 0, 10, 100, 100 });
    // The child now starts at 50 + 10 - 10 = 50 down the root, since a bounds origin of 10 moves
    // the content up by 10.
    EXPECT_EQ(root->hitTest({ 70, 65 }), child);
    EXPECT_EQ(child->convertPointToView({ 0, 0 }, nullptr), (Point { 60, 50 }));
}

TEST(UIHitTesting, TapsReachControlsAndTheirActionsThroughTheWindow)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle("Go");
    button->setFrame({ 20, 20, 80, 44 });
    int taps = 0;
    button->addAction([&](Control&) { ++taps; }, ControlEvents::kTouchUpInside);
    auto toggle = std::make_shared<Switch>(Rect(20, 100, 0, 0));
    toggle->setAccessibilityLabel("Wi-Fi");
    std::vector<bool> values;
    toggle->addAction(
        [&](Control& c) { values.push_back(static_cast<Switch&>(c).isOn()); }, ControlEvents::kValueChanged);
    window->addSubview(button);
    window->addSubview(toggle);
    // A covering view that takes no touches lets them through.
    auto overlay = std::make_shared<View>(Rect(0, 0, 320, 568));
    overlay->setUserInteractionEnabled(false);
    window->addSubview(overlay);

    vyra::testing::UIDriver driver(window, &env);
    ASSERT_TRUE(driver.tap("Go").ok());
    ASSERT_TRUE(driver.tap("Wi-Fi").ok());
    ASSERT_TRUE(driver.tap("Wi-Fi").ok());
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(values, (std::vector<bool> { true, false }));
    // The second tap turned the switch off again. The overlay, though in front, adds no line of
    // its own.
    EXPECT_EQ(driver.screenText(), "Button \"Go\"\nSwitch \"Wi-Fi\" off\n");
    button->setEnabled(false);
    // The driver still finds and taps the disabled button, so the result is ok, but no action
    // runs. Only a name that matches nothing fails.
    ASSERT_TRUE(driver.tap("Go").ok());
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(driver.tap("Nothing").ok());
}
