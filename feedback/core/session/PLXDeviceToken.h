#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The portal's device token of each participant, one generic-password item each in the secret item store.
// Items are found by class, service and account; the label (a localized text) is written, never matched, so
// a change of language still finds and clears them.
class PLXDeviceToken {
public:
    static std::optional<std::string> fetchDeviceTokenForParticipantID(const vyra::Value& participantID);
    static void setDeviceTokenForParticipantID(const std::string& token, const vyra::Value& participantID);
    static void clearDeviceTokenForParticipantID(const vyra::Value& participantID);
    static void clearAllDeviceTokens();

    // Class and service.
    static vyra::Dictionary basicParameters();
    // Class, service and account.
    static vyra::Dictionary queryForParticipantID(const vyra::Value& participantID);
};
