/*
 * Ties one domain to one watch's folder on the phone: the store is picked when the accessor is
 * built, and later reads and writes go to it.
 */
#include "platform/prefs/WatchPrefsDomainAccessor.h"

namespace vyra {

namespace {

PrefsDomainStorePtr storeFor(const std::string& domain, const WatchPairing& pairing)
{
    // The empty folder gives a store that is not valid(), so a bad pairing ID shows as an unbound
    // accessor.
    if (!WatchPrefsSync::validatePairingID(pairing.pairingID))
        return PrefsDomainStore::forDomainInDirectory(domain, {});
    return PrefsDomainStore::forDomainInDirectory(
        domain, WatchPrefsSync::phoneSideDirectory(pairing.pairingDataStorePath));
}

}

WatchPrefsDomainAccessor::WatchPrefsDomainAccessor(
    std::string domain, std::string pairingID, std::string pairingDataStorePath)
    : m_domain(std::move(domain))
    , m_pairing { std::move(pairingID), std::move(pairingDataStorePath) }
    , m_store(storeFor(m_domain, m_pairing))
{
}

// With no active watch the pairing is empty, which storeFor turns into an unbound accessor. A
// later change of watch does not move it.
WatchPrefsDomainAccessor::WatchPrefsDomainAccessor(std::string domain)
    : m_domain(std::move(domain))
    , m_pairing(WatchPrefsSync::activeWatch().value_or(WatchPairing {}))
    , m_store(storeFor(m_domain, m_pairing))
{
}

std::string WatchPrefsDomainAccessor::description() const
{
    return m_domain + " (" + (m_pairing.pairingID.empty() ? std::string("no watch") : m_pairing.pairingID) + ")";
}

Status WatchPrefsDomainAccessor::synchronize()
{
    return m_store->synchronize();
}

}
