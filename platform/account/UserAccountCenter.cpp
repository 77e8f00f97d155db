/*
 * Knows the account service's addresses, turns its answers into errors and describes the device to
 * it. The URL configuration is fetched at most once at a time and, after a success, kept in
 * process-wide state behind a mutex. Callers that arrive during a fetch wait in a list and share
 * its outcome. The other helpers work from that cache, from the settings or from the account store
 * without starting a fetch.
 */
#include "platform/account/UserAccountCenter.h"

#include "platform/account/UserAccount.h"
#include "platform/account/UserAccountStore.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <mutex>
#include <vector>

namespace vyra {

namespace {

struct ConfigurationState {
    // Guards the three fields below. It is not recursive, so no completion may be called while it
    // is held.
    std::mutex mutex;
    std::optional<UserAccountUrlConfiguration> configuration;
    bool fetching = false;
    std::vector<std::function<void(std::optional<UserAccountUrlConfiguration>, std::optional<Error>)>> waiting;
};

// A function-local static is created on first use, and the language makes that creation
// thread-safe.
ConfigurationState& state()
{
    static ConfigurationState instance;
    return instance;
}

// Returns an empty string for a missing or unresolvable reference, so callers test for emptiness.
std::string absolute(const std::string& reference)
{
    if (reference.empty())
        return {};
    // The added slash makes a relative reference extend the service's path: with a base path of
    // /a, "terms" becomes /a/terms, where without the slash it would replace the last segment and
    // give /terms.
    auto url = Url::resolve(reference, UserAccountCenter::serviceUrl() + "/");
    return url ? url->absoluteString : std::string();
}

}

std::string UserAccountCenter::serviceUrl()
{
    // Read on each call, so a changed setting applies from the next one. An empty setting counts
    // as not set.
    auto settings = PrefsDomainStore::forDomain(kSettingsDomain);
    auto url = settings ? settings->stringForKey(kServiceUrlKey) : std::nullopt;
    std::string value = url && !url->empty() ? *url : std::string(kDefaultServiceUrl);
    // Paths are appended with their own leading slash, so trailing ones are removed here, several
    // if need be.
    while (value.ends_with('/'))
        value.pop_back();
    return value;
}

std::string UserAccountCenter::serviceUrlForPath(const std::string& path)
{
    return serviceUrl() + path;
}

std::optional<UserAccountUrlConfiguration> UserAccountCenter::cachedUrlConfiguration()
{
    std::lock_guard lock(state().mutex);
    return state().configuration;
}

void UserAccountCenter::fetchUrlConfiguration(
    std::function<void(std::optional<UserAccountUrlConfiguration>, std::optional<Error>)> completion)
{
    auto& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.configuration) {
            auto configuration = s.configuration;
            // Posted instead of called directly, so the completion never runs inside the caller's
            // stack or under the lock.
            TaskQueues::main()->async([completion, configuration] { completion(configuration, std::nullopt); });
            return;
        }
        // Queued before the fetching check, so a caller that finds a fetch under way is already in
        // line for its answer.
        s.waiting.push_back(std::move(completion));
        if (s.fetching)
            return;
        // Set under the same lock as the check above; otherwise two callers could both start a
        // request.
        s.fetching = true;
    }
    UrlRequest request(serviceUrlForPath(kConfigurationPath), UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, 30);
    request.setValueForHttpHeaderField(deviceClientInfoHeader(), "X-Vuv-Client-Info");
    UrlSession::shared()->dataTaskWithRequest(
        request, [](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
            std::optional<UserAccountUrlConfiguration> configuration;
            // A transport error takes precedence. Without a response the status is passed as 0,
            // which falls outside the success range and becomes an error as well.
            if (!error)
                error = errorFromServiceAnswer(response ? response->statusCode : 0, body);
            if (!error) {
                auto document = PropertyListCodec::parse(body);
                if (document && document.value().isDictionary()) {
                    auto& values = document.value();
                    // Missing entries become empty addresses and don't fail the fetch; each user
                    // checks the one it needs.
                    configuration = UserAccountUrlConfiguration { absolute(values["genericTermsURL"].toString()),
                        absolute(values["passwordResetURL"].toString()),
                        absolute(values["accountRepairURL"].toString()) };
                } else {
                    error = Error::withDescription(kServiceErrorDomain, kServiceErrorUnknown, "no URL configuration");
                }
            }
            std::vector<std::function<void(std::optional<UserAccountUrlConfiguration>, std::optional<Error>)>> waiting;
            {
                auto& s = state();
                std::lock_guard lock(s.mutex);
                // Cleared after a failure too, and failures aren't cached, so the next call tries
                // again.
                s.fetching = false;
                // Must happen before the callbacks run, since some of them read the result through
                // cachedUrlConfiguration.
                if (configuration)
                    s.configuration = configuration;
                // Taking the list out under the lock means a callback that fetches again joins a
                // fresh list and not the one being walked.
                waiting.swap(s.waiting);
            }
            // Runs with the mutex released, because a callback that reads the cache would
            // otherwise deadlock.
            for (auto& callback : waiting)
                callback(configuration, error);
        });
}

void UserAccountCenter::resetForTesting()
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.configuration.reset();
    s.fetching = false;
    // Completions still waiting are dropped without being called.
    s.waiting.clear();
}

std::string UserAccountCenter::deviceClientInfoHeader()
{
    // The header has three groups in angle brackets: the product type, then name, version and
    // build separated by semicolons, then the account services' identifier and version with the
    // app's in parentheses. Without a main bundle the app part is unknown/0.
    auto app = ResourceBundle::mainBundle();
    std::string appPart = app ? app->bundleIdentifier() + "/" + app->version() : std::string("unknown/0");
    return "<" + DeviceInfo::productType() + "> <" + DeviceInfo::productName() + ";" + DeviceInfo::productVersion()
        + ";" + DeviceInfo::buildVersion() + "> <" + kAccountServicesBundleIdentifier + "/"
        + kAccountServicesBundleVersion + " (" + appPart + ")>";
}

bool UserAccountCenter::isAccountServiceUrl(const std::string& text)
{
    auto url = Url::parse(text);
    if (!url || !url->isHttps())
        return false;
    std::vector<std::string> trusted { serviceUrl() };
    // Uses only what is already cached; before the first successful fetch the service address
    // alone is compared.
    if (auto configuration = cachedUrlConfiguration()) {
        trusted.push_back(configuration->genericTermsUrl);
        trusted.push_back(configuration->passwordResetUrl);
        trusted.push_back(configuration->accountRepairUrl);
    }
    for (auto& candidate : trusted) {
        auto service = Url::parse(candidate);
        // Host and port must both match and the path is ignored. A candidate that isn't https
        // matches nothing, even if the service address itself is set that way.
        if (service && service->isHttps() && service->host == url->host && service->port == url->port)
            return true;
    }
    return false;
}

std::optional<Error> UserAccountCenter::errorFromServiceAnswer(long statusCode, const Data& body)
{
    // Any status from 200 to 299 is a success and the body is not examined.
    if (statusCode >= 200 && statusCode < 300)
        return std::nullopt;
    Dictionary details { { Error::kDescriptionKey,
        Value("the account service answered " + std::to_string(statusCode)) } };
    std::string domain = kServiceErrorDomain;
    // Stands until the body names a code. A 500 with an unreadable body thus gives the service
    // domain, this code and the text "the account service answered 500".
    int64_t code = kServiceErrorUnknown;
    auto document = PropertyListCodec::parse(body);
    if (document && document.value().isDictionary()) {
        auto& values = document.value();
        if (values["domain"].toString() == "store")
            domain = kStoreErrorDomain;
        code = values["code"].toInteger(code);
        // Copied into the error only when it is a dictionary, so readers of the details can rely
        // on its type.
        if (auto& cookies = values[kFailedLoginCookiesKey]; cookies.isDictionary())
            details[kFailedLoginCookiesKey] = cookies;
        if (auto& response = values[kServerResponseKey]; response.isDictionary()) {
            details[kServerResponseKey] = response;
            // The server's own message replaces the generic text only when it isn't empty.
            if (auto message = response[kResponseMessageKey].toString(); !message.empty())
                details[Error::kDescriptionKey] = Value(message);
        }
    }
    return Error(domain, code, details);
}

std::string UserAccountCenter::primaryAccountPersonID()
{
    auto account = UserAccountStore::shared()->primaryCloudAccount();
    // An empty string means either no primary account or one without a person ID.
    return account ? account->personID() : std::string();
}

}
