#include "platform/launcher/phone/PhoneCommandLine.h"

#include <map>

namespace vyra::launcher {

namespace {

Error usageError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

}

Result<PhoneCommandLine> PhoneCommandLine::parse(const std::vector<std::string>& arguments)
{
    PhoneCommandLine line;
    if (arguments.empty())
        return usageError("a command is missing (run, list or help)");
    const std::string& command = arguments.front();
    if (command == "help" || command == "--help" || command == "-h") {
        line.action = Action::Help;
        return line;
    }
    if (command == "list") {
        if (arguments.size() > 1)
            return usageError("\"list\" takes no arguments");
        line.action = Action::List;
        return line;
    }
    if (command != "run")
        return usageError("\"" + command + "\" is no command (run, list or help)");
    line.action = Action::Run;
    const std::map<std::string, std::string PhoneCommandLine::*> options {
        { "--root", &PhoneCommandLine::root },
        { "--script", &PhoneCommandLine::script },
        { "--screens", &PhoneCommandLine::screens },
    };
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.action = Action::Help;
            return line;
        }
        if (argument.starts_with("-")) {
            auto equals = argument.find('=');
            auto option = options.find(argument.substr(0, equals));
            if (option == options.end())
                return usageError("\"" + argument + "\" is no option of \"run\" (--root, --script, --screens)");
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value.empty())
                return usageError(option->first + " takes a path");
            line.*(option->second) = value;
            continue;
        }
        if (!line.program.empty())
            return usageError("\"run\" takes one program, not also \"" + argument + "\"");
        line.program = argument;
    }
    if (line.program.empty())
        return usageError("\"run\" takes the program to start");
    return line;
}

std::string PhoneCommandLine::usage(const std::string& knownPrograms)
{
    return "Runs a program of the system on this machine.\n"
           "\n"
           "  phone run PROGRAM [--root DIR] [--script FILE] [--screens DIR]\n"
           "      PROGRAM      the program ("
        + knownPrograms
        + ")\n"
          "      --root DIR   root folder of the device paths (default build/root)\n"
          "      --script FILE  drive the program with the lines of this file; without it the lines are read\n"
          "                   from standard input, one at a time (\"quit\" or the end of the input ends it)\n"
          "      --screens DIR  save a PNG of each new screen in this folder\n"
          "  phone list       the programs and the script commands\n"
          "  phone help       this text\n";
}

}
