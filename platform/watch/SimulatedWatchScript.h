#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// Drives the simulated watches from a script line, for tests and the launcher's scripts. A line is "watch",
// an optional "@<advertised name>" that picks the watch (else the paired one, else the first), a command and
// its arguments; quoted arguments may hold blanks. Answers the command's text, or an error naming the fault.
class SimulatedWatchScript {
public:
    // True when the line is for the watch ("watch ..."), whatever its command.
    static bool handlesLine(std::string_view line);
    static Result<std::string> execute(std::string_view line);
    // One line per command, for help texts.
    static std::vector<std::string> commandSummaries();

    static Result<std::vector<std::string>> tokenize(std::string_view line);
};

}
