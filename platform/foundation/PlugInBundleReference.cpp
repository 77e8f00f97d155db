/*
 * Finds a plug-in's bundle on first use and keeps it, with a mutex guarding the pointer.
 */
#include "platform/foundation/PlugInBundleReference.h"

namespace vyra {

PlugInBundleReference::PlugInBundleReference(std::string identifier, std::string stringsTable)
    : m_identifier(std::move(identifier))
    , m_stringsTable(std::move(stringsTable))
{
}

std::shared_ptr<ResourceBundle> PlugInBundleReference::bundle()
{
    std::lock_guard lock(m_mutex);
    // A failed lookup leaves the pointer null, so the next call tries again; setBundle with null
    // likewise brings the lookup back.
    if (!m_bundle)
        m_bundle = ResourceBundle::bundleWithIdentifier(m_identifier);
    return m_bundle;
}

void PlugInBundleReference::setBundle(std::shared_ptr<ResourceBundle> bundle)
{
    std::lock_guard lock(m_mutex);
    m_bundle = std::move(bundle);
}

std::string PlugInBundleReference::localizedString(const std::string& key)
{
    // Holds its own reference, so the text is read outside the lock and setBundle can swap the
    // bundle meanwhile.
    auto owner = bundle();
    if (!owner)
        return key;
    std::string text = owner->localizedStringForKey(key, "", m_stringsTable);
    return text.empty() ? key : text;
}

}
