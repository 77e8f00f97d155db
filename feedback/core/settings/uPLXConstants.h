#pragma once

#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/ui/Color.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The app-level values: tint colour, legal agreement, and the sign-in application's identifier and key.
class uPLXConstants : public PLXSharedConstants {
public:
    static vyra::Color tintColor();
    static int64_t currentVyraLegalVersion() { return 5; }
    static std::optional<std::filesystem::path> currentVyraLegalDoc();
    static int64_t DSAuthAppID();
    // A deployment secret: read from the deployment setting, never logged.
    static std::string DSAuthAppKey();
};
