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

    // The watch's own alert policies (0 to 3) of the tone and the vibration of an alert type for one account
    // (a subsection, a mail account...), kept in the paired watch's domain kWatchPoliciesDomain and pushed to it
    // at each write. A policy never written reads 0.
    static constexpr const char* kWatchPoliciesDomain = "com.quelm.alerttones.watch";
    enum class PolicyKind { Tone, Vibration };
    static std::string watchPolicyKey(PolicyKind kind, int64_t alertType, const std::string& account);
    static int64_t watchAlertPolicy(PolicyKind kind, int64_t alertType, const std::string& account);
    // Refuses a policy outside 0 to 3.
    static Status setWatchAlertPolicy(PolicyKind kind, int64_t alertType, const std::string& account, int64_t policy);

    // Whether the watch prefers the salient (prominent) tone and vibration; kept for the watch. Off when unset.
    static constexpr const char* kProminentHapticsKey = "watchPrefersSalientToneAndVibration";
    static bool watchPrefersSalientToneAndVibration();
    static Status setWatchPrefersSalientToneAndVibration(bool prominent);
};

}
