/*
 * Holds the one bundle from which texts and images are looked up. Both lookups go through
 * bundle(), so a bundle named with setBundle() serves them from then on.
 */
#include "MFMailPlugInBundle.h"

namespace MFMailPlugInBundle {

namespace {

std::shared_ptr<vyra::ResourceBundle>& current()
{
    static std::shared_ptr<vyra::ResourceBundle> bundle;
    return bundle;
}

}

std::shared_ptr<vyra::ResourceBundle> bundle()
{
    // A failed lookup by identifier is not remembered: the next call tries again while the pointer
    // is null.
    if (!current())
        current() = vyra::ResourceBundle::bundleWithIdentifier(kIdentifier);
    return current();
}

void setBundle(std::shared_ptr<vyra::ResourceBundle> bundle)
{
    current() = std::move(bundle);
}

std::string localizedString(const std::string& key)
{
    auto owner = bundle();
    if (!owner)
        return key;
    std::string text = owner->localizedStringForKey(key, "", kStringsTable);
    return text.empty() ? key : text;
}

vyra::ImagePtr image(const std::string& name)
{
    auto owner = bundle();
    if (!owner)
        return nullptr;
    return vyra::Image::named(name, owner->bundlePath());
}

}
