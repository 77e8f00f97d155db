// Script commands that move the app between states and set the device's clock zone: "background",
// "foreground", "zone Asia/Tokyo".
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Calendar.h"
#include "platform/ui/testing/LauncherCommands.h"

namespace vyra::launcher {

namespace {

// The argument check of the commands that stand alone on their line; the error quotes the command
// as the script wrote it.
Status noArguments(const ScriptLine& line)
{
    if (line.arguments.empty())
        return Status::success();
    return Error::withDescription(
        kPlatformErrorDomain, kErrorInvalidArgument, "\"" + line.command + "\" takes no arguments");
}

// The common body of "background" and "foreground", which differ only in the member function
// passed in. Arguments are checked before the app, so a malformed line is reported as such even
// when no app is launched.
Status withApplication(ScriptContext& context, const ScriptLine& line, void (Application::*change)())
{
    if (auto status = noArguments(line); !status.ok())
        return status;
    auto application = Application::shared();
    if (!application)
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotAllowed, "\"" + line.command + "\" needs a launched app");
    ((*application).*change)();
    // Work queued by the state change runs before the command returns, so the next script line
    // sees its results.
    context.environment.runUntilIdle();
    return Status::success();
}

// An object at namespace scope: it is constructed during static initialization, and nothing has to
// call into this code by name.
LauncherCommands::Registration backgroundCommand("background", "background - sends the app to the background",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        return withApplication(context, line, &Application::enterBackground);
    });

LauncherCommands::Registration foregroundCommand("foreground", "foreground - brings the app back to the foreground",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        return withApplication(context, line, &Application::enterForeground);
    });

// Exactly one argument is needed. Unlike the two commands above it asks for no launched app, so a
// script can set the zone before launch.
LauncherCommands::Registration zoneCommand("zone", "zone NAME - sets the device's time zone (\"Asia/Tokyo\")",
    [](ScriptContext&, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 1)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"zone\" takes a zone name");
        TimeZone::setDeviceZoneName(line.arguments[0]);
        return Status::success();
    });

}

}
