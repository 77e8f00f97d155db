/*
 * Keeps a map from class names to factories and makes objects by name. One mutex guards the map,
 * and lookups return copies, so a factory already handed out outlives its entry's removal. The
 * shared registry is built on first use, so static registrars can call it whatever the order of
 * initialisation.
 */
#include "platform/ui/ClassRegistry.h"

namespace vyra {

ClassRegistry& ClassRegistry::shared()
{
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const std::string& name, Factory factory)
{
    std::lock_guard lock(m_mutex);
    m_factories[name] = std::move(factory);
}

void ClassRegistry::unregisterClass(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_factories.erase(name);
}

bool ClassRegistry::hasClass(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    return m_factories.count(name) > 0;
}

ClassRegistry::Factory ClassRegistry::factory(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_factories.find(name);
    return it == m_factories.end() ? Factory {} : it->second;
}

std::shared_ptr<Object> ClassRegistry::create(const std::string& name) const
{
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_factories.find(name);
        if (it == m_factories.end())
            return nullptr;
        // Copied because another thread may replace or erase the entry once the lock is released.
        factory = it->second;
    }
    // Outside the lock: a constructor may register or create further classes.
    return factory ? factory() : nullptr;
}

std::vector<std::string> ClassRegistry::classNames() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> names;
    for (auto& [name, factory] : m_factories)
        names.push_back(name);
    return names;
}

}
