#pragma once

#include "platform/foundation/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatch;

// A connection to the wallet's companion agent: the payment passes on the paired watch. Answers arrive on a
// global queue; callers hop to the main queue themselves.
class WalletPassService : public Object {
public:
    // In-process event posted (on the posting thread) when the watch's passes change.
    static constexpr const char* kPaymentPassesChangedNotification = "com.vyra.wallet.paymentPassesChanged";

    static std::shared_ptr<WalletPassService> create() { return std::make_shared<WalletPassService>(); }
    std::string className() const override { return "WalletPassService"; }

    // The unique identifiers of the payment passes on the paired watch (none without a paired watch).
    void paymentPassUniqueIdentifiers(std::function<void(std::vector<std::string>)> completion);

    // The simulation: the watch now holds these payment passes; the change event follows.
    static void setPaymentPassesOnWatch(SimulatedWatch& watch, std::vector<std::string> uniqueIdentifiers);
};

}
