/*
 * Follows the on-screen keyboard as text fields gain and lose focus, through the notifications it
 * posts and the window's own answer. A will event comes at once, and its did event follows when
 * the animation time has passed on the test's clock. Names and user info are recorded in order, so
 * the tests can check both the sequence and the frames.
 */
#include "platform/runtime/EventCenter.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Two fields in one key window, with all four keyboard notifications recorded. Each one adds to
// both lists, so details[i] belongs to events[i].
class KeyboardTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_shared<Window>(Rect { { 0, 0 }, { 320, 568 } });
        window->makeKeyAndVisible();
        first->setFrame({ { 10, 10 }, { 200, 30 } });
        second->setFrame({ { 10, 50 }, { 200, 30 } });
        window->addSubview(first);
        window->addSubview(second);
        for (const char* name : { Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                 Keyboard::kWillHideNotification, Keyboard::kDidHideNotification }) {
            observations.push_back(EventCenter::defaultCenter().observe(name, [this](const Notification& n) {
                events.push_back(n.name);
                details.push_back(n.userInfo);
            }));
        }
        // Runs what the setup left pending, so that a test starts from a quiet state.
        environment.runUntilIdle();
    }

    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> first = std::make_shared<TextField>();
    std::shared_ptr<TextField> second = std::make_shared<TextField>();
    std::vector<EventCenter::TokenPtr> observations;
    std::vector<std::string> events;
    std::vector<Dictionary> details;
};

}

TEST_F(KeyboardTests, ShowsWithTheFirstTextInputAndHidesWhenItResigns)
{
    ASSERT_TRUE(first->becomeFirstResponder());
    EXPECT_TRUE(window->isKeyboardVisible());
    ASSERT_EQ(events, std::vector<std::string> { Keyboard::kWillShowNotification });
    Rect begin = Keyboard::frameFromUserInfo(details[0], Keyboard::kFrameBeginUserInfoKey);
    Rect end = Keyboard::frameFromUserInfo(details[0], Keyboard::kFrameEndUserInfoKey);
    EXPECT_EQ(begin.height(), Keyboard::kPortraitHeight);
    // The keyboard starts just below the window, whose height is 568, and slides up by its own
    // height.
    EXPECT_EQ(begin.y(), 568);
    EXPECT_EQ(end, Rect({ 0, 568 - Keyboard::kPortraitHeight }, { 320, Keyboard::kPortraitHeight }));

    // The did event follows when the slide is over.
    environment.advance(Keyboard::kAnimationDuration / 2);
    // Half the duration has passed, so only the will event is there. The next advance brings the
    // total to one and a half durations, past the end of the slide.
    EXPECT_EQ(events.size(), 1u);
    environment.advance(Keyboard::kAnimationDuration);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], Keyboard::kDidShowNotification);

    // Moving to the next field keeps the keyboard up: no events.
    ASSERT_TRUE(second->becomeFirstResponder());
    environment.advance(1);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(window->isKeyboardVisible());

    ASSERT_TRUE(second->resignFirstResponder());
    environment.advance(1);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[2], Keyboard::kWillHideNotification);
    EXPECT_EQ(events[3], Keyboard::kDidHideNotification);
    // Hiding reverses the slide: it starts from the frame where showing ended and goes back to the
    // window's bottom edge.
    EXPECT_EQ(Keyboard::frameFromUserInfo(details[2], Keyboard::kFrameBeginUserInfoKey), end);
    EXPECT_EQ(Keyboard::frameFromUserInfo(details[2], Keyboard::kFrameEndUserInfoKey).y(), 568);
    EXPECT_FALSE(window->isKeyboardVisible());
}

TEST_F(KeyboardTests, RemovingTheEditingFieldHidesTheKeyboard)
{
    ASSERT_TRUE(first->becomeFirstResponder());
    // No time has passed since the field took focus, so the keyboard is still sliding in when its
    // field disappears.
    first->removeFromSuperview();
    environment.advance(1);
    // The slide in was cut short: no did-show after the will-hide.
    EXPECT_EQ(events,
        (std::vector<std::string> {
            Keyboard::kWillShowNotification, Keyboard::kWillHideNotification, Keyboard::kDidHideNotification }));
    EXPECT_FALSE(window->isKeyboardVisible());
    // A field that cannot take focus shows nothing.
    second->setEnabled(false);
    EXPECT_FALSE(second->becomeFirstResponder());
    environment.advance(1);
    // The count is still the three events from before, so the refused focus posted nothing.
    EXPECT_EQ(events.size(), 3u);
}

// A missing key and a value of the wrong type both give an empty rectangle, so a reader of the
// user info gets a frame to test and not an error.
TEST(KeyboardFrames, MissingOrMalformedFramesAreEmpty)
{
    EXPECT_TRUE(Keyboard::frameFromUserInfo({}, Keyboard::kFrameEndUserInfoKey).isEmpty());
    Dictionary bad { { Keyboard::kFrameEndUserInfoKey, "wide" } };
    EXPECT_TRUE(Keyboard::frameFromUserInfo(bad, Keyboard::kFrameEndUserInfoKey).isEmpty());
}
