// The simulated watches' script command: "watch nearby", "watch fail-pairing 25", "watch sync-progress 0.5", ...
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/LauncherCommands.h"
#include "platform/watch/SimulatedWatchScript.h"

#include <string>

namespace vyra::launcher {

namespace {

std::string watchUsage()
{
    std::string usage = "watch [@\"NAME\"] COMMAND ... - drives the simulated watches:";
    for (auto& summary : SimulatedWatchScript::commandSummaries())
        usage += "\n    " + summary;
    return usage;
}

LauncherCommands::Registration watchCommand("watch", watchUsage(), [](ScriptContext& context, const ScriptLine& line) -> Status {
    auto answer = SimulatedWatchScript::execute(line.text);
    if (!answer)
        return answer.error();
    if (!answer->empty())
        context.print(*answer);
    // What the watch did may change what the app shows.
    context.environment.runUntilIdle();
    return Status::success();
});

}

}
