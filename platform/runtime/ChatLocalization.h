#pragma once

#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <optional>
#include <string>
#include <string_view>

namespace vyra {

// The messaging framework's bundle: its strings for a chosen language (the quick replies' table among them),
// its log and its white-space test.
class ChatLocalization {
public:
    static constexpr const char* kFrameworkPath = "/System/Library/PrivateFrameworks/VyraChat.framework";
    static constexpr const char* kRepliesTable = "Dorrum";
    static constexpr const char* kLogSubsystem = "com.quelm.chat";

    // The installed framework bundle; nullptr when it is not installed.
    static ResourceBundlePtr frameworkBundle();

    // `key` of `table` in `language`'s folder (the closest one the bundle has); `fallback` when that folder or
    // key is missing. No language means the current one.
    static std::string localizedString(std::string_view key, std::string_view table,
        const std::optional<std::string>& language, std::string_view fallback);
    // `key` of `table` in the current language, or "" when it has none.
    static std::string currentLanguageString(std::string_view key, std::string_view table);

    static void log(LogLevel level, std::string_view message);

    // True when every character is white space or a line end; "" counts as blank too.
    static bool isWhitespaceOrNewlineOnly(std::string_view text);
};

}
