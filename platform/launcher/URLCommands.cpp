// The script command by which another program opens a URL: "open-url "bridge:root=GENERAL_LINK"", or with the
// opening program named: "open-url "quelmfeedback://new?projectID=1" from com.quelm.x".
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UIDriver.h"

namespace vyra::launcher {

namespace {

Status commandError(std::string text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, std::move(text));
}

// The system hands the URL to the running program as it would for any other program's open request: the
// program comes to the foreground, then its open-URL callback gets the URL.
LauncherCommands::Registration openURLCommand("open-url",
    "open-url \"URL\" [from APP-ID] - another program (APP-ID when named) opens URL; the running program comes to "
    "the front and gets it",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        auto& arguments = line.arguments;
        bool named = arguments.size() == 3 && arguments[1] == "from" && !arguments[2].empty();
        if ((arguments.size() != 1 && !named) || arguments[0].find(':') == std::string::npos)
            return commandError("\"open-url\" takes one URL with its scheme, then \"from APP-ID\" or nothing");
        auto application = Application::shared();
        if (!application)
            return commandError("no program is running to take the URL");
        if (application->applicationState() == Application::State::Background)
            application->enterForeground();
        Dictionary options;
        if (named)
            options[kApplicationLaunchOptionsSourceApplicationKey] = Value(arguments[2]);
        bool taken = application->deliverURL(arguments[0], options);
        context.driver.settle(1.0);
        if (!taken)
            return commandError("the program did not take " + arguments[0]);
        return Status::success();
    });

}

}
