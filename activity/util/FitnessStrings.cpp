/*
 * Looks a key up in the main bundle at each call; without a main bundle the key itself comes back.
 */
#include "activity/util/FitnessStrings.h"

#include "platform/foundation/ResourceBundle.h"

namespace FitnessStrings {

std::string localized(const std::string& key)
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    return bundle ? bundle->localizedStringForKey(key, key, "Localizable") : key;
}

}
