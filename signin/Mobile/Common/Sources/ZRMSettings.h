#pragma once

#include "platform/foundation/Value.h"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {
class PrefsDomainStore;
}

class ZRMSettings;

// Hears changes of the settings, one notice per run-loop turn.
class ZRMSettingsDelegate {
public:
    virtual ~ZRMSettingsDelegate() = default;
    virtual void settingsDidChange(ZRMSettings&) { }
};

// Realm names: domain-style, upper case.
inline constexpr const char* kProductionRealm = "PRODUCTION.TAVRIN";
inline constexpr const char* kAcceptanceTestRealm = "UATOLD.TAVRIN";
inline constexpr const char* kAcceptanceTestNewRealm = "UAT.TAVRIN";
inline constexpr const char* kNewFeaturesDevelopmentRealm = "NFDEV.TAVRIN";

// The library's settings: per-realm facts (names, servers, password links, request addresses) and the values
// kept in its preference domain (recent and default user names, log level, each realm's server certificate
// name and key version). Changes reach the delegate once per run-loop turn. Main thread.
class ZRMSettings : public std::enable_shared_from_this<ZRMSettings> {
public:
    static constexpr const char* kRecentUserNameKey = "ZRMRecentUserName";
    static constexpr const char* kDefaultUserNameKey = "ZRCDefaultUserName";
    static constexpr const char* kPublicKeyCertificateNameKey = "PublicKeyCertificateNameKey";
    static constexpr const char* kKeyVersionKey = "ZRMDSKeyVersionKey";
    // The developer test end point's port.
    static constexpr int kLocalTestEndPointPort = 14277;

    virtual ~ZRMSettings();

    // The default factory's settings; none while no engine is registered.
    static std::shared_ptr<ZRMSettings> sharedInstance();

    virtual std::optional<std::string> preferenceID() const;
    virtual std::optional<std::map<std::string, std::string>> realmServersMap() const;
    virtual std::optional<std::string> authenticateURLStringForRealm(const std::string& realm);
    virtual std::optional<std::string> verifyTicketURLStringForRealm(const std::string& realm);

    std::map<std::string, std::string> realmNames();
    std::map<std::string, std::string> realmShortNames();
    std::map<std::string, std::string> realmServers();
    std::optional<std::string> serverForRealm(const std::optional<std::string>& realm);
    std::map<std::string, std::string> OmbridSettings();
    std::string OmbridLinkForRealm(const std::string& realm);

    std::optional<std::string> recentUserName();
    void setRecentUserName(const std::optional<std::string>& userName);
    std::optional<std::string> defaultUserName();
    void setDefaultUserName(const std::optional<std::string>& userName);
    uint32_t logLevel() const;
    void setLogLevel(uint32_t level);
    std::optional<std::string> publicKeyCertificateNameForRealm(const std::string& realm);
    void setPublicKeyCertificateNameForRealm(const std::optional<std::string>& name, const std::string& realm);
    std::optional<std::string> publicKeyVersionForRealm(const std::string& realm);
    void setPublicKeyVersionForRealm(const std::optional<std::string>& version, const std::string& realm);
    vyra::Dictionary allValues();
    void setAllValues(const vyra::Dictionary& values);
    void purgeAllValues();

    void notifyDelegateAboutChange();
    void performNotifyDelegateAboutChange();
    std::shared_ptr<ZRMSettingsDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<ZRMSettingsDelegate> delegate) { m_delegate = std::move(delegate); }
    bool shouldNotifyDelegate() const { return m_shouldNotifyDelegate.load(); }
    void setShouldNotifyDelegate(bool pending) { m_shouldNotifyDelegate = pending; }
    bool isUsingLocalTestEndPoint() const { return m_isUsingLocalTestEndPoint; }
    void setIsUsingLocalTestEndPoint(bool local) { m_isUsingLocalTestEndPoint = local; }

protected:
    // The domain's store, synchronized with what other processes wrote; none without a domain.
    std::shared_ptr<vyra::PrefsDomainStore> synchronizedStore() const;
    std::optional<std::string> stringValue(const std::string& key);
    void setValue(const vyra::Value& value, const std::string& key);

private:
    std::weak_ptr<ZRMSettingsDelegate> m_delegate;
    std::atomic<bool> m_shouldNotifyDelegate { false };
    // Cancels a pending notice when the settings go away.
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    std::optional<std::map<std::string, std::string>> m_realmNamesCache;
    std::optional<std::map<std::string, std::string>> m_realmShortNamesCache;
    std::optional<std::map<std::string, std::string>> m_realmServersCache;
    bool m_isUsingLocalTestEndPoint = false;
};
