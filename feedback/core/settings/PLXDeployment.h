#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// Where this installation of the feedback app talks to: the service hosts, the sign-in realms and the
// application keys. They come from the app bundle's "PlexaDeployment.plist"; a preference domain of that name
// under the root ("com.quelm.ondrel.Plexa.deployment") overrides any of its keys, so a test points the app at
// its own portal. Nothing is built into the code, and the keys are never logged.
class PLXDeployment {
public:
    static constexpr const char* kResourceName = "PlexaDeployment";
    static constexpr const char* kOverrideDomain = "com.quelm.ondrel.Plexa.deployment";

    static constexpr const char* kProductionHostKey = "ProductionHost";
    static constexpr const char* kInternalProductionHostKey = "InternalProductionHost";
    static constexpr const char* kStagingHostKey = "StagingHost";
    static constexpr const char* kDevelopmentHostKey = "DevelopmentHost";
    static constexpr const char* kProductionSubmissionHostKey = "ProductionSubmissionHost";
    static constexpr const char* kTestSubmissionHostKey = "TestSubmissionHost";
    // The domain the portal hosts share, with its leading ".".
    static constexpr const char* kCookieDomainKey = "CookieDomain";
    static constexpr const char* kProductionRealmKey = "ProductionRealm";
    static constexpr const char* kTestRealmKey = "TestRealm";
    static constexpr const char* kProductionAppKeyKey = "ProductionAppKey";
    static constexpr const char* kTestAppKeyKey = "TestAppKey";

    // The text under `key`: the override domain's value when it has one, else the bundle's; empty when neither.
    static std::string stringForKey(const char* key);
    // Forgets what was read, so a test's new root and bundle take effect.
    static void reset();
};
