#pragma once

#include "platform/foundation/Object.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/prefs/WatchPrefsSync.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

// The phone's copy of one per-watch domain: typed reads and writes as PrefsDomainStore's, kept under the
// watch's pairing-data store. Accessors of the same domain and watch in one process share their values;
// another process's writes show after synchronize(). An accessor opened without a watch (none active, or a bad
// pairing) is unbound: it reads nothing and refuses writes.
class WatchPrefsDomainAccessor : public Object {
public:
    WatchPrefsDomainAccessor(std::string domain, std::string pairingID, std::string pairingDataStorePath);
    // Binds to the active paired watch at creation.
    explicit WatchPrefsDomainAccessor(std::string domain);

    static std::shared_ptr<WatchPrefsDomainAccessor> create(
        std::string domain, std::string pairingID, std::string pairingDataStorePath)
    {
        return std::make_shared<WatchPrefsDomainAccessor>(
            std::move(domain), std::move(pairingID), std::move(pairingDataStorePath));
    }
    static std::shared_ptr<WatchPrefsDomainAccessor> createForActiveWatch(std::string domain)
    {
        return std::make_shared<WatchPrefsDomainAccessor>(std::move(domain));
    }

    std::string className() const override { return "WatchPrefsDomainAccessor"; }
    const std::string& domain() const { return m_domain; }
    const std::string& pairingID() const { return m_pairing.pairingID; }
    const std::string& pairingDataStorePath() const { return m_pairing.pairingDataStorePath; }
    const WatchPairing& pairing() const { return m_pairing; }
    bool isBound() const { return m_store->valid(); }
    // "<domain> (<pairing ID>)", for logs.
    std::string description() const;

    Value objectForKey(std::string_view key) const { return m_store->objectForKey(key); }
    bool boolForKey(std::string_view key, bool* exists = nullptr) const { return m_store->boolForKey(key, exists); }
    int64_t integerForKey(std::string_view key, bool* exists = nullptr) const
    {
        return m_store->integerForKey(key, exists);
    }
    double doubleForKey(std::string_view key, bool* exists = nullptr) const
    {
        return m_store->doubleForKey(key, exists);
    }
    std::optional<std::string> stringForKey(std::string_view key) const { return m_store->stringForKey(key); }
    std::optional<Data> dataForKey(std::string_view key) const { return m_store->dataForKey(key); }
    std::optional<Array> arrayForKey(std::string_view key) const { return m_store->arrayForKey(key); }
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const { return m_store->dictionaryForKey(key); }
    Dictionary dictionaryRepresentation() const { return m_store->persistentDomain(); }
    std::vector<std::string> allKeys() const { return m_store->allKeys(); }

    Status setObjectForKey(const Value& value, std::string_view key) { return m_store->setObjectForKey(value, key); }
    Status setBoolForKey(bool value, std::string_view key) { return m_store->setBoolForKey(value, key); }
    Status setIntegerForKey(int64_t value, std::string_view key) { return m_store->setIntegerForKey(value, key); }
    Status setDoubleForKey(double value, std::string_view key) { return m_store->setDoubleForKey(value, key); }
    Status removeObjectForKey(std::string_view key) { return m_store->removeObjectForKey(key); }

    Status synchronize();

    // The store behind the accessor (the push reads it).
    const PrefsDomainStorePtr& store() const { return m_store; }

private:
    std::string m_domain;
    WatchPairing m_pairing;
    PrefsDomainStorePtr m_store;
};

using WatchPrefsDomainAccessorPtr = std::shared_ptr<WatchPrefsDomainAccessor>;

}
