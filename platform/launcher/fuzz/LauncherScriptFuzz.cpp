// Launcher script lines: any line parses to a command or an error, and a duration the parser accepts is one a
// script can wait (finite, not negative), so "wait" always ends.
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/testing/UIDriver.h"

#include <cmath>

using namespace vyra;
using namespace vyra::launcher;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::TaskEnvironment environment;
    static vyra::testing::UIDriver driver(&environment);
    ScriptContext context { driver, environment, [](const std::string&) {}, [] { return Status::success(); }, {} };
    int number = 0;
    for (auto text : fuzz::parts(fuzz::textOf(data, size), "\n")) {
        std::string error;
        auto line = ScriptLine::parse(text, ++number, error);
        if (!line)
            continue;
        VYRA_FUZZ_CHECK(error.empty());
        for (auto& argument : line->arguments) {
            double seconds = -1;
            if (parseDuration(argument, seconds))
                VYRA_FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0);
        }
        // The commands that only move the clock run here; the others need a program on the screen.
        if (line->command == "wait") {
            double before = environment.now();
            Status status = (*LauncherCommands::find("wait"))(context, *line);
            VYRA_FUZZ_CHECK(status.ok() ? environment.now() >= before : environment.now() == before);
        }
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        "# set up the world first\nwatch nearby\nlaunch\ntap \"Start Pairing\"\nwait 5s\nexpect \"Hold Your Watch\"\n",
        "type \"123456\\n\"\nwait 250ms\nwait 2m\nwait 1.5\nlongpress \"Icon\" 2s\nchoose \"OK\"\n",
        "tap \"a \\\"quoted\\\" \\\\ text\" # comment\nwait 1min\n",
        "wait 1e3\nwait 0\nwait 1e-3ms\n",
    };
}
