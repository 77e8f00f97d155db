#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra::launcher {

// One line of a launcher script: a command word and its arguments. Quoted arguments keep their spaces
// ("tap \"Start Pairing\""), \" and \\ escape inside quotes; '#' starts a comment outside quotes.
struct ScriptLine {
    int number = 0;
    std::string command;
    std::vector<std::string> arguments;
    std::string text; // the line as written, for messages

    // Null for blank and comment lines; an error message in `error` when the quoting is broken.
    static std::optional<ScriptLine> parse(std::string_view line, int number, std::string& error);
};

// "5s", "250ms", "2m", "1.5" (seconds) -> seconds; false when it is no duration, or not a finite one of
// zero or more seconds.
bool parseDuration(std::string_view text, double& seconds);

}
