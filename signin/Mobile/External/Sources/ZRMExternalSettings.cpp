/*
 * Derives the request addresses and the built-in certificate text for a realm from the
 * deployment's values. The server map adds kServerPath to each deployment server, and the address
 * methods append their own endpoint to whatever serverForRealm() returns.
 */
#include "signin/Mobile/External/Sources/ZRMExternalSettings.h"

#include "signin/Framework/SubProjects/Foundation/Sources/ZRFDeployment.h"

#include <algorithm>
#include <cctype>

std::optional<std::string> ZRMExternalSettings::preferenceID() const
{
    return std::string(kPreferenceID);
}

std::optional<std::map<std::string, std::string>> ZRMExternalSettings::realmServersMap() const
{
    // Built anew on each call, so it reflects what ZRFDeployment returns at that moment.
    return std::map<std::string, std::string> {
        { kProductionRealm, ZRFDeployment::stringForKey(ZRFDeployment::kProductionServerKey) + kServerPath },
        { kAcceptanceTestRealm, ZRFDeployment::stringForKey(ZRFDeployment::kAcceptanceTestServerKey) + kServerPath },
        { kAcceptanceTestNewRealm,
            ZRFDeployment::stringForKey(ZRFDeployment::kUserAcceptanceTestServerKey) + kServerPath },
    };
}

std::optional<std::string> ZRMExternalSettings::authenticateURLStringForRealm(const std::string& realm)
{
    // With a server of S + "/zrmob" this gives S + "/zrmob/profileservice/authenticate". A realm
    // without a server still yields text, namely the bare path, and not none.
    return serverForRealm(realm).value_or("") + "/profileservice/authenticate";
}

std::optional<std::string> ZRMExternalSettings::verifyTicketURLStringForRealm(const std::string& realm)
{
    return serverForRealm(realm).value_or("") + "/profileservice/validateserviceticket";
}

std::string ZRMExternalSettings::defaultPublicKeyStringForRealm(const std::string& realm)
{
    std::string upper = realm;
    // The unsigned char parameter matters: std::toupper is undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // Realms are matched upper-cased everywhere, so the production realm in lower case is still production.
    if (upper == kProductionRealm)
        return ZRFDeployment::stringForKey(ZRFDeployment::kProductionCertificateKey);
    // Unknown realm names end here too, so the result does not tell whether the realm exists.
    return ZRFDeployment::stringForKey(ZRFDeployment::kNonProductionCertificateKey);
}
