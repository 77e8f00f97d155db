#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The portal environment the feedback app talks to, everything derived from it, the OS version texts every
// request carries, and the app's user-default keys with their registered defaults. Class operations only; the
// environment and the version texts are fixed the first time they are asked for, for the life of the process.
enum PLXEnvironment : int64_t {
    PLXEnvironmentProduction = 0,
    PLXEnvironmentInternalProduction = 1,
    PLXEnvironmentStaging = 2,
    PLXEnvironmentDevelopment = 3,
};

// User-default keys of the feedback app.
inline constexpr const char* PLXEnvironmentKey = "environment";
inline constexpr const char* PLXDevelopmentHostKey = "developmentHost";
inline constexpr const char* PLXLastSuccessfulLoginKey = "LastSuccessfulLogin";
inline constexpr const char* PLXBuildOverrideKey = "BuildOverride";
inline constexpr const char* PLXSuppressPrivacyNoticeKey = "PLXSuppressPrivacyNotice";
inline constexpr const char* PLXSuppressPrivacyNoticeUserKey = "SuppressPrivacyNoticeUser";
inline constexpr const char* PLXAgreedLegalVersionKey = "AgreedLegalVersion";
inline constexpr const char* PLXHalvickProjectsKey = "HalvickProjects";
inline constexpr const char* PLXHideSendFeedbackRowKey = "HideSendFeedbackRow";
inline constexpr const char* PLXShowFormsCountKey = "ShowFormsCount";
inline constexpr const char* PLXNetworkLoggerSpamKey = "NetworkLoggerSpam";
inline constexpr const char* PLXNetworkLoggerDataKey = "NetworkLoggerData";
inline constexpr const char* PLXLogLevelKey = "LogLevel";
inline constexpr const char* PLXWebViewOverrideKey = "webViewOverride";
inline constexpr const char* PLXShowsAutoFillButtonKey = "showsAutoFillButton";

// Notification names shared with the app's screens.
inline constexpr const char* PLXNetworkActivityBurstDidEnd = "PLXNetworkActivityBurstDidEnd";
inline constexpr const char* PLXSessionDidBecomeInvalidNotification = "PLXSessionDidBecomeInvalidNotification";
inline constexpr const char* PLXUserDidLogIn = "PLXUserDidLogIn";
inline constexpr const char* PLXUserDidLogOut = "PLXUserDidLogOut";
inline constexpr const char* PLXUserNoProjects = "PLXUserNoProjects";
inline constexpr const char* PLXLocalDataDidChangeNotification = "PLXLocalDataDidChangeNotification";
inline constexpr const char* PLXFormResponseUploadProgressNotification = "PLXFormResponseUploadProgressNotification";
inline constexpr const char* PLXFormResponseUploadStatusChangeNotification
    = "PLXFormResponseUploadStatusChangeNotification";

class PLXSharedConstants {
public:
    static constexpr const char* kDefaultDevelopmentHost = "http://localhost:3000/feedback";

    // Registers the app's defaults with the standard store; runs once, before any other class operation.
    static void initialize();
    static vyra::Dictionary registeredDefaults();

    static PLXEnvironment environment();
    // The environment's service base URL with a trailing "/"; none when the development host is no URL.
    static std::optional<std::string> ondrelURL();
    static std::optional<std::string> ondrelURLForEnvironment(PLXEnvironment environment);
    // ondrelURL with the path component "sp".
    static std::optional<std::string> seedPortalURL();
    static std::string DSAuthRequestRealm();
    static std::string DSCookieName();
    static std::string swVers();
    static std::optional<std::string> productVersion();
    static void deriveSystemVersion();

    // Forgets the environment and version texts read so far, as a new process would.
    static void resetCachedValues();

protected:
    static bool isTestEnvironment() { return environment() >= PLXEnvironmentStaging; }
};
