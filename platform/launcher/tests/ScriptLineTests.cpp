/*
 * Covers the path from a script's text to its effect: durations are parsed, lines are split, and
 * commands are looked up by name and run on a context. The gesture tests put a recognizer on a
 * view in a window and let the driver play the touches, so a command is judged by the places and
 * times that the recognizer reports. The clock is simulated, which lets the tests state those
 * times exactly. Refused lines must leave both the clock and the recognizers untouched.
 */
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vyra;
using namespace vyra::launcher;

namespace {

// Runs one line of a command on a context.
Status runCommand(ScriptContext& context, const char* command, const char* text)
{
    // A text that does not parse fails the test and answers success, so it cannot be taken for a
    // refusal. The command must be a registered name, because the handler found is called straight
    // away.
    std::string error;
    auto line = ScriptLine::parse(text, 1, error);
    EXPECT_TRUE(line) << error;
    return line ? (*LauncherCommands::find(command))(context, *line) : Status::success();
}

}

TEST(ScriptLine, DurationsInTheirUnits)
{
    struct Case {
        const char* text;
        double seconds;
    } cases[] = { { "5s", 5 }, { "250ms", 0.25 }, { "2m", 120 }, { "1min", 60 }, { "1.5", 1.5 }, { "0", 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No case expects -1, so a parse that reports success without writing a result shows up,
        // even for "0".
        double seconds = -1;
        ASSERT_TRUE(parseDuration(c.text, seconds));
        EXPECT_DOUBLE_EQ(seconds, c.seconds);
    }
}

TEST(ScriptLine, NonFiniteOrNegativeDurationsAreRefused)
{
    // Each of these once hung the launcher (an endless advance) or waited nothing without a word.
    for (const char* text : { "inf", "infinity", "-inf", "1e999", "1e308m", "1e308min", "nan", "nanms", "-1", "-2s", "",
             "s", "5h", "5 s" }) {
        // "1e308m" is finite as written, but 60 times that is beyond the range of a double, so the
        // result has to be checked after the unit is applied.
        SCOPED_TRACE(text);
        // The caller's value must survive a refusal; 7 makes a write visible.
        double seconds = 7;
        EXPECT_FALSE(parseDuration(text, seconds));
        EXPECT_EQ(seconds, 7);
    }
}

TEST(ScriptLine, WaitAndLongPressRefuseNonFiniteDurations)
{
    vyra::testing::TaskEnvironment environment;
    vyra::testing::UIDriver driver(&environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    struct Case {
        const char* text;
        const char* command;
    } cases[] = { { "wait inf", "wait" }, { "wait 1e999", "wait" }, { "wait 1e308m", "wait" }, { "wait nan", "wait" },
        { "longpress \"OK\" inf", "longpress" }, { "longpress \"OK\" nan", "longpress" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        auto line = ScriptLine::parse(c.text, 3, error);
        // The line itself parses, so the refusal below comes from the command.
        ASSERT_TRUE(line) << error;
        const auto* handler = LauncherCommands::find(c.command);
        ASSERT_NE(handler, nullptr);
        Status status = (*handler)(context, *line);
        EXPECT_FALSE(status.ok());
        // Refused before any waiting: the clock still stands where it started.
        EXPECT_DOUBLE_EQ(environment.now(), vyra::testing::TaskEnvironment::kStartTime);
    }
    std::string error;
    auto wait = ScriptLine::parse("wait 2s", 4, error);
    ASSERT_TRUE(wait);
    // A valid wait on the same context moves the clock by exactly its 2 s, so the refusals above
    // left nothing behind.
    EXPECT_TRUE((*LauncherCommands::find("wait"))(context, *wait).ok());
    EXPECT_DOUBLE_EQ(environment.now(), vyra::testing::TaskEnvironment::kStartTime + 2);
}

TEST(ScriptLine, DragPressesHoldsMovesAndLifts)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    Point translation;
    std::vector<double> times;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        // One entry for each report of the recognizer: the first tells when the pan began, the
        // last when the finger was lifted.
        times.push_back(environment.now());
        translation = static_cast<PanGestureRecognizer&>(g).translationInView(nullptr);
    });
    target->addGestureRecognizer(pan);
    vyra::testing::UIDriver driver(window, &environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    auto run = [&](const char* text) { return runCommand(context, "drag", text); };
    // Too few points, bad step counts, endless or negative times, an unknown word, and a text that
    // is not on screen at either end. No touch may have reached the view.
    for (const char* refused : { "drag 10,10", "drag 10,10 20,20 steps=0", "drag 10,10 20,20 steps=x",
             "drag 10,10 20,20 hold=inf", "drag 10,10 20,20 dwell=-1s", "drag 10,10 20,20 sideways",
             "drag \"Nowhere\" 20,20", "drag 10,10 \"Nowhere\"" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(run(refused).ok());
        EXPECT_TRUE(times.empty());
    }
    // The press is held for 1 s, four moves 1/60 s apart carry the finger 100 points to the right,
    // and it rests 0.5 s before the lift.
    ASSERT_TRUE(run("drag 10,10 110,10 hold=1s steps=4 dwell=500ms").ok());
    EXPECT_EQ(translation, (Point { 100, 0 }));
    ASSERT_FALSE(times.empty());
    // A pan begins with movement and not with the press, so the first report falls on the first
    // move, 1/60 s after the hold.
    EXPECT_NEAR(times.front(), vyra::testing::TaskEnvironment::kStartTime + 1 + 1.0 / 60, 1e-9) << "after the hold";
    EXPECT_NEAR(times.back(), vyra::testing::TaskEnvironment::kStartTime + 1 + 4.0 / 60 + 0.5, 1e-9) << "the lift";
}

TEST(ScriptLine, SwipeFlicksTwoThirdsAcrossInItsDirection)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    auto target = std::make_shared<View>(Rect(0, 0, 320, 568));
    window->addSubview(target);
    Point translation, velocity, start;
    int ends = 0;
    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        auto& p = static_cast<PanGestureRecognizer&>(g);
        if (g.state() == GestureRecognizerState::Began) {
            // When the pan begins the finger has already moved, so the press point is its place
            // less its translation: at 60,300 after moving 20,0 it was pressed at 40,300.
            Point at = p.locationInView(nullptr), moved = p.translationInView(nullptr);
            start = { at.x - moved.x, at.y - moved.y };
        }
        if (g.state() != GestureRecognizerState::Ended)
            return;
        ++ends;
        translation = p.translationInView(nullptr);
        velocity = p.velocityInView(nullptr);
    });
    target->addGestureRecognizer(pan);
    vyra::testing::UIDriver driver(window, &environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    auto run = [&](const char* text) { return runCommand(context, "swipe", text); };
    for (const char* refused : { "swipe", "swipe sideways", "swipe left 10,10 more", "swipe left \"Nowhere\"" }) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(run(refused).ok());
        EXPECT_EQ(ends, 0);
    }
    // Without a point the swipe starts in the window's middle, 320 / 2 = 160 and 568 / 2 = 284.
    // The distance is two thirds of the side it runs along, about 213.3 across or 378.7 up and
    // down. It is not cut at the edge: "swipe left" ends near x = -53.3.
    struct Case {
        const char* line;
        Point start;
        Point direction;
        double distance;
    } cases[] = {
        { "swipe left", { 160, 284 }, { -1, 0 }, 320 * 2.0 / 3 },
        { "swipe right 40,300", { 40, 300 }, { 1, 0 }, 320 * 2.0 / 3 },
        { "swipe up", { 160, 284 }, { 0, -1 }, 568 * 2.0 / 3 },
        { "swipe down 100,50", { 100, 50 }, { 0, 1 }, 568 * 2.0 / 3 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        int before = ends;
        ASSERT_TRUE(run(c.line).ok());
        // One swipe is one gesture, ended once.
        EXPECT_EQ(ends, before + 1);
        EXPECT_EQ(start, c.start);
        EXPECT_NEAR(translation.x, c.direction.x * c.distance, 1e-6);
        EXPECT_NEAR(translation.y, c.direction.y * c.distance, 1e-6);
        // Lifted at speed: a flick, not a slow drag.
        EXPECT_GT(std::abs(velocity.x) + std::abs(velocity.y), 300);
    }
}

TEST(ScriptLine, TapTakesAPointOfTheWindowToo)
{
    vyra::testing::TaskEnvironment environment;
    auto window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    // Covers 100 to 150 both ways, so 120,130 lies inside it and 10,10 does not.
    auto target = std::make_shared<View>(Rect(100, 100, 50, 50));
    window->addSubview(target);
    std::vector<Point> taps;
    auto tap = std::make_shared<TapGestureRecognizer>(
        [&](GestureRecognizer& g) { taps.push_back(g.locationInView(nullptr)); });
    target->addGestureRecognizer(tap);
    vyra::testing::UIDriver driver(window, &environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    ASSERT_TRUE(runCommand(context, "tap", "tap 120,130").ok());
    // A point that misses the view is still a valid tap on the window: the command succeeds and
    // the recognizer hears nothing.
    ASSERT_TRUE(runCommand(context, "tap", "tap 10,10").ok());
    EXPECT_EQ(taps, (std::vector<Point> { { 120, 130 } }));
    EXPECT_FALSE(runCommand(context, "tap", "tap 10,x").ok());
}
