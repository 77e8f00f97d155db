#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

class SimulatedWatch;

// Drives the simulated watches from a script line, for tests and the launcher's scripts. A line is "watch",
// an optional "@<advertised name>" that picks the watch (else the paired one, else the first), a command and
// its arguments; quoted arguments may hold blanks, and so may the quoted value of a KEY="VALUE" argument.
// Answers the command's text, or an error naming the fault.
class SimulatedWatchScript {
public:
    // True when the line is for the watch ("watch ..."), whatever its command.
    static bool handlesLine(std::string_view line);
    static Result<std::string> execute(std::string_view line);
    // Whether the line is a watch command with the right number of arguments, before anything runs (the watch it
    // names need not exist yet).
    static Status check(std::string_view line);
    // One line per command, for help texts.
    static std::vector<std::string> commandSummaries();

    static Result<std::vector<std::string>> tokenize(std::string_view line);

    // A command of a facility above the watch ("watch <name> ..."); it runs with the chosen watch and its
    // arguments. Registered once, when that facility's code loads.
    using CommandHandler
        = std::function<Result<std::string>(const std::shared_ptr<SimulatedWatch>&, const std::vector<std::string>&)>;
    static void registerCommand(
        const char* name, const char* usage, size_t minArguments, size_t maxArguments, CommandHandler run);
};

}
