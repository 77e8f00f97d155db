#pragma once

#include "platform/foundation/Result.h"

#include <memory>
#include <string>
#include <vector>

namespace vyra {

class SimulatedWatch;

// The wallet lines of the simulated watch's script ("watch wallet add-card "Card 1" default"): the watch's
// cards and restricted mode, and the phone-side agent's region, outcomes and failures.
class WalletSimulation {
public:
    static constexpr const char* kRestrictedModeDomain = "com.quelm.veskwalbo";
    static constexpr const char* kRestrictedModeKey = "InRestrictedMode";

    static Result<std::string> execute(
        const std::shared_ptr<SimulatedWatch>& watch, const std::vector<std::string>& args);
    static const char* usage();
    // The watch's wallet goes into restricted mode or leaves it (the watch's domain, mirrored to the phone).
    static Status setRestrictedMode(bool restricted);
};

}
