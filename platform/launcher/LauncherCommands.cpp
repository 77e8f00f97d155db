#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

namespace {

struct Entry {
    std::string usage;
    LauncherCommands::Handler handler;
};

std::map<std::string, Entry>& commands()
{
    static auto* table = new std::map<std::string, Entry>;
    return *table;
}

}

void LauncherCommands::registerCommand(const std::string& name, std::string usage, Handler handler)
{
    commands()[name] = { std::move(usage), std::move(handler) };
}

const LauncherCommands::Handler* LauncherCommands::find(const std::string& name)
{
    auto it = commands().find(name);
    return it == commands().end() ? nullptr : &it->second.handler;
}

std::map<std::string, std::string> LauncherCommands::usages()
{
    std::map<std::string, std::string> result;
    for (const auto& [name, entry] : commands())
        result[name] = entry.usage;
    return result;
}

}
