#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

#include <functional>
#include <optional>
#include <string>

namespace vyra {

// Where the account service's URLs come from: the account URL configuration it publishes.
struct UserAccountUrlConfiguration {
    std::string genericTermsUrl;
    std::string passwordResetUrl;
    std::string accountRepairUrl;
};

// The user account services of the platform: the account service (its address is a setting, its URL
// configuration is fetched from it), the device client-info header, and the constants its callers share.
// The account store, the terms request and the account-repair pages are their own classes beside this one.
class UserAccountCenter {
public:
    // The setting that names the account service (domain, key) and its value when unset.
    static constexpr const char* kSettingsDomain = "com.vyra.accounts";
    static constexpr const char* kServiceUrlKey = "ServiceURL";
    static constexpr const char* kDefaultServiceUrl = "https://setup.quelm.com";
    static constexpr const char* kConfigurationPath = "/configuration";

    // Failures the account service reports.
    static constexpr const char* kServiceErrorDomain = "com.vyra.accounts.service";
    enum ServiceErrorCode : int64_t {
        kServiceErrorUnknown = -1,
        kServiceErrorAuthenticationFailed = -2,
        kServiceErrorSecondFactorRequired = -5,
        // Signed in, but the messaging sign-in combined with it failed.
        kServiceErrorCombinedMessagingFailed = -6,
    };
    // Failures of the phone's account store.
    static constexpr const char* kStoreErrorDomain = "com.vyra.accounts.store";
    enum StoreErrorCode : int64_t {
        kStoreErrorNoPairedDevice = 1,
        kStoreErrorNoConfiguration = 2,
        kStoreErrorDeviceLocked = 10,
    };
    // Error details: the failed-login cookies of a second-factor demand (header fields, a dictionary) and
    // the server's own words for the failure (a dictionary of the keys below).
    static constexpr const char* kFailedLoginCookiesKey = "failedLoginCookies";
    static constexpr const char* kServerResponseKey = "serverResponse";
    static constexpr const char* kResponseTitleKey = "title";
    static constexpr const char* kResponseMessageKey = "message";
    static constexpr const char* kResponseCancelButtonTitleKey = "cancelButtonTitle";
    static constexpr const char* kResponseDismissButtonTitleKey = "dismissButtonTitle";
    static constexpr const char* kResponseActionButtonTitleKey = "actionButtonTitle";
    static constexpr const char* kResponseActionUrlKey = "actionURL";

    // Save option: header fields with the second-factor cookies (a dictionary).
    static constexpr const char* kTwoFactorLoginCookiesOption = "twoFactorLoginCookies";
    // The terms format that asks for the setup pages' markup.
    static constexpr const char* kTermsFormatSetupPages = "vyra.remotepages";
    static constexpr const char* kAccountServicesBundleIdentifier = "com.vyra.accounts";
    static constexpr const char* kAccountServicesBundleVersion = "1.0";

    static std::string serviceUrl();
    // The person ID of the phone's primary cloud account; empty when the phone has none.
    static std::string primaryAccountPersonID();
    // An absolute URL of the service for a path of it.
    static std::string serviceUrlForPath(const std::string& path);

    // The configuration last fetched (none before the first answer).
    static std::optional<UserAccountUrlConfiguration> cachedUrlConfiguration();
    // Fetches the configuration (once; later calls answer the cached one) and answers on the main queue.
    static void fetchUrlConfiguration(
        std::function<void(std::optional<UserAccountUrlConfiguration>, std::optional<Error>)> completion);
    static void resetForTesting();

    // "<product type> <Vyra;version;build> <accounts bundle/version (app bundle/version)>".
    static std::string deviceClientInfoHeader();

    // Whether a URL belongs to the account or terms services: HTTPS, and the host of the service or of its
    // terms address. Only such URLs get the header fields that identify the phone and the paired watch.
    static bool isAccountServiceUrl(const std::string& url);

    // The error an answer of the service carries (its status and plist body); none for a 2xx.
    static std::optional<Error> errorFromServiceAnswer(long statusCode, const Data& body);
};

}
