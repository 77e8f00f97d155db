/*
 * Registers script commands that drive a running program the way a person would and check what it
 * shows or logs. A registration joins a command's name and help text with a function that carries
 * the line out and one that judges the line's form from its text alone, without a context. The
 * functions that carry lines out reach the program through the context: its driver for touches and
 * screen text, its environment for the clock. Touch commands end by settling, so that the next
 * line meets a screen at rest. Texts naming a place become points through windowPoint and
 * dragPoint, which keeps the spelling of places alike between commands.
 */
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ViewToolkitCommands.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace vyra::launcher {

namespace {

// The command's name is taken from the line, so one helper words the errors of different commands:
// a "tap" line with the usage "one text" gives "tap" takes one text, the name in quotes.
Status usageError(const ScriptLine& line, const char* usage)
{
    return Error::withDescription(
        kPlatformErrorDomain, kErrorInvalidArgument, "\"" + line.command + "\" takes " + usage);
}

// Judges the count of arguments and not their content; a single empty argument passes.
Status needsOne(const ScriptLine& line, const char* usage)
{
    return line.arguments.size() == 1 ? Status::success() : usageError(line, usage);
}

// The time a person leaves between steps: lets transitions and animations finish.
constexpr double kSettleSeconds = 1.0;
// The clock's step between two looks of "wait-for".
constexpr double kWaitForStepSeconds = 0.05;
// How far back "expect-log" looks.
constexpr size_t kRecentLogLines = 1000;

// Has the shape of a check function, so it is handed to registrations as it stands and also called
// when the line runs.
Status needsNone(const ScriptLine& line)
{
    return line.arguments.empty() ? Status::success() : usageError(line, "no arguments");
}

// Fixes the wording of needsOne, which leaves a function of one parameter that a registration can
// take as its check.
Status needsText(const ScriptLine& line)
{
    return needsOne(line, "one text");
}

// This is a namespace-scope object, constructed during static initialization. Its functions
// therefore capture nothing and get what they work on from the context when a line runs.
LauncherCommands::Registration launchCommand(
    "launch",
    "launch - starts the program here; the lines before it set up the world (a script without it starts the "
    "program first)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsNone(line); !status.ok())
            return status;
        return context.launch();
    },
    needsNone);

// "x,y" in window points.
std::optional<Point> windowPoint(const std::string& where)
{
    // Splits at the first comma. "10,20" becomes the point 10, 20, while a text without a comma is
    // no point and is left for the caller to look up as a text.
    auto comma = where.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    char* endX = nullptr;
    char* endY = nullptr;
    // Both halves are named variables because endX and endY point into their characters;
    // temporaries would be gone by the time the ends are tested.
    std::string x = where.substr(0, comma), y = where.substr(comma + 1);
    double px = std::strtod(x.c_str(), &endX), py = std::strtod(y.c_str(), &endY);
    // strtod stops at the first character it cannot use, so a half counts when it was read to its
    // end and was not empty. "10,2,3" fails because y is read from "2,3" and stops at the comma;
    // ",5" fails because nothing was read for x.
    if (endX && *endX == '\0' && endX != x.c_str() && endY && *endY == '\0' && endY != y.c_str())
        return Point { px, py };
    return std::nullopt;
}

LauncherCommands::Registration tapCommand(
    "tap",
    "tap \"TEXT\" | tap x,y - taps what shows TEXT (or has it as identifier), or a point of the window; fails when "
    "something covers it",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsText(line); !status.ok())
            return status;
        // A text on the screen wins over a point: if a label reads "3,4", the line taps that
        // label, and the coordinates are used when no such text is found. dragPoint decides the
        // other way round.
        if (auto point = windowPoint(line.arguments[0]); point && !context.driver.findByText(line.arguments[0])) {
            context.driver.tapAt(*point);
            context.driver.settle(kSettleSeconds);
            return Status::success();
        }
        auto view = context.driver.locate(line.arguments[0], true);
        if (!view)
            return view.error();
        // A failed tap returns at once, without the settling time, and its error goes to the
        // script unchanged.
        if (auto tapped = context.driver.tapView(*view); !tapped.ok())
            return tapped;
        context.driver.settle(kSettleSeconds);
        return Status::success();
    },
    needsText);

// Used before the run and again when the line runs. The parsed seconds are thrown away here; the
// parse just shows that the text is a duration.
Status checkLongPress(const ScriptLine& line)
{
    if (line.arguments.empty() || line.arguments.size() > 2)
        return usageError(line, "a text and optionally a duration");
    double seconds = 1;
    if (line.arguments.size() == 2 && !parseDuration(line.arguments[1], seconds))
        return usageError(line, "a duration such as 2s");
    return Status::success();
}

LauncherCommands::Registration longPressCommand(
    "longpress", "longpress \"TEXT\" [SECONDS] - holds a touch on TEXT",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = checkLongPress(line); !status.ok())
            return status;
        double seconds = 1;
        // The result needs no test, as checkLongPress above has parsed the same text. Without a
        // second argument the touch lasts one second.
        if (line.arguments.size() == 2)
            parseDuration(line.arguments[1], seconds);
        // The status is kept before settling, so the program gets its time after a failed press
        // too and the error is still the one returned.
        auto status = context.driver.longPress(line.arguments[0], seconds);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    checkLongPress);

LauncherCommands::Registration typeCommand(
    "type", "type \"TEXT\" - types into the focused field (\\n is return)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsText(line); !status.ok())
            return status;
        std::string text;
        // "\n" written in a script line is the return key.
        const std::string& raw = line.arguments[0];
        // Turns the two characters backslash and n into one return: a\nb, four characters in the
        // script, is typed as three. A backslash before something else is typed as it is, and so
        // is one at the end of the text, where the size test keeps raw[i + 1] inside the string.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                text.push_back('\n');
                // Skips the n; the loop's own step skips the backslash.
                ++i;
                continue;
            }
            text.push_back(raw[i]);
        }
        auto status = context.driver.type(text);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    needsText);

// Exactly one argument, and it must parse; the value itself is read again when the line runs.
Status checkWait(const ScriptLine& line)
{
    double seconds = 0;
    if (line.arguments.size() != 1 || !parseDuration(line.arguments[0], seconds))
        return usageError(line, "a duration such as 5s");
    return Status::success();
}

LauncherCommands::Registration waitCommand(
    "wait", "wait DURATION - lets time pass (5s, 250ms, 2m)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        double seconds = 0;
        if (line.arguments.size() != 1 || !parseDuration(line.arguments[0], seconds))
            return usageError(line, "a duration such as 5s");
        // The clock may refuse the step. That is reported as an invalid argument because the
        // duration on the line caused it.
        if (!context.environment.advance(seconds))
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "the clock cannot move that far");
        // No settling here: the line lasts as long as it says, which keeps a script's timing
        // predictable.
        return Status::success();
    },
    checkWait);

LauncherCommands::Registration expectCommand(
    "expect", "expect \"TEXT\" - fails unless TEXT is on the screen where nothing covers it",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsText(line); !status.ok())
            return status;
        // Looks once, at the screen as it is now, without letting time pass. It is a substring
        // search, so "Save" is also found in "Save as".
        if (context.driver.uncoveredScreenText().find(line.arguments[0]) != std::string::npos)
            return Status::success();
        // The second search cannot make the line pass. It picks the message, so that a text hidden
        // behind another view is told apart from one that is missing.
        if (context.driver.screenText().find(line.arguments[0]) != std::string::npos)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound,
                "expected \"" + line.arguments[0] + "\" on the screen, but what shows it is covered");
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "expected \"" + line.arguments[0] + "\" on the screen");
    },
    needsText);

// What another process draws (an extension's remote view) arrives in real time, not on the script's clock: the
// line lets the clock run in small steps until the text shows or the real time is up.
Status checkWaitFor(const ScriptLine& line)
{
    // The size tests come first, so arguments[0] is read when it exists. An empty text is refused
    // because a search for it matches at position 0, and the wait would end on its first look.
    double seconds = 0;
    if (line.arguments.empty() || line.arguments.size() > 2 || line.arguments[0].empty()
        || (line.arguments.size() == 2 && !parseDuration(line.arguments[1], seconds)))
        return usageError(line, "a text and optionally a duration such as 10s");
    return Status::success();
}

LauncherCommands::Registration waitForCommand(
    "wait-for", "wait-for \"TEXT\" [DURATION] - waits (10s by default, in real time) until TEXT shows",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // Ten seconds hold when the line names no duration, as the help text says; change the two
        // together.
        double seconds = 10;
        if (line.arguments.size() == 2)
            parseDuration(line.arguments[1], seconds);
        // The screen text is fetched anew on each look, since the views may have changed in the
        // meantime. The search is the one "expect" makes, so a text that shows but is covered does
        // not end the wait.
        bool shown = context.environment.advanceUntil(
            [&] { return context.driver.uncoveredScreenText().find(line.arguments[0]) != std::string::npos; }, seconds,
            kWaitForStepSeconds);
        if (shown)
            return Status::success();
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "waited for \"" + line.arguments[0] + "\" on the screen in vain");
    },
    checkWaitFor);

// A secret typed into the program (a password) shows nowhere: not on the screen, covered or not, nor in the log.
LauncherCommands::Registration expectAbsentCommand(
    "expect-absent",
    "expect-absent \"TEXT\" - fails when TEXT is anywhere on the screen (covered or not) or in one of the system "
    "log's recent lines",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsText(line); !status.ok())
            return status;
        auto& text = line.arguments[0];
        // Searches the full screen text, not the uncovered one that "expect" wants, so a text
        // behind another view also fails the line.
        if (context.driver.screenText().find(text) != std::string::npos)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"" + text + "\" is on the screen");
        // Runs after the screen has passed. The first line that contains the text decides, and
        // what was logged before the last 1000 lines does not count.
        for (const auto& logged : SystemConsoleLog::recentLines(kRecentLogLines)) {
            if (logged.find(text) != std::string::npos)
                return Error::withDescription(
                    kPlatformErrorDomain, kErrorInvalidArgument, "\"" + text + "\" is in the system log");
        }
        return Status::success();
    },
    needsText);

LauncherCommands::Registration expectLogCommand(
    "expect-log", "expect-log \"TEXT\" - fails unless one of the system log's recent lines contains TEXT",
    [](ScriptContext&, const ScriptLine& line) -> Status {
        if (auto status = needsText(line); !status.ok())
            return status;
        // Compares line by line: a text split over two logged lines is not found. The log is read
        // once, so whatever is expected must have been logged before this line runs.
        for (const auto& logged : SystemConsoleLog::recentLines(kRecentLogLines)) {
            if (logged.find(line.arguments[0]) != std::string::npos)
                return Status::success();
        }
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "expected \"" + line.arguments[0] + "\" in the system log");
    },
    needsText);

// The same count check as needsText, with a wording that fits an alert.
Status checkChoose(const ScriptLine& line)
{
    return needsOne(line, "one action title");
}

LauncherCommands::Registration chooseCommand(
    "choose", "choose \"ACTION\" - picks an action of the alert shown",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = checkChoose(line); !status.ok())
            return status;
        // Settling follows a failure as well, and the status returned stays that of the choice.
        auto status = context.driver.chooseAlertAction(line.arguments[0]);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    checkChoose);

// Both forms pass here; whether the argument means points or a text is decided when the line runs.
Status checkScroll(const ScriptLine& line)
{
    return needsOne(line, "points or a text");
}

LauncherCommands::Registration scrollCommand(
    "scroll", "scroll POINTS | scroll \"TEXT\" - scrolls the front list",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = checkScroll(line); !status.ok())
            return status;
        char* end = nullptr;
        double dy = std::strtod(line.arguments[0].c_str(), &end);
        // An argument that is a number to its last character is a distance, otherwise it is a text
        // to scroll to. "-120" scrolls by -120; "3 items" is a text because strtod stops at the
        // space; "Item 3" is one because nothing is read. A label reading "2024" is thus taken as
        // points.
        Status status = (end && *end == '\0' && end != line.arguments[0].c_str())
            ? context.driver.scroll(dy)
            : context.driver.scrollTo(line.arguments[0]);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    checkScroll);

// "x,y" in window points, or the centre of what shows a text or has it as identifier where a finger reaches it.
Result<Point> dragPoint(ScriptContext& context, const std::string& where)
{
    // A point wins over a text here, without a look at the screen.
    if (auto point = windowPoint(where))
        return *point;
    auto view = context.driver.locate(where, true);
    if (!view)
        return view.error();
    // Prefers the point the driver finds for a touch on the view; the centre below is the fallback
    // when it finds none.
    if (auto point = context.driver.touchPoint(**view))
        return *point;
    // A view's centre is given in its parent's coordinates, so the parent converts it to the
    // window's. A view without a parent has nothing to convert from, and its centre is used as it
    // is.
    auto parent = (*view)->superview();
    return parent ? parent->convertPointToView((*view)->center(), nullptr) : (*view)->center();
}

constexpr const char* kDragUsage = "FROM TO and optionally hold=, steps=, dwell= and png=";

// The options of a drag line, checked and applied to `path` (when given).
Status dragOptions(const ScriptLine& line, testing::UIDriver::TouchPath* path, std::string* png)
{
    // One routine serves both uses: the check before the run passes null for `path` and `png`, the
    // run passes places to fill. The two can therefore not disagree on which lines are valid.
    if (line.arguments.size() < 2)
        return usageError(line, kDragUsage);
    // Takes the values when the caller wants none, so the branches below need no null test for the
    // path.
    testing::UIDriver::TouchPath ignored;
    auto& into = path ? *path : ignored;
    // Starts at 2, after FROM and TO. Options may come in any order, and when one is repeated the
    // last value stays.
    for (size_t i = 2; i < line.arguments.size(); ++i) {
        const std::string& option = line.arguments[i];
        // Splits at the first equals sign, so "png=a=b.png" names the file "a=b.png".
        auto equals = option.find('=');
        if (equals == std::string::npos)
            return usageError(line, kDragUsage);
        std::string key = option.substr(0, equals), value = option.substr(equals + 1);
        // Stays false for a key no branch knows, which makes a misspelt option an error.
        bool ok = false;
        if (key == "hold") {
            ok = parseDuration(value, into.hold);
        } else if (key == "dwell") {
            ok = parseDuration(value, into.dwell);
        } else if (key == "png") {
            ok = !value.empty();
            if (png)
                *png = value;
        } else if (key == "steps") {
            char* end = nullptr;
            long steps = std::strtol(value.c_str(), &end, 10);
            // The range also catches overflow: strtol gives the largest or smallest long for a
            // number too big, and both lie outside 1 to 10000. An accepted count therefore fits
            // the int below.
            ok = end && *end == '\0' && end != value.c_str() && steps >= 1 && steps <= 10000;
            into.steps = static_cast<int>(steps);
        }
        // Options before the faulty one are already in `path` by now, so a caller must drop it on
        // error, as the drag command does by returning.
        if (!ok)
            return usageError(line, kDragUsage);
    }
    return Status::success();
}

// A picture's name in a script: a relative one goes into the screens folder, which it needs.
Result<std::filesystem::path> picturePath(const ScriptContext& context, const std::string& name)
{
    std::filesystem::path path(name);
    // Tested before the screens folder, so an absolute name works in a run that has none.
    if (path.is_absolute())
        return path;
    if (context.screens.empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            "png=" + name + " needs a screens folder (--screens DIR) to write into, or an absolute path");
    return context.screens / path;
}

LauncherCommands::Registration dragCommand(
    "drag",
    "drag FROM TO [hold=DURATION] [steps=N] [dwell=DURATION] [png=FILE] - one finger from FROM to TO (\"x,y\" in "
    "points, or what shows a text or has it as identifier): it presses, holds, moves in steps a frame apart, stays "
    "(the screen drawn to FILE meanwhile, in the screens folder unless absolute), lifts",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        testing::UIDriver::TouchPath path;
        std::string png;
        if (auto options = dragOptions(line, &path, &png); !options.ok())
            return options;
        std::filesystem::path picture;
        // The file's place is settled before the finger goes down: a missing screens folder fails
        // the line while the program is still untouched.
        if (!png.empty()) {
            auto resolved = picturePath(context, png);
            if (!resolved)
                return resolved.error();
            picture = *resolved;
        }
        auto from = dragPoint(context, line.arguments[0]);
        if (!from)
            return from.error();
        // Both ends are looked up before the touch starts. TO is where its view stands then, even
        // if the drag makes the views move.
        auto to = dragPoint(context, line.arguments[1]);
        if (!to)
            return to.error();
        path.from = *from;
        path.to = *to;
        if (!picture.empty()) {
            // Runs while the finger is still down, so the picture shows the drag in progress. The
            // path is captured by value; the context by reference, which outlives the touch below.
            // A picture that cannot be drawn is printed and does not fail the drag.
            path.beforeLift = [&context, picture] {
                if (auto drawn = context.driver.renderPNG(picture); !drawn.ok())
                    context.print("cannot draw " + picture.string() + ": " + drawn.error().description());
            };
        }
        auto status = context.driver.touchAlongPath(path);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    [](const ScriptLine& line) { return dragOptions(line, nullptr, nullptr); });

// The unit vector of a swipe line's direction.
Result<Point> swipeDirection(const ScriptLine& line)
{
    const char* usage = "left, right, up or down, and optionally where it starts";
    // The helper returns a Status, but this function returns a Result, so the error is taken out
    // of it.
    if (line.arguments.empty() || line.arguments.size() > 2)
        return usageError(line, usage).error();
    const std::string& direction = line.arguments[0];
    if (direction == "left")
        return Point { -1, 0 };
    if (direction == "right")
        return Point { 1, 0 };
    // Y grows downwards in the window, so up is negative.
    if (direction == "up")
        return Point { 0, -1 };
    if (direction == "down")
        return Point { 0, 1 };
    return usageError(line, usage).error();
}

// A person's swipe: a quick flick, a third of a second long, over two thirds of the window's width (or
// height) in one direction, lifted at speed, so pagers and paging scrollers take it as a flick.
LauncherCommands::Registration swipeCommand(
    "swipe",
    "swipe left|right|up|down [FROM] - a quick flick of one finger in that direction, from FROM (\"x,y\" in points, "
    "or what shows a text or has it as identifier) or the window's centre",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        auto unit = swipeDirection(line);
        if (!unit)
            return unit.error();
        constexpr double kSwipeSeconds = 1.0 / 3;
        auto window = context.driver.window();
        if (!window)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no window to swipe on");
        Rect bounds = window->bounds();
        // Held as a Result so that a failed lookup of FROM can take the place of the centre; one
        // test below then covers both cases.
        Result<Point> from = Point { bounds.midX(), bounds.midY() };
        if (line.arguments.size() == 2)
            from = dragPoint(context, line.arguments[1]);
        if (!from)
            return from.error();
        // A nonzero x means a sideways swipe, measured by the width; otherwise the height counts.
        // In a window 390 points wide the distance is 260.
        double distance = (unit->x != 0 ? bounds.width() : bounds.height()) * 2 / 3;
        // Distance over time: 260 points in a third of a second is 780 points a second, so "left"
        // gives -780, 0. The unit vector's zero keeps the other axis still.
        Point velocity { unit->x * distance / kSwipeSeconds, unit->y * distance / kSwipeSeconds };
        auto status = context.driver.fling(*from, velocity, kSwipeSeconds);
        context.driver.settle(kSettleSeconds);
        return status;
    },
    [](const ScriptLine& line) -> Status {
        // Judges the direction and the count. FROM is left to the run, since finding it takes the
        // screen.
        auto unit = swipeDirection(line);
        return unit ? Status::success() : Status(unit.error());
    });

// Read from the input, the last line; in a script, the lines after it do not run.
LauncherCommands::Registration quitCommand(
    "quit", "quit - ends the program here, with the closing summary line when the lines come from the input",
    [](ScriptContext&, const ScriptLine& line) -> Status { return needsNone(line); }, needsNone);

LauncherCommands::Registration screenCommand(
    "screen",
    "screen [small|medium|large|tablet|untold] - prints the screen text now (the lines of covered views end in "
    "\"(covered)\"); with a model, sets the device's kind and display before launch (untold: a phone-sized device "
    "that does not tell its kind)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // Two uses under one name: with an argument the line sets the device model, without one it
        // prints the screen.
        if (!line.arguments.empty())
            return setScreenModel(context, line);
        context.print(context.driver.screenText());
        return Status::success();
    },
    [](const ScriptLine& line) { return line.arguments.empty() ? Status::success() : checkScreenModel(line); });

}

}
