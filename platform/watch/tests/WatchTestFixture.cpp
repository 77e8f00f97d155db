/*
 * Pairs a simulated watch through the registry by taking fields from its magic code and moving the
 * test clock past each delay, with the go-ahead given in between.
 */
#include "WatchTestFixture.h"

#include "platform/watch/PairingSupportKit.h"

namespace vyra::testing {

PairedWatchDevicePtr WatchTest::pairByMagicCode(const SimulatedWatchPtr& watch)
{
    auto code = watch->magicCode();
    auto fields = PairingSupportKit::magicCodeFields(code);
    EXPECT_EQ(fields.size(), 6u);
    // EXPECT_TRUE does not end the function, so a key that fails to decode goes on as empty data.
    auto key = PairingSupportKit::dataFromHexString(fields[3]);
    EXPECT_TRUE(key.has_value());

    EventRecorder requests(PairedWatchRegistry::kPairingRequestAttemptedNotification);
    std::atomic<bool> began { false };
    registry->discoverAndPairWithOutOfBandName(fields[2], key.value_or(Data {}), [&](std::optional<Error> error) {
        EXPECT_FALSE(error.has_value());
        began = true;
    });
    env.advance(PairedWatchRegistry::kDiscoveryDelay);
    EXPECT_TRUE(began);
    EXPECT_EQ(requests.count(), 1u);
    registry->pairingShouldContinue();
    env.advance(PairedWatchRegistry::kHandshakeDelay + PairedWatchRegistry::kCompatibilityCheckDelay);
    auto paired = registry->pairedDevices();
    // Null tells the caller that pairing left no device.
    return paired.empty() ? nullptr : paired.front();
}

}
