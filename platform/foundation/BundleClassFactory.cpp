/*
 * Finds classes by exact name with a linear scan of the entry array the factory was built on,
 * which is pointed to rather than copied and so must outlive it; among duplicate names the first
 * entry wins.
 */
#include "platform/foundation/BundleClassFactory.h"

namespace vyra {

std::shared_ptr<Object> BundleClassFactory::create(std::string_view className) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (className == m_entries[i].name)
            return m_entries[i].create();
    }
    return nullptr;
}

bool BundleClassFactory::hasClass(std::string_view className) const
{
    for (size_t i = 0; i < m_count; ++i) {
        if (className == m_entries[i].name)
            return true;
    }
    return false;
}

std::vector<std::string> BundleClassFactory::classNames() const
{
    std::vector<std::string> names;
    names.reserve(m_count);
    for (size_t i = 0; i < m_count; ++i)
        names.emplace_back(m_entries[i].name);
    return names;
}

}
