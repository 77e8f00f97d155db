/*
 * Answers questions about realms from tables and keeps a few values in a preference domain. Realm
 * lookups go through maps, some cached on first use, with the realm upper-cased first. Stored
 * values pass through shared helpers that open the domain's store, synchronize it and, after a
 * write, schedule a delegate notice on the main queue. A subclass supplies the domain and the
 * server table; the base class has neither, so its reads give nothing and its writes do nothing.
 */
#include "signin/Mobile/Common/Sources/ZRMSettings.h"

#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/TaskQueues.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"

#include <algorithm>
#include <cctype>

namespace {

// Works on its own copy of the text. The characters are taken as unsigned because std::toupper is
// undefined for negative values other than EOF.
std::string upperCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

// The three realms of the tables, named by texts looked up in the built-in string tables.
std::map<std::string, std::string> localizedRealmTable(
    const char* production, const char* acceptanceTest, const char* userAcceptanceTest)
{
    return {
        { kProductionRealm, ZRMBaseLocale::localizedString(production) },
        { kAcceptanceTestRealm, ZRMBaseLocale::localizedString(acceptanceTest) },
        { kAcceptanceTestNewRealm, ZRMBaseLocale::localizedString(userAcceptanceTest) },
    };
}

// Gives each realm its own entry, such as "ZRMDSKeyVersionKey-UAT.TAVRIN". The realm is not
// upper-cased here, so reader and writer must spell it the same way.
std::string perRealmKey(const char* key, const std::string& realm)
{
    return std::string(key) + "-" + realm;
}

}

// A queued notice shares this flag and can outlive the object, so clearing the flag tells it to do
// nothing.
ZRMSettings::~ZRMSettings()
{
    *m_alive = false;
}

std::shared_ptr<ZRMSettings> ZRMSettings::sharedInstance()
{
    auto factory = ZRMFactory::defaultFactory();
    return factory ? factory->settings() : nullptr;
}

// With no domain the stored settings are switched off; an override turns on reading and writing
// for all of them at once.
std::optional<std::string> ZRMSettings::preferenceID() const
{
    return std::nullopt;
}

std::optional<std::map<std::string, std::string>> ZRMSettings::realmServersMap() const
{
    return std::nullopt;
}

std::optional<std::string> ZRMSettings::authenticateURLStringForRealm(const std::string& realm)
{
    // A realm is always passed on here, so the server lookup returns a value and the empty
    // fallback is not used.
    return serverForRealm(realm).value_or("") + "/plist/profileservice/authenticate";
}

std::optional<std::string> ZRMSettings::verifyTicketURLStringForRealm(const std::string& realm)
{
    return serverForRealm(realm).value_or("") + "/plist/profileservice/validateserviceticket";
}

// The texts are looked up once and kept for the life of the object, so a later change of language
// does not show in them.
std::map<std::string, std::string> ZRMSettings::realmNames()
{
    if (!m_realmNamesCache)
        m_realmNamesCache = localizedRealmTable("Production", "Acceptance Test (Old)", "User Acceptance Test");
    return *m_realmNamesCache;
}

std::map<std::string, std::string> ZRMSettings::realmShortNames()
{
    if (!m_realmShortNamesCache)
        m_realmShortNamesCache = localizedRealmTable("Production", "UAT Old", "UAT");
    return *m_realmShortNamesCache;
}

// The override is asked once; a table it changes afterwards is not seen by this object.
std::map<std::string, std::string> ZRMSettings::realmServers()
{
    if (!m_realmServersCache)
        m_realmServersCache = realmServersMap().value_or(std::map<std::string, std::string> {});
    return *m_realmServersCache;
}

std::optional<std::string> ZRMSettings::serverForRealm(const std::optional<std::string>& realm)
{
    if (!realm)
        return std::nullopt;
    // The local end point replaces the server of every realm, with the port appended as ":14277";
    // the realm table is not consulted.
    if (m_isUsingLocalTestEndPoint) {
        // The developer end point is reached over TLS like every other server: the password proof never
        // travels in the clear.
        return "https://" + ZRFDeployment::stringForKey(ZRFDeployment::kDeveloperTestHostKey) + ":"
            + std::to_string(kLocalTestEndPointPort);
    }
    auto servers = realmServers();
    auto found = servers.find(upperCased(*realm));
    return "https://" + (found == servers.end() ? std::string() : found->second);
}

// Built anew on each call, unlike the cached tables, so it reads the deployment values each time.
std::map<std::string, std::string> ZRMSettings::OmbridSettings()
{
    return {
        { kProductionRealm, ZRFDeployment::stringForKey(ZRFDeployment::kProductionOmbridLinkKey) },
        { kAcceptanceTestRealm, ZRFDeployment::stringForKey(ZRFDeployment::kAcceptanceTestOmbridLinkKey) },
        { kAcceptanceTestNewRealm, ZRFDeployment::stringForKey(ZRFDeployment::kUserAcceptanceTestOmbridLinkKey) },
    };
}

std::string ZRMSettings::OmbridLinkForRealm(const std::string& realm)
{
    auto links = OmbridSettings();
    auto found = links.find(upperCased(realm));
    // A realm without its own link, such as "NFDEV.TAVRIN", gets the production link. The
    // production entry is part of the table, so the index does not add an empty one.
    return found == links.end() ? links[kProductionRealm] : found->second;
}

// The result of synchronizing is ignored: the store is returned either way, and null means that
// there is no domain or no store.
std::shared_ptr<vyra::PrefsDomainStore> ZRMSettings::synchronizedStore() const
{
    auto domain = preferenceID();
    if (!domain)
        return nullptr;
    auto store = vyra::PrefsDomainStore::forDomain(*domain);
    if (store)
        (void)store->synchronize();
    return store;
}

std::optional<std::string> ZRMSettings::stringValue(const std::string& key)
{
    auto store = synchronizedStore();
    return store ? store->stringForKey(key) : std::nullopt;
}

// Setters given no value pass an empty Value here, so clearing an entry takes the same path as
// writing one.
void ZRMSettings::setValue(const vyra::Value& value, const std::string& key)
{
    auto domain = preferenceID();
    if (!domain)
        return;
    auto store = vyra::PrefsDomainStore::forDomain(*domain);
    if (!store)
        return;
    // A failed write is logged but not reported to the caller, and the delegate is still told. A
    // notice is therefore no proof that the value was stored.
    auto written = store->setObjectForKey(value, key);
    if (!written.ok())
        ZRF_LOG(kZRFLogError, "Failed to store %s: %s", key.c_str(), written.error().description().c_str());
    (void)store->synchronize();
    notifyDelegateAboutChange();
}

std::optional<std::string> ZRMSettings::recentUserName()
{
    auto name = stringValue(kRecentUserNameKey);
    ZRF_LOG(kZRFLogDebug, "Recent user name is %s", name ? name->c_str() : "(null)");
    return name;
}

void ZRMSettings::setRecentUserName(const std::optional<std::string>& userName)
{
    ZRF_LOG(kZRFLogDebug, "Setting recent user name to %s", userName ? userName->c_str() : "(null)");
    setValue(userName ? vyra::Value(*userName) : vyra::Value(), kRecentUserNameKey);
}

std::optional<std::string> ZRMSettings::defaultUserName()
{
    return stringValue(kDefaultUserNameKey);
}

void ZRMSettings::setDefaultUserName(const std::optional<std::string>& userName)
{
    setValue(userName ? vyra::Value(*userName) : vyra::Value(), kDefaultUserNameKey);
}

// Reads the level from the logging library, not from the entry that the setter writes to the
// domain.
uint32_t ZRMSettings::logLevel() const
{
    return ZRFLogSettingsGetLevel();
}

void ZRMSettings::setLogLevel(uint32_t level)
{
    setValue(vyra::Value(int64_t(level)), kZRFLogPreferencesKeyLogLevel);
}

std::optional<std::string> ZRMSettings::publicKeyCertificateNameForRealm(const std::string& realm)
{
    return stringValue(perRealmKey(kPublicKeyCertificateNameKey, realm));
}

void ZRMSettings::setPublicKeyCertificateNameForRealm(const std::optional<std::string>& name, const std::string& realm)
{
    setValue(name ? vyra::Value(*name) : vyra::Value(), perRealmKey(kPublicKeyCertificateNameKey, realm));
}

std::optional<std::string> ZRMSettings::publicKeyVersionForRealm(const std::string& realm)
{
    return stringValue(perRealmKey(kKeyVersionKey, realm));
}

void ZRMSettings::setPublicKeyVersionForRealm(const std::optional<std::string>& version, const std::string& realm)
{
    setValue(version ? vyra::Value(*version) : vyra::Value(), perRealmKey(kKeyVersionKey, realm));
}

vyra::Dictionary ZRMSettings::allValues()
{
    auto store = synchronizedStore();
    return store ? store->persistentDomain() : vyra::Dictionary {};
}

// Hands over the whole dictionary in one call, so the delegate gets one notice however many values
// it holds.
void ZRMSettings::setAllValues(const vyra::Dictionary& values)
{
    auto domain = preferenceID();
    if (!domain)
        return;
    auto store = vyra::PrefsDomainStore::forDomain(*domain);
    if (!store)
        return;
    if (auto written = store->setPersistentDomain(values); !written.ok())
        ZRF_LOG(kZRFLogError, "Failed to store the settings: %s", written.error().description().c_str());
    (void)store->synchronize();
    notifyDelegateAboutChange();
}

void ZRMSettings::purgeAllValues()
{
    auto store = synchronizedStore();
    if (!store)
        return;
    // The key names are gathered before anything is changed, then passed as one list with no new
    // values, so a purge also ends in one notice.
    std::vector<std::string> keys;
    for (auto& [key, value] : allValues())
        keys.push_back(key);
    if (auto written = store->setObjectsForKeys({}, keys); !written.ok())
        ZRF_LOG(kZRFLogError, "Failed to purge the settings: %s", written.error().description().c_str());
    (void)store->synchronize();
    notifyDelegateAboutChange();
}

void ZRMSettings::notifyDelegateAboutChange()
{
    // The exchange sets the flag and returns its old value in one atomic step. With three writes
    // in one turn, the first queues a notice and the other two return here.
    if (m_shouldNotifyDelegate.exchange(true))
        return;
    // Needs an object owned by a shared pointer; otherwise the weak pointer is empty and the
    // queued notice reaches nobody.
    std::weak_ptr<ZRMSettings> weak = weak_from_this();
    auto alive = m_alive;
    vyra::TaskQueues::main()->async([weak, alive] {
        if (!*alive)
            return;
        // Locking keeps the settings alive while the delegate is being called.
        if (auto settings = weak.lock())
            settings->performNotifyDelegateAboutChange();
    });
}

void ZRMSettings::performNotifyDelegateAboutChange()
{
    // Cleared before the delegate runs, so a change made inside its callback queues a new notice
    // instead of being taken as already pending. It is also cleared when the delegate is gone.
    m_shouldNotifyDelegate = false;
    if (auto delegate = m_delegate.lock())
        delegate->settingsDidChange(*this);
}
