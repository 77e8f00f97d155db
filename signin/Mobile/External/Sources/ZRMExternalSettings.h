#pragma once

#include "signin/Mobile/Common/Sources/ZRMSettings.h"

// The settings of client apps: the library's preference domain, the realm servers of the deployment, the
// request address formats and the realms' built-in server certificates.
class ZRMExternalSettings : public ZRMSettings {
public:
    static constexpr const char* kPreferenceID = "com.quelm.yol.ds.tavrin.mobile.external";
    static constexpr const char* kServerPath = "/zrmob";

    std::optional<std::string> preferenceID() const override;
    std::optional<std::map<std::string, std::string>> realmServersMap() const override;
    std::optional<std::string> authenticateURLStringForRealm(const std::string& realm) override;
    std::optional<std::string> verifyTicketURLStringForRealm(const std::string& realm) override;
    // Base64 of the DER certificate: the production one for the production realm (in any case), the other
    // one for every other realm.
    std::string defaultPublicKeyStringForRealm(const std::string& realm);
};
