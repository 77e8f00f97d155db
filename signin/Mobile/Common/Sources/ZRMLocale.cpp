/*
 * Builds a locale's strings from the tables compiled into the library and keeps a process-wide set
 * of known kind names. Constructing a locale does not need initResources(), but the name queries
 * find nothing until it has run.
 */
#include "signin/Mobile/Common/Sources/ZRMLocale.h"

#include "platform/foundation/StringTables.h"
#include "signin/Mobile/Common/Sources/ZRMImageKind.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleTables.h"

#include <mutex>
#include <set>
#include <string_view>

namespace {

std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers must hold registryMutex(). The set sorts the names and drops duplicates, so
// initResources() can run repeatedly.
std::set<std::string>& registry()
{
    static std::set<std::string> kinds;
    return kinds;
}

const ZRMEmbeddedTable* embeddedTable(const std::string& identifier)
{
    for (size_t i = 0; i < kZRMEmbeddedTableCount; ++i) {
        if (identifier == kZRMEmbeddedTables[i].identifier)
            return &kZRMEmbeddedTables[i];
    }
    return nullptr;
}

}

ZRMLocale::ZRMLocale(const std::string& identifier)
    : m_identifier(identifier)
{
    auto* table = embeddedTable(identifier);
    // An unknown identifier leaves m_localeStrings as the base class set it up, while a table that
    // fails to parse yields empty strings.
    if (!table)
        return;
    auto parsed = vyra::StringTables::parse(std::string_view(reinterpret_cast<const char*>(table->bytes), table->size));
    m_localeStrings = parsed ? Strings(parsed->begin(), parsed->end()) : Strings();
}

void ZRMLocale::initResources()
{
    {
        // The inner scope releases the lock before the image resources are initialised.
        std::lock_guard lock(registryMutex());
        for (size_t i = 0; i < kZRMEmbeddedTableCount; ++i)
            registry().insert(std::string("ZRMLocale_") + kZRMEmbeddedTables[i].identifier);
    }
    // The embedded images are resources of the library too.
    ZRMImageKind::initResources();
}

std::vector<std::string> ZRMLocale::registeredKindNames()
{
    std::lock_guard lock(registryMutex());
    return { registry().begin(), registry().end() };
}

bool ZRMLocale::isRegisteredKind(const std::string& kindName)
{
    std::lock_guard lock(registryMutex());
    return registry().count(kindName) > 0;
}
