#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <optional>
#include <string>

// The library's own texts of errors (keys of the built-in string tables) and the making of its error records.
inline constexpr const char* kZRMOopsText
    = "Oops, an error occurred. Thanks for your patience, please try again later.";
inline constexpr const char* kZRMInvalidParametersText
    = "Invalid Parameters. Some of input parameters are set incorrectly.";
inline constexpr const char* kZRMInvalidDataTokenText = "Invalid Data Token. Data Token for verify is not valid.";
inline constexpr const char* kZRMCanceledByUserText = "Authentication was canceled by user";
inline constexpr const char* kZRMCanceledByApplicationText = "Authentication was canceled by application";
inline constexpr const char* kZRMCannotHideDialogText
    = "Improper call of the method. Tavrin SignIn dialog cannot be hidden.";
inline constexpr const char* kZRMInvalidSSOTokenText = "Failed to create valid SSO token";
inline constexpr const char* kZRMInvalidServiceTicketText = "Failed to create valid service ticket";
inline constexpr const char* kZRMEmptyUserNameText = "Vellor field is empty";
inline constexpr const char* kZRMEmptyPasswordText = "Password field is empty";

// The password-reset advice and the disabled-account text with the reset host inside, as keys of the tables.
std::string ZRMPasswordResetText();
std::string ZRMDisabledAccountText();

// An error as a value, for the details of another.
vyra::Value ZRMErrorAsValue(const vyra::Error& error);
// An error of the library's domain with the looked-up description and, when given, the underlying error.
vyra::Error ZRMErrorWithDescription(
    int64_t code, const std::string& text, const std::optional<vyra::Error>& underlying = std::nullopt);
