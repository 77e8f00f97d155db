// The scripted performance harness's script command: "perf dayViewPaging iterations=3" asks the launched app
// to start a named run with its options, then runs the clock until the run finishes or fails and prints its
// reports with the simulated times they came at.
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vyra::launcher {

namespace {

// Drives a named performance run in the launched app and turns the events it records into script
// output. The handler parses the options, notes how many events exist, starts the run, then steps
// the simulated clock and looks for new events after each step. It stops at the run's end or
// failure event, or at the timeout, and that decides the status the script gets. The app has to be
// launched first.
constexpr double kDefaultTimeout = 120;
// Length of one clock step in seconds; events are looked for once a step.
constexpr double kFrame = 1.0 / 60;

// "3" is an integer, "0.5" or "-2e1" a real number, anything else a text.
Value optionValue(const std::string& text)
{
    char* end = nullptr;
    // Integers are tried first because strtod would take "3" as well and make it a real. The test
    // against the start of the text keeps an empty value from counting as 0.
    long long integer = std::strtoll(text.c_str(), &end, 10);
    if (end && *end == '\0' && end != text.c_str())
        return Value(int64_t(integer));
    // strtod also reads "inf" and "nan"; the finite test leaves those as texts.
    double real = std::strtod(text.c_str(), &end);
    if (end && *end == '\0' && end != text.c_str() && std::isfinite(real))
        return Value(real);
    return Value(text);
}

std::string secondsText(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

Status failure(const std::string& description)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, description);
}

LauncherCommands::Registration perfCommand("perf",
    "perf NAME [KEY=VALUE ...] [timeout=DURATION] - starts the app's scripted performance run NAME with the "
    "options given (numbers as numbers), runs the clock until it finishes or fails (at most DURATION, 120 s "
    "unless given) and prints its reports",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.empty())
            return failure("\"perf\" takes a run name and optionally KEY=VALUE options");
        const std::string& name = line.arguments[0];
        Dictionary options;
        double timeout = kDefaultTimeout;
        for (size_t i = 1; i < line.arguments.size(); ++i) {
            const std::string& option = line.arguments[i];
            // Splits at the first equals sign, so "a=b=c" gives the key "a" and the value "b=c".
            auto equals = option.find('=');
            if (equals == std::string::npos || equals == 0)
                return failure("\"perf\" options are KEY=VALUE, not \"" + option + "\"");
            std::string key = option.substr(0, equals), value = option.substr(equals + 1);
            if (key == "timeout") {
                if (!parseDuration(value, timeout) || timeout <= 0)
                    return failure("\"perf\" takes a timeout above 0, not \"" + value + "\"");
                // The timeout belongs to this command and isn't passed on to the app.
                continue;
            }
            options[key] = optionValue(value);
        }
        auto application = Application::shared();
        if (!application)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotAllowed, "\"perf\" needs a launched app");

        // Events recorded before this point are skipped. Without that, the "end" event of an
        // earlier run with the same name would finish this one at once.
        size_t seen = Application::recordedHarnessEvents().size();
        double begun = context.environment.now();
        std::optional<double> startedAt;
        // Prints the run's reports since the last look; the outcome is set once it has ended either way.
        std::optional<Status> outcome;
        auto look = [&] {
            auto events = Application::recordedHarnessEvents();
            auto times = Application::recordedHarnessEventTimes();
            // Events and times come in two separate lists, so an event is handled only once its
            // time is there too. The index is kept between looks, so no event is reported twice.
            for (; seen < events.size() && seen < times.size(); ++seen) {
                const std::string& event = events[seen];
                double at = times[seen] - begun;
                if (event == "start " + name) {
                    startedAt = at;
                    context.print("perf " + name + ": started at " + secondsText(at));
                } else if (event == "end " + name) {
                    // A run started at 0.50 s and ended at 3.25 s took 2.75 s. With no start event
                    // seen, the time counts from the start of the command.
                    context.print("perf " + name + ": finished after " + secondsText(at - startedAt.value_or(0)));
                    outcome = Status::success();
                } else if (event.rfind("fail " + name + ": ", 0) == 0) {
                    // 7 is the length of "fail " plus ": ". For "fail scroll: no table" the
                    // message starts at 6 + 7 = 13, giving "no table".
                    std::string message = event.substr(name.size() + 7);
                    context.print("perf " + name + ": failed: " + message);
                    outcome = failure("perf " + name + " failed: " + message);
                }
            }
        };
        bool started = application->runTest(name, options);
        // The run may record events while runTest is still on the stack, so they are read before
        // the result is judged; a recorded failure then gives a fuller error than "started no
        // run".
        look();
        if (!started) {
            context.print("perf " + name + ": not started");
            return outcome ? *outcome : failure("the app started no run \"" + name + "\"");
        }
        // The simulated clock moves on by these steps, so 120 s takes about 7200 of them.
        while (!outcome && context.environment.now() - begun < timeout) {
            context.environment.advance(kFrame);
            look();
        }
        // Tested before the timeout is reported, so a run that ends in the very last step still
        // counts as ended.
        if (outcome)
            return *outcome;
        context.print("perf " + name + ": no end within " + secondsText(timeout));
        return failure("perf " + name + " did not end within " + secondsText(timeout));
    });

}

}
