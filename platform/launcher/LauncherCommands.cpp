/*
 * Keeps one table for the whole process, from a command's name to its usage text, handler and
 * optional check. Registration objects in the command files fill it during static initialization;
 * check, find and usages then read it. Registering a name again replaces its earlier entry.
 */
#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

namespace {

struct Entry {
    std::string usage;
    LauncherCommands::Handler handler;
    LauncherCommands::Check check;
};

std::map<std::string, Entry>& commands()
{
    // Made on first use and never deleted, so static initializers in other files can register in
    // whatever order they run.
    static auto* table = new std::map<std::string, Entry>;
    return *table;
}

}

void LauncherCommands::registerCommand(const std::string& name, std::string usage, Handler handler, Check check)
{
    commands()[name] = { std::move(usage), std::move(handler), std::move(check) };
}

const LauncherCommands::Handler* LauncherCommands::find(const std::string& name)
{
    auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second.handler;
}

Status LauncherCommands::check(const ScriptLine& line)
{
    auto it = commands().find(line.command);
    if (it == commands().end())
        return Error::withDescription(
            kPlatformErrorDomain, kErrorNotFound, "unknown command \"" + line.command + "\" (phone list names them)");
    return it->second.check ? it->second.check(line) : Status::success();
}

std::map<std::string, std::string> LauncherCommands::usages()
{
    std::map<std::string, std::string> result;
    for (const auto& [name, entry] : commands())
        result[name] = entry.usage;
    return result;
}

}
