/*
 * Pairs a simulated watch through the shared registry, moving the test clock past each of the
 * registry's delays in turn.
 */
#include "SetupFlowTestSupport.h"

#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/PairingSupportKit.h"

namespace vyra::testing {

vyra::PairedWatchDevicePtr pairWatchByMagicCode(TaskEnvironment& env, const vyra::SimulatedWatchPtr& watch)
{
    auto code = watch->magicCode();
    auto fields = PairingSupportKit::magicCodeFields(code);
    if (fields.size() != PairingSupportConstants::kMagicCodeFieldCount)
        return nullptr;
    // Text that does not decode as hex becomes an empty key, so the attempt still goes on.
    auto key = PairingSupportKit::dataFromHexString(fields[3]);
    auto registry = PairedWatchRegistry::sharedInstance();
    registry->discoverAndPairWithOutOfBandName(fields[2], key.value_or(Data {}), [](std::optional<Error>) {});
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    registry->pairingShouldContinue();
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    // Matching on the watch itself skips devices paired earlier; no match gives null.
    for (auto& device : registry->pairedDevices()) {
        if (registry->watchForDevice(device) == watch)
            return device;
    }
    return nullptr;
}

}
