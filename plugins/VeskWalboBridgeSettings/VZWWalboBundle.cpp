/*
 * Holds one process-wide bundle reference, built on first use from the plug-in's identifier and
 * strings table, to which the namespace's three public functions forward their calls.
 */
#include "VZWWalboBundle.h"

#include "platform/foundation/PlugInBundleReference.h"

namespace VZWWalboBundle {

namespace {
vyra::PlugInBundleReference& reference()
{
    static vyra::PlugInBundleReference own(kIdentifier, kStringsTable);
    return own;
}
}

std::shared_ptr<vyra::ResourceBundle> bundle()
{
    return reference().bundle();
}

void setBundle(std::shared_ptr<vyra::ResourceBundle> bundle)
{
    reference().setBundle(std::move(bundle));
}

std::string localizedString(const std::string& key)
{
    return reference().localizedString(key);
}

}
