/*
 * Keeps page classes in one map by name, guarded by a mutex, so that pages can be created and
 * their ancestry tested from names alone.
 */
#include "companion/setup/flow/BRVGandleControllerClass.h"

BRVGandleControllerClassRegistry& BRVGandleControllerClassRegistry::shared()
{
    // Built on first use, so registrations during static initialisation work whichever source file
    // is initialised first.
    static BRVGandleControllerClassRegistry registry;
    return registry;
}

void BRVGandleControllerClassRegistry::registerClass(BRVGandleControllerClass pageClass)
{
    std::lock_guard lock(m_mutex);
    auto name = pageClass.name;
    m_classes[name] = std::move(pageClass);
}

void BRVGandleControllerClassRegistry::unregisterClass(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_classes.erase(name);
}

std::optional<BRVGandleControllerClass> BRVGandleControllerClassRegistry::classNamed(const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_classes.find(name);
    if (it == m_classes.end())
        return std::nullopt;
    return it->second;
}

BRVGandleControllerPtr BRVGandleControllerClassRegistry::create(const std::string& name) const
{
    // classNamed() returns a copy and releases the lock, so the factory runs unlocked and may use
    // the registry itself.
    auto pageClass = classNamed(name);
    if (!pageClass || !pageClass->create)
        return nullptr;
    return pageClass->create();
}

bool BRVGandleControllerClassRegistry::isKindOf(const std::string& className, const std::string& ancestorName) const
{
    std::lock_guard lock(m_mutex);
    std::string current = className;
    // The chain is short; the bound only guards against a registration naming itself as its own ancestor.
    for (int depth = 0; depth < 32 && !current.empty(); ++depth) {
        // Compared before the lookup, so a name counts as its own kind even when unregistered.
        if (current == ancestorName)
            return true;
        auto it = m_classes.find(current);
        if (it == m_classes.end())
            return false;
        current = it->second.superclassName;
    }
    return false;
}
