/*
 * Feeds scripted touches to a window and checks how the icon tap recogniser and the pan
 * recognisers react. The fixture puts one view with one tap recogniser in the window, and the
 * recogniser's action logs every reported state as text. Touches enter at the window, so hit
 * testing and the arbitration between recognisers take part. Long presses depend on the simulated
 * clock, which the tests advance between touch phases. Most expectations are then a single string
 * of states in order.
 */
#include "layout-editor/UI/Vorpa/Views/MRWIconTapGestureRecognizer.h"
#include "layout-editor/UI/Vorpa/Views/MRWPanGestureRecognizer.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vyra::TouchPhase;

namespace {

// The members are public because the case lambdas reach them through a reference to this base
// class, which protected access would not allow from a derived test.
class TouchRecognizerTest : public ::testing::Test {
public:
    TouchRecognizerTest()
    {
        m_window->addSubview(m_target);
        m_tap->setLongPressEnabled(true);
        // Shorter than the default of 0.75, so waits of 0.1 and 0.5 fall clearly on either side of
        // it.
        m_tap->setLongPressDuration(0.4);
        m_target->addGestureRecognizer(m_tap);
    }
    // Each point is a touch identifier followed by its window position; the identifier ties later
    // phases to the finger that went down.
    void touch(TouchPhase phase, std::vector<vyra::Window::TouchPoint> points) { m_window->sendTouches(phase, points); }
    // Joins the log with single spaces, giving for example "began changed(long) ended(long)"; an
    // empty log gives an empty string.
    std::string states() const
    {
        std::string text;
        for (auto& s : m_states)
            text += (text.empty() ? "" : " ") + s;
        return text;
    }

    vyra::testing::TaskEnvironment m_env;
    std::shared_ptr<vyra::Window> m_window = std::make_shared<vyra::Window>(vyra::Rect(0, 0, 320, 568));
    // Starts 100 points down, so window and view coordinates differ and a mix-up between them
    // shows.
    std::shared_ptr<vyra::View> m_target = std::make_shared<vyra::View>(vyra::Rect(0, 100, 320, 400));
    // Must stay declared before the recogniser, whose action writes to it: members are destroyed
    // in reverse order, so the log outlives its writer.
    std::vector<std::string> m_states;
    std::shared_ptr<MRWIconTapGestureRecognizer> m_tap
        = std::make_shared<MRWIconTapGestureRecognizer>([this](vyra::GestureRecognizer& g) {
              // The cast holds because this action is attached to no other recogniser.
              auto& tap = static_cast<MRWIconTapGestureRecognizer&>(g);
              m_states.push_back(
                  std::string(vyra::gestureRecognizerStateName(g.state())) + (tap.isLongPress() ? "(long)" : ""));
          });
};

TEST_F(TouchRecognizerTest, StartsWithoutLongPress)
{
    // A fresh instance is needed here, since the fixture has already changed the settings of its
    // own.
    MRWIconTapGestureRecognizer fresh;
    EXPECT_FALSE(fresh.longPressEnabled());
    EXPECT_DOUBLE_EQ(fresh.longPressDuration(), 0.75);
    EXPECT_FALSE(fresh.isLongPress());
}

TEST_F(TouchRecognizerTest, TouchSequences)
{
    struct Case {
        const char* name;
        std::function<void(TouchRecognizerTest&)> run;
        const char* states;
    };
    // Each case ends with its expected log. The "(long)" suffix is read when the action runs, so
    // it also shows that the long-press flag is still set at the end or cancel of a long press.
    const Case cases[] = {
        { "a tap",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                t.m_env.advance(0.1);
                t.touch(TouchPhase::Ended, { { 1, { 50, 150 } } });
            },
            "began ended" },
        { "movement is not watched",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                // A move of 100 points each way still ends as a tap; leaving the icon is not this
                // recogniser's concern.
                t.touch(TouchPhase::Moved, { { 1, { 150, 250 } } });
                t.touch(TouchPhase::Ended, { { 1, { 150, 250 } } });
            },
            "began ended" },
        { "two fingers together fail",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } }, { 2, { 90, 150 } } });
                // Waits well past 0.4 so that a long-press timer wrongly started by the double
                // touch would show up in the log.
                t.m_env.advance(1);
                t.touch(TouchPhase::Ended, { { 1, { 50, 150 } }, { 2, { 90, 150 } } });
            },
            "" },
        { "a later second finger cancels",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                t.m_env.advance(0.1);
                // Only the new finger is listed, yet the tap had already begun, so it must be
                // cancelled and cannot just fail silently.
                t.touch(TouchPhase::Began, { { 2, { 90, 150 } } });
                // The first finger is still down past the long-press time; a "changed" after the
                // cancel would mean the timer kept running.
                t.m_env.advance(1);
                t.touch(TouchPhase::Ended, { { 1, { 50, 150 } }, { 2, { 90, 150 } } });
            },
            "began cancelled" },
        { "a long press",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                t.m_env.advance(0.5);
                t.touch(TouchPhase::Ended, { { 1, { 50, 150 } } });
            },
            "began changed(long) ended(long)" },
        { "held exactly the set time, then lifted",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                // The boundary counts as a long press: at exactly 0.4 the timer has fired and its
                // queued work has run before the lift.
                t.m_env.advance(0.4);
                t.touch(TouchPhase::Ended, { { 1, { 50, 150 } } });
            },
            "began changed(long) ended(long)" },
        { "lifted as the timer fires, before its work runs on the main queue",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                // Due at the same instant as the recogniser's own timer, so the touch ends between
                // that timer firing and its queued work. The late work must then find the tap over
                // and leave it a plain tap.
                auto lift = vyra::Timer::scheduled(0.4, false, [&t](vyra::Timer&) {
                    t.touch(TouchPhase::Ended, { { 1, { 50, 150 } } });
                });
                t.m_env.advance(0.4);
            },
            "began ended" },
        { "a system cancel",
            [](TouchRecognizerTest& t) {
                t.touch(TouchPhase::Began, { { 1, { 50, 150 } } });
                t.m_env.advance(0.5);
                t.touch(TouchPhase::Cancelled, { { 1, { 50, 150 } } });
            },
            "began changed(long) cancelled(long)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one recogniser and one log, so each starts with an empty log and relies
        // on the reset checked below.
        m_states.clear();
        c.run(*this);
        // Gives leftover timers and queued work time to run before the log is compared, so a late
        // state change fails the case.
        m_env.advance(1);
        EXPECT_EQ(states(), c.states);
        EXPECT_EQ(m_tap->state(), vyra::GestureRecognizerState::Possible) << "reset after each sequence";
        EXPECT_FALSE(m_tap->isLongPress());
    }
}

TEST_F(TouchRecognizerTest, NoLongPressWhenDisabled)
{
    m_tap->setLongPressEnabled(false);
    touch(TouchPhase::Began, { { 1, { 50, 150 } } });
    // Five times the configured 0.4, so the missing long press comes from the switch and not from
    // too short a wait.
    m_env.advance(2);
    touch(TouchPhase::Ended, { { 1, { 50, 150 } } });
    EXPECT_EQ(states(), "began ended");
}

TEST_F(TouchRecognizerTest, APendingTapNeverBlocksTheFieldsPan)
{
    struct Case {
        const char* name;
        bool fieldPan;
        bool panBegins;
    };
    const Case cases[] = { { "the field's pan begins", true, true }, { "a plain pan is prevented", false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool began = false;
        // Captures a local of this iteration by reference, which is fine because the pan is
        // removed and released before that local goes.
        auto action = [&](vyra::GestureRecognizer& g) {
            if (g.state() == vyra::GestureRecognizerState::Began)
                began = true;
        };
        std::shared_ptr<vyra::PanGestureRecognizer> pan;
        if (c.fieldPan)
            pan = std::make_shared<MRWPanGestureRecognizer>(action);
        else
            pan = std::make_shared<vyra::PanGestureRecognizer>(action);
        m_target->addGestureRecognizer(pan);
        // The tap begins on touch-down, before either pan has seen movement. That makes it able to
        // prevent a plain pan, and the field's pan has to refuse this.
        touch(TouchPhase::Began, { { 1, { 50, 150 } } });
        // Two moves, of 30 and then 40 points, give the pan ample distance to begin if nothing
        // prevents it.
        touch(TouchPhase::Moved, { { 1, { 80, 150 } } });
        touch(TouchPhase::Moved, { { 1, { 120, 150 } } });
        touch(TouchPhase::Ended, { { 1, { 120, 150 } } });
        m_env.advance(1);
        EXPECT_EQ(began, c.panBegins);
        // Without this the next case would run with two pans on the view.
        m_target->removeGestureRecognizer(pan);
    }
}

TEST_F(TouchRecognizerTest, PanRemembersWhereItsTouchWentDown)
{
    auto pan = std::make_shared<MRWPanGestureRecognizer>();
    m_target->addGestureRecognizer(pan);
    touch(TouchPhase::Began, { { 1, { 60, 170 } } });
    touch(TouchPhase::Moved, { { 1, { 100, 200 } } });
    // Still the touch-down position although the finger has moved on to (100, 200).
    EXPECT_EQ(pan->touchPoint(), (vyra::Point { 60, 170 }));
    // The view's origin is (0, 100), so the window's (60, 170) becomes (60, 70).
    EXPECT_EQ(pan->touchPointInView(m_target.get()), (vyra::Point { 60, 70 }));
    EXPECT_EQ(pan->touchPointInView(nullptr), (vyra::Point {}));
    touch(TouchPhase::Ended, { { 1, { 100, 200 } } });
    // A plain tap recogniser is not the icon one: it may still prevent the pan.
    vyra::TapGestureRecognizer plain;
    EXPECT_TRUE(pan->canBePreventedByGestureRecognizer(plain));
    EXPECT_FALSE(pan->canBePreventedByGestureRecognizer(*m_tap));
}

}
