/*
 * Builds and takes apart the texts used in pairing and answers questions about the paired watch.
 * Both text formats are joined with a fixed divider and cut up by the same split(); the advertised
 * name is then checked field by field, while the magic code comes back as raw text. The status
 * queries start from the first paired device in PairedWatchRegistry and fall back to false or 0
 * when no watch is found. The two process-wide flags are atomics, so different threads can set and
 * read them without a lock.
 */
#include "platform/watch/PairingSupportKit.h"

#include "platform/foundation/PercentEscaping.h"
#include "platform/watch/PairedWatchRegistry.h"
#include "platform/watch/PairingSupportConstants.h"
#include "platform/watch/SimulatedWatch.h"

#include <atomic>
#include <cmath>

namespace vyra {

namespace {

std::atomic<bool> s_internalInstall { false };
std::atomic<bool> s_loggingPerformanceMetrics { false };

// Empty pieces are kept, so "a~~b" gives "a", "" and "b", and an empty text gives one empty piece.
// The divider must not be empty, or start would never move on. The pieces are views into text and
// live no longer than it does.
std::vector<std::string_view> split(std::string_view text, std::string_view divider)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
        auto at = text.find(divider, start);
        if (at == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + divider.size();
    }
}

// A decimal integer field, strictly: optional minus sign and digits only.
std::optional<int64_t> parseInteger(std::string_view text)
{
    // Eighteen characters hold at most 999999999999999999, which fits int64_t, so the loop below
    // cannot overflow.
    if (text.empty() || text.size() > 18)
        return std::nullopt;
    size_t i = text[0] == '-' ? 1 : 0;
    // A lone minus sign is no number.
    if (i == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -value : value;
}

PairedWatchDevicePtr firstPairedDevice()
{
    auto paired = PairedWatchRegistry::sharedInstance()->pairedDevices();
    return paired.empty() ? nullptr : paired.front();
}

}

std::optional<Data> PairingSupportKit::dataFromHexString(std::string_view hex)
{
    if (hex.size() % 2)
        return std::nullopt;
    Data data;
    data.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]);
        int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half of the byte: "3f" gives 3 << 4 | 15 = 63.
        data.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return data;
}

std::string PairingSupportKit::hexStringFromData(const Data& data)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(data.size() * 2);
    for (auto byte : data) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

// With pairing version 3, name "W", bytes ab 01, material 1 and size 44 the code is
// "1~3~W~ab01~1~44".
std::string PairingSupportKit::magicCodeFromBluetoothDataAndName(
    const Data& bluetoothData, std::string_view advertisedName, uint32_t pairingVersion, int64_t material, int64_t size)
{
    std::string divider = PairingSupportConstants::kMagicCodeDivider;
    std::string code = PairingSupportConstants::kMagicCodeVersion;
    code += divider + std::to_string(pairingVersion);
    code += divider + std::string(advertisedName);
    code += divider + hexStringFromData(bluetoothData);
    code += divider + std::to_string(material);
    code += divider + std::to_string(size);
    return code;
}

std::vector<std::string> PairingSupportKit::magicCodeFields(std::string_view code)
{
    auto fields = split(code, PairingSupportConstants::kMagicCodeDivider);
    // Copies the views into strings, so the result may outlive code.
    return { fields.begin(), fields.end() };
}

std::string PairingSupportKit::advertisedNameFromInfo(
    std::string_view name, uint32_t pairingVersion, int64_t material, int64_t size)
{
    std::string divider = PairingSupportConstants::kAdvertisingDivider;
    return std::string(name) + divider + std::to_string(pairingVersion) + divider + std::to_string(material) + divider
        + std::to_string(size);
}

Dictionary PairingSupportKit::advertisingInfoFromAdvertisedName(std::string_view advertisedName)
{
    auto fields = split(advertisedName, PairingSupportConstants::kAdvertisingDivider);
    // The count must match exactly, so a name that itself contains the divider is refused:
    // "A#B#3#1#44" has five fields, not four.
    if (fields.size() != PairingSupportConstants::kAdvertisingNameFieldCount)
        return {};
    auto version = parseInteger(fields[1]);
    auto material = parseInteger(fields[2]);
    auto size = parseInteger(fields.back());
    // A single bad field empties the whole info. A negative version is refused, while material and
    // size may be negative.
    if (!version || *version < 0 || !material || !size)
        return {};
    return Dictionary {
        { PairingSupportConstants::kAdvertisingNameKey, Value(fields[0]) },
        { PairingSupportConstants::kAdvertisingPairingVersionKey, Value(*version) },
        { PairingSupportConstants::kAdvertisingMaterialKey, Value(*material) },
        { PairingSupportConstants::kAdvertisingSizeKey, Value(*size) },
    };
}

bool PairingSupportKit::hasPairedDevice()
{
    return firstPairedDevice() != nullptr;
}

bool PairingSupportKit::isPairedSyncComplete()
{
    auto device = firstPairedDevice();
    if (!device)
        return false;
    auto watch = PairedWatchRegistry::sharedInstance()->watchForDevice(device);
    return watch && watch->initialSyncState() == SimulatedWatch::kInitialSyncComplete;
}

int32_t PairingSupportKit::globalPairingProgress()
{
    auto device = firstPairedDevice();
    if (!device)
        return 0;
    auto watch = PairedWatchRegistry::sharedInstance()->watchForDevice(device);
    // The progress is a fraction, rounded to the nearest percent: 0.456 gives 46.
    return watch ? static_cast<int32_t>(std::lround(watch->initialSyncProgress() * 100)) : 0;
}

bool PairingSupportKit::isInternalInstall()
{
    return s_internalInstall;
}
void PairingSupportKit::setInternalInstallForTesting(bool on)
{
    s_internalInstall = on;
}
bool PairingSupportKit::isLoggingPerformanceMetrics()
{
    return s_loggingPerformanceMetrics;
}
void PairingSupportKit::setLoggingPerformanceMetrics(bool on)
{
    s_loggingPerformanceMetrics = on;
}

std::string PairingSupportKit::descriptionForPageType(int64_t pageType)
{
    static const char* const names[] = {
        "None",
        "Unknown",
        "Pairing",
        "TermsAndConditions",
        "WristSelection",
        "VoiceAssistant",
        "Diagnostics",
        "Location",
        "PasscodeChoice",
        "PasscodeCreate",
        "SetupFinished",
        "AccountSignIn",
        "PinPairing",
        "PasscodeAdvanced",
        "PasscodeCreateComplex",
        "UnlockOptional",
        "UnlockMandatory",
        "SoftwareUpdate",
        "Restore",
    };
    // The code is the index into names, so their order must not change and a new name goes at the
    // end. Codes outside the table keep their number: 18 gives "Restore", 19 gives "PageType(19)".
    if (pageType < 0 || pageType >= static_cast<int64_t>(std::size(names)))
        return "PageType(" + std::to_string(pageType) + ")";
    return names[pageType];
}

}
