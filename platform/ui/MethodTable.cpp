/*
 * Keeps per-class tables that map a method name to a callable, so rows and storyboards can reach
 * C++ members through strings. Registration and search both turn the name into a key first, then
 * the search walks from the class's own table up through its parents. The kind is compared after
 * the key matches. A miss in find goes to a process-wide, mutex-guarded set that lets each class,
 * name and kind through to the console once, until resetMissingLog empties it.
 */
#include "platform/ui/MethodTable.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <cctype>
#include <mutex>
#include <set>
#include <tuple>

namespace vyra {

namespace {

struct MissingLog {
    std::mutex mutex;
    std::set<std::tuple<std::string, std::string, int>> logged;
};

MissingLog& missingLog()
{
    // Allocated once and never deleted, so a miss reported while other statics are being destroyed
    // still finds a live mutex and set.
    static MissingLog* log = new MissingLog;
    return *log;
}

}

MethodTable::MethodTable(std::string className, const MethodTable* parent)
    : m_className(std::move(className))
    , m_parent(parent)
{
}

std::string MethodTable::normalizedName(std::string_view name)
{
    std::string result;
    result.reserve(name.size());
    bool upperNext = false;
    for (char c : name) {
        // A colon is dropped and capitalizes what follows. With "setValue:specifier:" the last
        // colon has nothing after it, so "setValue:" and "setValue" share one key.
        if (c == ':') {
            upperNext = true;
            continue;
        }
        if (upperNext) {
            // toupper is undefined for negative values, which a plain char can hold, hence the
            // cast to unsigned char.
            result.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            upperNext = false;
            continue;
        }
        result.push_back(c);
    }
    return result;
}

const char* MethodTable::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Getter:
        return "getter";
    case Kind::Setter:
        return "setter";
    case Kind::Action:
        return "action";
    case Kind::Outlet:
        return "outlet";
    }
    return "method";
}

std::string MethodTable::keyFor(std::string_view name, Kind kind)
{
    // An outlet may share its name with a getter ("titleLabel").
    return kind == Kind::Outlet ? "@" + std::string(name) : normalizedName(name);
}

const MethodTable::Method* MethodTable::lookupKey(const std::string& key) const
{
    // The nearest table wins by key alone. A subclass entry hides the base entry of the same key
    // even when their kinds differ, and find and has then report no match.
    for (const MethodTable* table = this; table; table = table->m_parent) {
        auto it = table->m_methods.find(key);
        if (it != table->m_methods.end())
            return &it->second;
    }
    return nullptr;
}

const MethodTable::Method* MethodTable::lookup(std::string_view name) const
{
    return lookupKey(normalizedName(name));
}

bool MethodTable::has(std::string_view name, Kind kind) const
{
    const Method* method = lookupKey(keyFor(name, kind));
    return method && method->kind == kind;
}

void MethodTable::logOutletType(const std::string& className, const std::string& outlet)
{
    SystemConsoleLog::logf(LogLevel::Error, "Storyboard", "%s: outlet \"%s\" refuses an object of another type",
        className.c_str(), outlet.c_str());
}

const MethodTable::Method* MethodTable::find(std::string_view name, Kind kind) const
{
    const Method* method = lookupKey(keyFor(name, kind));
    if (method && method->kind == kind)
        return method;
    logMissing(m_className, name, kind);
    return nullptr;
}

void MethodTable::logMissing(const std::string& className, std::string_view name, Kind kind)
{
    auto& log = missingLog();
    {
        // The lock covers just the set and is released before the console call.
        std::lock_guard lock(log.mutex);
        if (!log.logged.emplace(className, std::string(name), static_cast<int>(kind)).second)
            return;
    }
    // A string_view need not end in a null character, so the length is passed along.
    SystemConsoleLog::logf(LogLevel::Error, "SettingsListKit", "%s has no %s named \"%.*s\"", className.c_str(),
        kindName(kind), static_cast<int>(name.size()), name.data());
}

size_t MethodTable::missingLogCount()
{
    auto& log = missingLog();
    std::lock_guard lock(log.mutex);
    return log.logged.size();
}

void MethodTable::resetMissingLog()
{
    auto& log = missingLog();
    std::lock_guard lock(log.mutex);
    log.logged.clear();
}

}
