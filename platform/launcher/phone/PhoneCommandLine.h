#pragma once

#include "platform/foundation/Result.h"

#include <string>
#include <vector>

namespace vyra::launcher {

// The command line of `phone`:
//   phone run PROGRAM [--root DIR] [--script FILE] [--screens DIR]
//   phone list
//   phone activity IDENTIFIER [--root DIR]
//   phone lock on|off [--root DIR]
//   phone help
// Options take their value as the next argument or after "=" (--root=DIR).
struct PhoneCommandLine {
    enum class Action { Run, List, Help, Activity, Lock };

    Action action = Action::Help;
    std::string program;
    std::string root;
    std::string script;
    std::string screens;
    // activity: the background activity to run; lock: whether the device is locked.
    std::string activity;
    bool locked = false;

    // The arguments after the command's own name; an error names what is wrong with them.
    static Result<PhoneCommandLine> parse(const std::vector<std::string>& arguments);
    // The help text, naming the programs there are.
    static std::string usage(const std::string& knownPrograms);
};

}
