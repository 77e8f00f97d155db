/*
 * Works out which portal environment is in force and derives from it the service URLs, sign-in
 * realm, cookie name, application ID and key. The environment and version texts are read from
 * preferences and the system on demand, then kept in one mutex-guarded record. The mutex is not
 * recursive, so methods that need initialize() or deriveSystemVersion() call them before locking.
 * resetCachedValues() empties the record and the deployment values together, after which the next
 * call reads anew.
 */
#include "feedback/core/settings/PLXSharedConstants.h"

#include "feedback/core/settings/PLXDeployment.h"
#include "feedback/core/settings/uPLXConstants.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <cstdio>
#include <mutex>

namespace {

// versionDerived is separate from build because an empty build is a valid outcome; an unset
// environment means it has not been read yet.
struct CachedValues {
    std::mutex mutex;
    std::optional<PLXEnvironment> environment;
    bool versionDerived = false;
    std::string build;
    std::optional<std::string> productVersion;
    bool defaultsRegistered = false;
};

CachedValues& cached()
{
    static CachedValues values;
    return values;
}

// "scheme://host..." with a non-empty host.
bool looksLikeURL(const std::string& text)
{
    auto scheme = text.find("://");
    return scheme != std::string::npos && scheme > 0 && text.size() > scheme + 3
        && text.find_first_of(" \t\n") == std::string::npos;
}

std::string withTrailingSlash(std::string url)
{
    // Empty text stays empty rather than turning into "/".
    if (!url.empty() && url.back() != '/')
        url += '/';
    return url;
}

}

vyra::Dictionary PLXSharedConstants::registeredDefaults()
{
    return {
        { PLXEnvironmentKey, vyra::Value("production") },
        { PLXDevelopmentHostKey, vyra::Value(kDefaultDevelopmentHost) },
        { PLXShowFormsCountKey, vyra::Value(false) },
        { PLXWebViewOverrideKey, vyra::Value(true) },
        { PLXShowsAutoFillButtonKey, vyra::Value(false) },
        { PLXNetworkLoggerDataKey, vyra::Value(false) },
        { PLXNetworkLoggerSpamKey, vyra::Value(false) },
    };
}

// The flag is tested and set under the lock, so two threads starting together register once.
void PLXSharedConstants::initialize()
{
    auto& values = cached();
    std::lock_guard lock(values.mutex);
    if (values.defaultsRegistered)
        return;
    vyra::PrefsDomainStore::standard()->registerDefaults(registeredDefaults());
    values.defaultsRegistered = true;
}

PLXEnvironment PLXSharedConstants::environment()
{
    initialize();
    auto& values = cached();
    std::lock_guard lock(values.mutex);
    if (values.environment)
        return *values.environment;
    auto text = vyra::PrefsDomainStore::standard()->stringForKey(PLXEnvironmentKey).value_or("");
    // Unset or unrecognized text means production; the match is case-sensitive, so "Staging" is
    // production too.
    PLXEnvironment environment = PLXEnvironmentProduction;
    if (text == "internalProduction")
        environment = PLXEnvironmentInternalProduction;
    else if (text == "staging")
        environment = PLXEnvironmentStaging;
    else if (text == "development")
        environment = PLXEnvironmentDevelopment;
    values.environment = environment;
    return environment;
}

std::optional<std::string> PLXSharedConstants::ondrelURL()
{
    return ondrelURLForEnvironment(environment());
}

std::optional<std::string> PLXSharedConstants::ondrelURLForEnvironment(PLXEnvironment environment)
{
    initialize();
    std::string url;
    switch (environment) {
    case PLXEnvironmentInternalProduction:
        url = PLXDeployment::stringForKey(PLXDeployment::kInternalProductionHostKey);
        break;
    case PLXEnvironmentStaging:
        url = PLXDeployment::stringForKey(PLXDeployment::kStagingHostKey);
        break;
    case PLXEnvironmentDevelopment:
        url = vyra::PrefsDomainStore::standard()->stringForKey(PLXDevelopmentHostKey).value_or("");
        break;
    default:
        url = PLXDeployment::stringForKey(PLXDeployment::kProductionHostKey);
        break;
    }
    // A missing host is empty text and fails here too, so callers get none instead of an unusable
    // URL.
    if (!looksLikeURL(url))
        return std::nullopt;
    return environment == PLXEnvironmentDevelopment ? url : withTrailingSlash(url);
}

std::optional<std::string> PLXSharedConstants::seedPortalURL()
{
    auto base = ondrelURL();
    if (!base)
        return std::nullopt;
    // The development URL comes back exactly as set, so the slash is added here: a URL ending in
    // "/feedback" gives one ending in "/feedback/sp".
    return withTrailingSlash(*base) + "sp";
}

std::string PLXSharedConstants::DSAuthRequestRealm()
{
    // Staging and development count as test; internal production (1) lies below staging (2) and
    // uses the production realm. The order of the enum values decides this.
    return PLXDeployment::stringForKey(
        isTestEnvironment() ? PLXDeployment::kTestRealmKey : PLXDeployment::kProductionRealmKey);
}

std::string PLXSharedConstants::DSCookieName()
{
    return isTestEnvironment() ? "myzrinfo-uat" : "myzrinfo";
}

void PLXSharedConstants::deriveSystemVersion()
{
    initialize();
    auto override = vyra::PrefsDomainStore::standard()->objectForKey(PLXBuildOverrideKey);
    auto dictionary = vyra::DeviceInfo::systemVersionDictionary();
    auto& values = cached();
    std::lock_guard lock(values.mutex);
    values.build.clear();
    // Set before the early returns, so swVers() does not repeat a derivation that found no build.
    values.versionDerived = true;
    if (!override.isNull()) {
        values.build = override.toString();
        return;
    }
    if (dictionary.empty()) {
        // PLX_LOG_ERROR must not be used here: it calls initialize(), which would lock the mutex
        // this method already holds.
        std::fputs("**** ERROR **** Can't get version dictionary\n", stderr);
        return;
    }
    auto build = dictionary.find(vyra::DeviceInfo::kSystemVersionBuildVersionKey);
    if (build != dictionary.end())
        values.build = build->second.toString();
    auto product = dictionary.find(vyra::DeviceInfo::kSystemVersionProductVersionKey);
    if (product != dictionary.end())
        values.productVersion = product->second.toString();
}

std::string PLXSharedConstants::swVers()
{
    {
        auto& values = cached();
        std::lock_guard lock(values.mutex);
        // The inner block gives up the lock before deriveSystemVersion() takes it.
        if (values.versionDerived)
            return values.build;
    }
    deriveSystemVersion();
    std::lock_guard lock(cached().mutex);
    return cached().build;
}

std::optional<std::string> PLXSharedConstants::productVersion()
{
    {
        auto& values = cached();
        std::lock_guard lock(values.mutex);
        // Tests the value itself, so as long as there is no product version each call derives
        // again.
        if (values.productVersion)
            return values.productVersion;
    }
    deriveSystemVersion();
    std::lock_guard lock(cached().mutex);
    return cached().productVersion;
}

void PLXSharedConstants::resetCachedValues()
{
    auto& values = cached();
    std::lock_guard lock(values.mutex);
    values.environment.reset();
    values.versionDerived = false;
    values.build.clear();
    values.productVersion.reset();
    // The next initialize() registers the defaults again, with the store that standard() returns
    // then.
    values.defaultsRegistered = false;
    PLXDeployment::reset();
}

vyra::Color uPLXConstants::tintColor()
{
    // The ".0" makes these floating-point divisions, about 0.59, 0.27 and 0.87; integer division
    // would give 0.
    return { 151 / 255.0, 70 / 255.0, 222 / 255.0, 1.0 };
}

std::optional<std::filesystem::path> uPLXConstants::currentVyraLegalDoc()
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    return bundle ? bundle->pathForResource("EA1124_Plexa_Temp", "rtf") : std::nullopt;
}

int64_t uPLXConstants::DSAuthAppID()
{
    // Chosen by the same test as DSAuthAppKey(), so the ID and key belong to the same environment.
    return isTestEnvironment() ? 1912 : 3464;
}

std::string uPLXConstants::DSAuthAppKey()
{
    return PLXDeployment::stringForKey(
        isTestEnvironment() ? PLXDeployment::kTestAppKeyKey : PLXDeployment::kProductionAppKeyKey);
}
