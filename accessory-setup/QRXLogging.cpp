/*
 * Decides whether debug lines are on: a value of the app's own, even false, beats the domain's.
 */
#include "accessory-setup/QRXLogging.h"

#include "platform/prefs/PrefsDomainStore.h"

namespace qrx {

bool QRXLogging::isEnabled()
{
    bool exists = false;
    bool own = vyra::PrefsDomainStore::standard()->boolForKey(kKey, &exists);
    if (exists)
        return own;
    return vyra::PrefsDomainStore::forDomain(kDomain)->boolForKey(kKey);
}

}
