/*
 * Maps class names to a superclass name and a factory, and answers ancestry questions by following
 * the names from entry to entry. Every public call takes the lock once; the chain walk is a
 * separate helper that expects it held, so that two public methods can share it.
 */
#include "platform/foundation/ArchivableClassRegistry.h"

#include <algorithm>

namespace vyra {

ArchivableClassRegistry& ArchivableClassRegistry::shared()
{
    static ArchivableClassRegistry registry;
    return registry;
}

// The superclass need not be registered yet: it is kept as a name and resolved at lookup, so
// libraries may register in any order.
void ArchivableClassRegistry::registerClass(std::string className, std::string superclassName, Factory factory)
{
    std::lock_guard lock(m_lock);
    m_classes.insert_or_assign(std::move(className), Entry { std::move(superclassName), std::move(factory) });
}

bool ArchivableClassRegistry::isRegistered(std::string_view className) const
{
    std::lock_guard lock(m_lock);
    return m_classes.find(className) != m_classes.end();
}

// Returns a copy, so the factory runs outside the lock and may itself use the registry. An unknown
// class gives an empty function, which throws if called; test it first.
ArchivableClassRegistry::Factory ArchivableClassRegistry::factory(std::string_view className) const
{
    std::lock_guard lock(m_lock);
    auto it = m_classes.find(className);
    return it == m_classes.end() ? Factory() : it->second.factory;
}

// With A naming B and B naming A, the chain from A is { A, B }. A superclass that is not
// registered ends the chain and is not part of it.
std::vector<std::string> ArchivableClassRegistry::classChainLocked(std::string_view className) const
{
    std::vector<std::string> chain;
    auto it = m_classes.find(className);
    while (it != m_classes.end()) {
        // A superclass loop among registrations ends the chain instead of spinning.
        if (std::find(chain.begin(), chain.end(), it->first) != chain.end())
            break;
        chain.push_back(it->first);
        if (it->second.superclassName.empty())
            break;
        it = m_classes.find(it->second.superclassName);
    }
    return chain;
}

std::vector<std::string> ArchivableClassRegistry::classChain(std::string_view className) const
{
    std::lock_guard lock(m_lock);
    return classChainLocked(className);
}

// An unregistered name has an empty chain, so it is not even a kind of itself.
bool ArchivableClassRegistry::isKindOfClass(std::string_view className, std::string_view ancestor) const
{
    std::lock_guard lock(m_lock);
    auto chain = classChainLocked(className);
    return std::find(chain.begin(), chain.end(), ancestor) != chain.end();
}

}
