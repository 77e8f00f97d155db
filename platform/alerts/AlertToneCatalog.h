#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vyra {

// The sounds and vibrations an alert of one type can play, and the user's choice for each type (kept in the
// phone's preferences, shared by every app of that type).
class AlertToneCatalog {
public:
    static constexpr const char* kDomain = "com.quelm.alerttones";

    struct Tone {
        std::string identifier;
        std::string name;
    };

    // The sounds of an alert type, the default first; "None" last.
    static std::vector<Tone> tonesForAlertType(int64_t alertType);
    static std::vector<Tone> vibrationsForAlertType(int64_t alertType);

    // The chosen identifier (the first entry when none was chosen or the choice is no longer offered).
    static std::string currentToneIdentifier(int64_t alertType);
    static std::string currentVibrationIdentifier(int64_t alertType);
    // Refuses an identifier the type does not offer.
    static Status setCurrentToneIdentifier(int64_t alertType, const std::string& identifier);
    static Status setCurrentVibrationIdentifier(int64_t alertType, const std::string& identifier);
};

}
