#pragma once

#include <cstdint>

// The library's error domain and codes: every failure that reaches a client or an alert.
inline constexpr const char* kTavrinMobileErrorDomain = "com.quelm.yol.ds.tavrin.mobile.ErrorDomain";
// Failures the server reports itself, before they are converted.
inline constexpr const char* kHTTPServerErrorDomain = "HTTPServerErrorDomain";
// Error details besides the description and the underlying error.
inline constexpr const char* kZRMFailureReasonKey = "failureReason";

enum ZRMErrorCode : int64_t {
    kZRMErrorWrongCredentials = -100102,
    kZRMErrorPasswordResetRequired = -100104,
    kZRMErrorAccountDisabled = -100118,
    kZRMErrorWrongDeviceTime = -100122,
    kZRMErrorTokenNotVerified = -100360,
    kZRMErrorNetworkFailure = -100401,
    kZRMErrorNotConnected = -100402,
    kZRMErrorCanceledByUser = -200050,
    kZRMErrorCanceledByApplication = -200060,
    kZRMErrorCannotHideDialog = -200181,
    kZRMErrorInvalidRequest = -200190,
    kZRMErrorOther = -200200,
};
