/*
 * Drives tap, pan and long press recognisers with touches sent through a window and a clock that
 * the tests advance by hand. The handlers record what they are called with, and the tests compare
 * that with the expected order of states. Time passes only when a test moves it, so waits and
 * timeouts are exact. After a gesture ends, its recogniser returns to Possible once pending work
 * has run, which is why several tests run until idle between gestures.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(UIGestures, TapRecognizerOnASuperviewLeavesButtonsTheirTaps)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto container = std::make_shared<View>(Rect(0, 0, 320, 300));
    auto button = Button::buttonWithType(ButtonType::System);
    button->setTitle("Press");
    button->setFrame({ 10, 10, 100, 44 });
    container->addSubview(button);
    window->addSubview(container);
    int buttonTaps = 0, gestureTaps = 0;
    button->addAction([&](Control&) { ++buttonTaps; }, ControlEvents::kTouchUpInside);
    // The handler counts the Recognized state alone, so a call made for some other state would not
    // add to the taps.
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizerState::Recognized)
            ++gestureTaps;
    });
    container->addGestureRecognizer(tap);
    vyra::testing::UIDriver driver(window, &env);
    ASSERT_TRUE(driver.tap("Press").ok());
    // The button spans 10 to 110 across and 10 to 54 down, so this point misses it but is still
    // inside the container, and only the gesture may count it.
    driver.tapAt({ 200, 200 });
    EXPECT_EQ(buttonTaps, 1);
    EXPECT_EQ(gestureTaps, 1);
    env.runUntilIdle();
    EXPECT_EQ(tap->state(), GestureRecognizerState::Possible);
}

TEST(UIGestures, SingleTapWaitsForTheDoubleTapToFailOnTheClock)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    std::vector<std::string> events;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("single"); });
    auto twice = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { events.push_back("double"); });
    twice->setNumberOfTapsRequired(2);
    // The single tap may fire only after the double tap has failed. Without this, the first touch
    // of a double tap would already report "single".
    single->requireGestureRecognizerToFail(twice);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(twice);
    vyra::testing::UIDriver driver(window, &env);

    driver.tapAt({ 100, 100 });
    EXPECT_TRUE(events.empty()); // the single tap waits
    // Just past the interval for a second tap, so the double tap gives up and the waiting single
    // tap is released.
    env.advance(TapGestureRecognizer::kMultiTapInterval + 0.01);
    EXPECT_EQ(events, (std::vector<std::string> { "single" }));
    EXPECT_EQ(twice->state(), GestureRecognizerState::Possible); // reset after failing

    events.clear();
    driver.tapAt({ 100, 100 });
    env.advance(0.1);
    // The second tap comes 0.1 seconds later and a couple of points away, close enough to count as
    // a double tap.
    driver.tapAt({ 102, 101 });
    // Waiting well beyond the interval shows that the held back single tap is dropped, not merely
    // late.
    env.advance(1);
    EXPECT_EQ(events, (std::vector<std::string> { "double" }));
}

TEST(UIGestures, ContinuousGesturesGoThroughBeganChangedEnded)
{
    vyra::testing::TaskEnvironment env;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    std::vector<GestureRecognizerState> states;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    target->addGestureRecognizer(pan);
    vyra::testing::UIDriver driver(window, &env);
    window->sendTouches(TouchPhase::Began, { { 1, { 100, 100 } } });
    window->sendTouches(TouchPhase::Moved, { { 1, { 104, 100 } } }); // below the hysteresis
    EXPECT_TRUE(states.empty());
    // Now 30 points from the start, the pan begins. The next move is reported as Changed.
    window->sendTouches(TouchPhase::Moved, { { 1, { 130, 100 } } });
    window->sendTouches(TouchPhase::Moved, { { 1, { 150, 120 } } });
    // Translation counts from where the finger went down, not from where the pan was recognised:
    // 150 - 100 = 50 and 120 - 100 = 20.
    EXPECT_EQ(pan->translationInView(nullptr), (Point { 50, 20 }));
    window->sendTouches(TouchPhase::Ended, { { 1, { 150, 120 } } });
    using S = GestureRecognizerState;
    EXPECT_EQ(states, (std::vector<S> { S::Began, S::Changed, S::Ended }));
    // No way back from Ended but to Possible.
    pan->setState(S::Changed);
    // The request to go back to Changed is ignored. Only the pending work run next moves the
    // recogniser on to Possible.
    EXPECT_EQ(pan->state(), S::Ended);
    env.runUntilIdle();
    EXPECT_EQ(pan->state(), S::Possible);

    // A long press begins only after its duration has passed on the clock, and a move beyond the
    // allowance before that makes it fail.
    auto press
        = std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) { states.push_back(g.state()); });
    // Both recognisers write to the same list, so the pan has to go before the press is tested.
    target->removeGestureRecognizer(pan);
    target->addGestureRecognizer(press);
    states.clear();
    // The press keeps its default duration, which these two holds bracket: 0.4 seconds is too
    // short and 0.6 is long enough.
    ASSERT_TRUE(driver.longPressView(target, 0.4).ok());
    EXPECT_TRUE(states.empty());
    env.runUntilIdle();
    ASSERT_TRUE(driver.longPressView(target, 0.6).ok());
    EXPECT_EQ(states, (std::vector<S> { S::Began, S::Ended }));
    env.runUntilIdle();
    states.clear();
    window->sendTouches(TouchPhase::Began, { { 1, { 50, 50 } } });
    // A move of 30 points before the duration is up. The full second that follows would otherwise
    // be long enough for the press to begin.
    window->sendTouches(TouchPhase::Moved, { { 1, { 80, 50 } } });
    env.advance(1);
    window->sendTouches(TouchPhase::Ended, { { 1, { 80, 50 } } });
    EXPECT_TRUE(states.empty());
}

namespace {

// A pan that no tap can keep from beginning.
class UnpreventablePan : public PanGestureRecognizer {
public:
    using PanGestureRecognizer::PanGestureRecognizer;
    // Refuses by exact class name, so a recogniser that reports any other name can still prevent
    // this pan.
    bool canBePreventedByGestureRecognizer(const GestureRecognizer& preventing) const override
    {
        return preventing.className() != "LongPressGestureRecognizer";
    }
};

// A long press that never prevents anything.
class HarmlessLongPress : public LongPressGestureRecognizer {
public:
    using LongPressGestureRecognizer::LongPressGestureRecognizer;
    bool canPreventGestureRecognizer(const GestureRecognizer&) const override { return false; }
};

}

// Holds still until the press is recognised, then drags far enough for a pan. The pan is blocked
// only if the press can prevent it and the pan can be prevented, so an objection from either side
// lets both run.
TEST(UIGestures, ARecogniserExcludesAnotherOnlyWhenBothAgree)
{
    struct Case {
        const char* name;
        bool unpreventablePan;
        bool harmlessPress;
        bool panBegins;
    };
    const Case cases[] = {
        { "the recognised press prevents a plain pan", false, false, false },
        { "the pan refuses to be prevented", true, false, true },
        { "the press does not prevent", false, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::testing::TaskEnvironment env;
        auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
        auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
        window->addSubview(target);
        bool began = false;
        // Latches, because the later Changed and Ended calls must not wipe out an earlier Began.
        auto onPan = [&](GestureRecognizer& g) { began = began || g.state() == GestureRecognizerState::Began; };
        std::shared_ptr<PanGestureRecognizer> pan = c.unpreventablePan ? std::make_shared<UnpreventablePan>(onPan)
                                                                       : std::make_shared<PanGestureRecognizer>(onPan);
        std::shared_ptr<LongPressGestureRecognizer> press
            = c.harmlessPress ? std::make_shared<HarmlessLongPress>() : std::make_shared<LongPressGestureRecognizer>();
        target->addGestureRecognizer(press);
        target->addGestureRecognizer(pan);
        window->sendTouches(TouchPhase::Began, { { 1, { 100, 100 } } });
        // The press must be recognised before the finger moves. If the drag came first, the press
        // would fail and leave nothing to hold the pan back.
        env.advance(1);
        window->sendTouches(TouchPhase::Moved, { { 1, { 104, 100 } } });
        window->sendTouches(TouchPhase::Moved, { { 1, { 160, 100 } } });
        window->sendTouches(TouchPhase::Ended, { { 1, { 160, 100 } } });
        env.advance(1);
        EXPECT_EQ(began, c.panBegins);
    }
}
