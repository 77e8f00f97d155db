/*
 * Turns the words after "phone" into a PhoneCommandLine or an error that says what is wrong, and
 * holds the help text. The first word picks the action and the options it allows; the rest is then
 * walked once, collecting options and a single operand, which finally goes to the field of that
 * action. Nothing is looked up on disk or in the program table, so whether a program, script or
 * folder exists is for the caller to find out.
 */
#include "platform/launcher/phone/PhoneCommandLine.h"

#include <map>

namespace vyra::launcher {

namespace {

Error usageError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

// These phrases complete messages of the form "... takes ...". The default serves Run, since Help
// and List return before an operand is wanted.
const char* operandName(PhoneCommandLine::Action action)
{
    switch (action) {
    case PhoneCommandLine::Action::Activity:
        return "the activity's identifier";
    case PhoneCommandLine::Action::Lock:
        return "on or off";
    default:
        return "the program to start";
    }
}

}

Result<PhoneCommandLine> PhoneCommandLine::parse(const std::vector<std::string>& arguments)
{
    PhoneCommandLine line;
    if (arguments.empty())
        return usageError("a command is missing (run, activity, lock, list or help)");
    const std::string& command = arguments.front();
    // Words after a help command are ignored, while "list" refuses them.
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
    // Each option is tied to the member it fills, so one loop serves every command. "--root" is
    // common to run, activity and lock.
    std::map<std::string, std::string PhoneCommandLine::*> options {
        { "--root", &PhoneCommandLine::root },
    };
    // Repeats the keys of the map for the error message; an option added to the map has to be
    // added here as well.
    std::string optionNames = "--root";
    if (command == "run") {
        line.action = Action::Run;
        options.emplace("--script", &PhoneCommandLine::script);
        options.emplace("--screens", &PhoneCommandLine::screens);
        optionNames = "--root, --script, --screens";
    } else if (command == "activity") {
        line.action = Action::Activity;
    } else if (command == "lock") {
        line.action = Action::Lock;
    } else {
        return usageError("\"" + command + "\" is no command (run, activity, lock, list or help)");
    }
    std::string operand;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help wins even after an operand, but not over an error found earlier in the line.
        // Directly after an option it is taken as that option's value: "--script --help" names a
        // file.
        if (argument == "--help" || argument == "-h") {
            line.action = Action::Help;
            return line;
        }
        if (argument.starts_with("-")) {
            // Only the first "=" splits, so "--root=a=b" gives the value "a=b". Without one, find
            // answers npos and substr keeps the whole word as the name.
            auto equals = argument.find('=');
            auto option = options.find(argument.substr(0, equals));
            if (option == options.end())
                return usageError("\"" + argument + "\" is no option of \"" + command + "\" (" + optionNames + ")");
            std::string value;
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // Moves the loop past the value, so that it is not read again as an operand.
                value = arguments[++i];
            }
            // Catches both "--root=" and "--root" as the last word.
            if (value.empty())
                return usageError(option->first + " takes a path");
            // An option given twice keeps its last value.
            line.*(option->second) = value;
            continue;
        }
        if (!operand.empty())
            return usageError(
                "\"" + command + "\" takes only " + operandName(line.action) + ", not also \"" + argument + "\"");
        operand = argument;
    }
    // An empty word counts as no operand, so phone run "" ends here too.
    if (operand.empty())
        return usageError("\"" + command + "\" takes " + operandName(line.action));
    switch (line.action) {
    case Action::Activity:
        line.activity = operand;
        break;
    case Action::Lock:
        if (operand != "on" && operand != "off")
            return usageError("\"lock\" takes on or off, not \"" + operand + "\"");
        line.locked = operand == "on";
        break;
    default:
        line.program = operand;
        break;
    }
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
          "  phone activity IDENTIFIER [--root DIR]\n"
          "                   run a daemon's background activity now and wait until it has ended\n"
          "  phone lock on|off [--root DIR]\n"
          "                   lock or unlock the device (its lock-state notifications)\n"
          "  phone list       the programs and the script commands\n"
          "  phone help       this text\n";
}

}
