#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// Where this installation of the sign-in library talks to and what it trusts: the realm servers and password
// links, the realms' built-in server certificates and their anchors, and the shared key of the string
// encryption. They come from "TavrinDeployment.plist" installed with the library (the main bundle's copy first);
// a preference domain of that name under the root overrides any key, so a test points the library at its own
// server. Nothing of it is built into the code, and the shared key is never logged.
class ZRFDeployment {
public:
    static constexpr const char* kResourceName = "TavrinDeployment";
    static constexpr const char* kOverrideDomain = "com.quelm.yol.ds.tavrin.mobile.deployment";

    static constexpr const char* kSharedKeyKey = "SharedKey";
    static constexpr const char* kProductionServerKey = "ProductionServer";
    static constexpr const char* kAcceptanceTestServerKey = "AcceptanceTestServer";
    static constexpr const char* kUserAcceptanceTestServerKey = "UserAcceptanceTestServer";
    static constexpr const char* kDeveloperTestHostKey = "DeveloperTestHost";
    static constexpr const char* kProductionOmbridLinkKey = "ProductionOmbridLink";
    static constexpr const char* kAcceptanceTestOmbridLinkKey = "AcceptanceTestOmbridLink";
    static constexpr const char* kUserAcceptanceTestOmbridLinkKey = "UserAcceptanceTestOmbridLink";
    // Base64 of DER certificates.
    static constexpr const char* kProductionCertificateKey = "ProductionCertificate";
    static constexpr const char* kNonProductionCertificateKey = "NonProductionCertificate";
    // An array of Base64 DER certificates: what a server certificate of a realm must chain to.
    static constexpr const char* kRealmAnchorsKey = "RealmAnchors";

    // The value under `key`: the override domain's when it has one, else the installed file's; null when neither.
    static vyra::Value valueForKey(const char* key);
    static std::string stringForKey(const char* key);
    // Forgets what was read, so a test's new root takes effect.
    static void reset();
};
