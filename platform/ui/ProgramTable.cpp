/*
 * Keeps a process-wide table of startable programs by name, with one mutex held during each
 * registration, lookup, listing and removal.
 */
#include "platform/ui/ProgramTable.h"

#include <map>
#include <mutex>

namespace vyra {

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, ProgramTable::Program> programs;
};

Table& table()
{
    // Never destroyed: registrations run from static initialisers of other libraries.
    static Table* t = new Table;
    return *t;
}

}

void ProgramTable::registerProgram(Program program)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::string name = program.name;
    // Registering a name that is already present replaces the earlier program.
    t.programs[name] = std::move(program);
}

std::optional<ProgramTable::Program> ProgramTable::find(const std::string& name)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.programs.find(name);
    if (it == t.programs.end())
        return std::nullopt;
    // The caller gets a copy, which stays usable after the lock is released and the entry is
    // removed.
    return it->second;
}

std::vector<std::string> ProgramTable::names()
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    std::vector<std::string> result;
    // The map is ordered, so the names come out sorted.
    for (const auto& [name, program] : t.programs)
        result.push_back(name);
    return result;
}

void ProgramTable::unregisterProgram(const std::string& name)
{
    auto& t = table();
    std::lock_guard lock(t.mutex);
    t.programs.erase(name);
}

}
