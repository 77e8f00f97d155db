#pragma once

#include "platform/foundation/Value.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {

// An installation's deployment values: a property list installed with a library or app (the main bundle's
// "<resource>.plist" first, else a fallback path), any key of which a preference domain under the root
// overrides, so a test points the program at its own servers.
//
//   static DeploymentValues values("PlexaDeployment", "com.quelm.ondrel.Plexa.deployment");
//   auto host = values.stringForKey("ProductionHost");
//
// The file is read once, on first use, and again after reset(); the override domain is asked every time.
class DeploymentValues {
public:
    DeploymentValues(std::string resourceName, std::string overrideDomain,
        std::optional<std::filesystem::path> fallbackPath = std::nullopt);

    // The override domain's value when it has one, else the installed file's; null when neither.
    Value valueForKey(const char* key);
    // The override domain's text when it has one, else the installed file's; empty when neither.
    std::string stringForKey(const char* key);
    // Forgets what was read, so a test's new root and bundle take effect.
    void reset();

private:
    Value installedValue(const char* key);

    std::string m_resourceName;
    std::string m_overrideDomain;
    std::optional<std::filesystem::path> m_fallbackPath;
    std::mutex m_mutex;
    std::optional<Dictionary> m_installed;
};

}
