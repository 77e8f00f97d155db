#pragma once

#include <cstddef>
#include <cstdint>

namespace vyra {

// Constants of the pairing-support framework that the phone and the watch must agree on, and the names of the
// events its setup channel posts on the EventCenter.
struct PairingSupportConstants {
    // The magic code shown by a watch: six fields joined by this divider (version, pairing compatibility
    // version, advertised Bluetooth name, out-of-band key as hex, material, size).
    static constexpr const char* kMagicCodeDivider = "~";
    static constexpr size_t kMagicCodeFieldCount = 6;
    // The pairing-code payload carries the magic code up to its first NUL.
    static constexpr size_t kMagicCodeMaximumLength = 110;
    // The text of the version field a watch of this system shows.
    static constexpr const char* kMagicCodeVersion = "1";

    // The advertised name of a watch: Bluetooth name, pairing version, material, case size.
    static constexpr const char* kAdvertisingDivider = "#";
    static constexpr size_t kAdvertisingNameFieldCount = 4;
    // The pairing version this phone speaks.
    static constexpr uint32_t kPairingVersionNumber = 3;

    // Keys of the advertising-info dictionary made from an advertised name.
    static constexpr const char* kAdvertisingNameKey = "advertisingName";
    static constexpr const char* kAdvertisingPairingVersionKey = "pairingVersion";
    static constexpr const char* kAdvertisingMaterialKey = "material";
    static constexpr const char* kAdvertisingSizeKey = "size";

    // Setup channel answers and watch events (EventCenter names, posted on the watch link's queue).
    static constexpr const char* kWarrantySentinelResponseNotification = "PSKWarrantySentinelResponseNotification";
    static constexpr const char* kOfflineTermsResponseNotification = "PSKOfflineTermsResponseNotification";
    static constexpr const char* kPasscodeCreationCompleteNotification = "PSKPasscodeCreationCompleteNotification";
    static constexpr const char* kPasscodeCreationFailedNotification = "PSKPasscodeCreationFailedNotification";
    static constexpr const char* kUnlockPairingCompleteNotification = "PSKUnlockPairingCompleteNotification";
    static constexpr const char* kMessageFailedToSendNotification = "PSKMessageFailedToSendNotification";
    static constexpr const char* kNotifyClientOfActivityNotification = "PSKNotifyClientOfActivityNotification";

    // Details of the warranty-sentinel answer.
    static constexpr const char* kSentinelExistsKey = "sentinelExists";
    static constexpr const char* kLanguagesKey = "languages";
    static constexpr const char* kLocaleKey = "locale";
    // Details of the offline-terms answer (data values).
    static constexpr const char* kLicenseKey = "license";
    static constexpr const char* kMultitermsKey = "multiterms";
    static constexpr const char* kWarrantyKey = "warranty";
    // Detail of the message-failed event: the error as a dictionary (see PairedWatchRegistry::errorToValue).
    static constexpr const char* kMessageErrorKey = "messageError";

    // Domain of setup-channel failures.
    static constexpr const char* kSetupChannelErrorDomain = "com.vyra.pairingsupport.setupchannel";
    enum SetupChannelErrorCode : int64_t {
        kSetupChannelErrorNoWatch = 1,
        kSetupChannelErrorUnreachable = 2,
    };
};

}
