#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <vector>

namespace vyra::launcher {

// The command line of `phone`:
//   phone run PROGRAM [--root DIR] [--script FILE] [--screens DIR]
//   phone list
//   phone help
// Options take their value as the next argument or after "=" (--root=DIR).
struct PhoneCommandLine {
    enum class Action { Run, List, Help };

    Action action = Action::Help;
    std::string program;
    std::string root;
    std::string script;
    std::string screens;

    // The arguments after the command's own name; an error names what is wrong with them.
    static Result<PhoneCommandLine> parse(const std::vector<std::string>& arguments);
    // The help text, naming the programs there are.
    static std::string usage(const std::string& knownPrograms);
};

}
