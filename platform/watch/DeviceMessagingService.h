#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

#include <functional>
#include <optional>

#include <string>
#include <vector>

namespace vyra {

// One device a messaging service can reach.
struct MessagingDevice {
    std::string identifier;
    std::string name;
    bool isDefaultPairedDevice = false;
    bool isConnected = false;
};

// An account of the messaging service on the phone.
struct MessagingAccount {
    enum Type : int { kTypePhoneNumber = 0, kTypeAccountID = 1 };
    int accountType = kTypeAccountID;
    std::string loginID;
    // "D:<person ID>" for an account of the maker's account service; empty when unknown.
    std::string profileID;
};

// The device messaging service for a named service: which watches it reaches and whether they are connected.
class DeviceMessagingService : public Object {
public:
    explicit DeviceMessagingService(std::string serviceName);
    std::string className() const override { return "DeviceMessagingService"; }

    const std::string& serviceName() const { return m_serviceName; }
    std::vector<MessagingDevice> devices() const;

    // The identifier of the default paired device (its pairing ID); empty without a paired watch.
    static std::string defaultPairedDeviceIdentifier();

    // The messaging service's accounts on the phone.
    static std::vector<MessagingAccount> messagingAccounts();
    static void setMessagingAccounts(std::vector<MessagingAccount> accounts);
    // Hands the messaging credentials to the paired watch; the completion runs once, on a global queue. The
    // password travels to the watch only; it is kept nowhere here.
    using HandOffCompletion = std::function<void(std::optional<Error> error, bool success)>;
    static void handOffCredentials(
        const std::string& loginID, const std::string& password, HandOffCompletion completion);
    // The next hand-off fails with this error (tests and the launcher); none clears it.
    static void failNextHandOff(std::optional<Error> error);
    // The login IDs handed off so far, in order.
    static std::vector<std::string> handedOffLoginIDs();
    static void resetForTesting();

private:
    std::string m_serviceName;
};

}
