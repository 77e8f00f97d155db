#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

#include <memory>
#include <optional>
#include <string>

namespace vyra {

// The voice assistant's shared preferences and language support. The service lives in a framework loaded at
// run time; load() answers none when it cannot be loaded. Language support is the assistant's own table: the
// languages the phone's assistant speaks, each with the first watch system version that speaks it.
class VoiceAssistantPrefs {
public:
    static constexpr const char* kFrameworkPath = "/System/Library/PrivateFrameworks/VoiceAssistant.framework";
    static constexpr const char* kDomain = "com.vyra.assistant";
    static constexpr const char* kEnabledKey = "AssistantEnabled";
    static constexpr const char* kRestrictedKey = "AssistantRestricted";
    static constexpr const char* kLanguageCodeKey = "LanguageCode";
    // Language code to the first watch system version that supports it (a dictionary of strings).
    static constexpr const char* kSupportedLanguagesKey = "SupportedLanguages";

    static constexpr const char* kErrorDomain = "com.vyra.assistant.error";
    enum ErrorCode : int64_t {
        kErrorLanguageNotSupported = 1,
        kErrorLanguageNotSupportedOnDevice = 2,
    };

    static std::shared_ptr<VoiceAssistantPrefs> load();

    // Whether restrictions take the assistant away altogether.
    bool isRestricted() const;
    bool assistantEnabled() const;
    void setAssistantEnabled(bool enabled);
    Status synchronize();
    // The assistant's language (its own choice, else the phone's language); none when it has none.
    std::optional<std::string> currentLanguageCode() const;
    bool isLanguageSupported(const std::string& code, std::optional<Error>* error = nullptr) const;
    bool isLanguageSupportedForProductVersion(
        const std::string& code, const std::string& productVersion, std::optional<Error>* error = nullptr) const;

    // Whether version a is at least version b ("2.0.1" >= "2").
    static bool versionAtLeast(const std::string& a, const std::string& b);
};

}
