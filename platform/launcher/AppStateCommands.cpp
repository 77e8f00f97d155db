// Script commands that move the app between states and set the device's clock: "background", "foreground",
// "date 2026-03-10", "time 13:05", "zone Asia/Tokyo", "clock machine".
#include "platform/foundation/Clock.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"

#include <chrono>
#include <cstdio>

namespace vyra::launcher {

namespace {

// The message takes the command's name from the line, so one check serves several commands.
Status noArguments(const ScriptLine& line)
{
    if (line.arguments.empty())
        return Status::success();
    return Error::withDescription(
        kPlatformErrorDomain, kErrorInvalidArgument, "\"" + line.command + "\" takes no arguments");
}

// Shared body of "background" and "foreground", which differ only in the member function passed as
// change. Arguments are checked first and then the app, so a refused command leaves the state
// untouched.
Status withApplication(ScriptContext& context, const ScriptLine& line, void (Application::*change)())
{
    if (auto status = noArguments(line); !status.ok())
        return status;
    // Without an application there is nothing to change state on, and the command fails as not
    // allowed.
    auto application = Application::shared();
    if (!application)
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotAllowed, "\"" + line.command + "\" needs a launched app");
    ((*application).*change)();
    // Work set off by the state change runs until the environment is idle, so it is not left for
    // the next script line.
    context.environment.runUntilIdle();
    return Status::success();
}

LauncherCommands::Registration backgroundCommand("background", "background - sends the app to the background",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        return withApplication(context, line, &Application::enterBackground);
    });

LauncherCommands::Registration foregroundCommand("foreground", "foreground - brings the app back to the foreground",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        return withApplication(context, line, &Application::enterForeground);
    });

// "date 2026-03-10" and "time 13:05": the device's wall clock in its zone; the other part stays.
Status setWallClock(const ScriptLine& line, bool date)
{
    // These hold year, month and day for a date, or hour and minute for a time, in which case c
    // stays unused.
    int a = 0, b = 0, c = 0;
    // sscanf returns how many numbers it read, so 3 or 2 means that none is missing. %d reads
    // decimal even after a leading zero: "2026-03-10" gives 2026, 3, 10 and "13:05" gives 13 and
    // 5.
    bool parsed = line.arguments.size() == 1
        && (date ? std::sscanf(line.arguments[0].c_str(), "%d-%d-%d", &a, &b, &c) == 3
                 : std::sscanf(line.arguments[0].c_str(), "%d:%d", &a, &b) == 2);
    if (!parsed)
        return Error::withDescription(
            kPlatformErrorDomain, kErrorInvalidArgument, date ? "\"date\" takes YYYY-MM-DD" : "\"time\" takes HH:MM");
    Calendar local(CalendarIdentifier::Gregorian, TimeZone::local());
    // Starting from the current date's fields is what preserves the other part. The same calendar
    // and zone convert in both directions, so untouched fields keep their values.
    auto fields = local.components(Clock::currentDate());
    if (date) {
        fields.year = a, fields.month = b, fields.day = c;
    } else {
        // Seconds are cleared so that "time 13:05" means the start of that minute.
        fields.hour = a, fields.minute = b, fields.second = 0;
    }
    Clock::setManualWallDate(local.dateFromComponents(fields));
    return Status::success();
}

// The flag selects the date form of setWallClock; "time" below passes false.
LauncherCommands::Registration dateCommand("date", "date YYYY-MM-DD - sets the device's date (before \"launch\")",
    [](ScriptContext&, const ScriptLine& line) -> Status { return setWallClock(line, true); });

LauncherCommands::Registration timeCommand("time", "time HH:MM - sets the device's time of day (before \"launch\")",
    [](ScriptContext&, const ScriptLine& line) -> Status { return setWallClock(line, false); });

// Test servers are programs on the machine's time: a device whose clock is set to it, as a phone's would be,
// is not refused for a wrong clock. Time goes on from there on the device's own clock.
Status machineOnly(const ScriptLine& line)
{
    if (line.arguments.size() == 1 && line.arguments[0] == "machine")
        return Status::success();
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"clock\" takes \"machine\"");
}

// machineOnly is handed to the registration and also called by the handler, so both apply the same
// argument rule.
LauncherCommands::Registration clockCommand(
    "clock",
    "clock machine - sets the device's date and time to the machine's, which test servers run on (before \"launch\")",
    [](ScriptContext&, const ScriptLine& line) -> Status {
        if (auto status = machineOnly(line); !status.ok())
            return status;
        // A duration in double keeps the fraction of a second, which a cast to whole seconds would
        // drop.
        Clock::setManualWallDate(Date::fromUnixTime(
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()));
        return Status::success();
    },
    machineOnly);

LauncherCommands::Registration zoneCommand("zone", "zone NAME - sets the device's time zone (\"Asia/Tokyo\")",
    [](ScriptContext&, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 1)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"zone\" takes a zone name");
        // The name is passed on exactly as written; what it means is left to TimeZone.
        TimeZone::setDeviceZoneName(line.arguments[0]);
        return Status::success();
    });

}

}
