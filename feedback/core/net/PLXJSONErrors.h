#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>

// The user-info key of the portal's error records in an "HTTPErrorDomain" error.
inline constexpr const char* PLXSeedPortalErrorsKey = "PLXSeedPortalErrorsKey";

// A dictionary whose "errors" member (null counts as absent) is an array.
bool PLXJSONHasErrors(const vyra::Value& object);
// A portal error object with a numeric "code" and a "message" (not null) as an error of the app's domain, its
// "message" detail the text or ""; none otherwise.
std::optional<vyra::Error> PLXErrorFromJSONError(const vyra::Value& object);
