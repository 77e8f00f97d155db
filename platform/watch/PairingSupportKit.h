#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// Functions and queries of the pairing-support framework.
class PairingSupportKit {
public:
    // Hex text to bytes, strictly: an even number of hex digits and nothing else; none otherwise.
    static std::optional<Data> dataFromHexString(std::string_view hex);
    static std::string hexStringFromData(const Data&);

    // The magic code a watch shows: version, pairing version, advertised name, key as hex, material, size.
    static std::string magicCodeFromBluetoothDataAndName(const Data& bluetoothData, std::string_view advertisedName,
        uint32_t pairingVersion, int64_t material, int64_t size);
    // The fields of a magic code in that order, as they stand between its dividers (kMagicCodeFieldCount of them
    // in a well-formed code).
    static std::vector<std::string> magicCodeFields(std::string_view code);
    // An advertised name of a watch and the info dictionary made from one (kAdvertising... keys); the info is
    // empty when the name does not have the expected fields.
    static std::string advertisedNameFromInfo(
        std::string_view name, uint32_t pairingVersion, int64_t material, int64_t size);
    static Dictionary advertisingInfoFromAdvertisedName(std::string_view advertisedName);

    // Status of the paired watch.
    static bool hasPairedDevice();
    static bool isPairedSyncComplete();
    // Progress of the initial sync of the paired watch, 0 to 100.
    static int32_t globalPairingProgress();
    static bool isInternalInstall();
    static void setInternalInstallForTesting(bool);
    static bool isLoggingPerformanceMetrics();
    static void setLoggingPerformanceMetrics(bool);

    // The description of a setup page type code as sent to the watch.
    static std::string descriptionForPageType(int64_t pageType);
};

}
