#pragma once

#include <string>

namespace brindlowd {

// The fixed lines at the head of every capture, prepared once at start. Each fits a 100-byte line buffer (99
// bytes and its terminator); longer texts are cut.
struct BrindlowReportHeader {
    static constexpr size_t kLineBufferSize = 100;
    static constexpr const char* kInternalCarrierBundlePath
        = "/QuelmInternal/Library/PreferenceBundles/Carrier Settings.bundle";
    // The device-information question of the device's inverse identifier.
    static constexpr const char* kInverseDeviceIdentifierKey = "InverseDeviceID";

    std::string bugTypeLine;
    std::string osVersionLine;
    std::string deviceKeyLine;
    std::string udidLine;
    std::string hardwareModel;
    std::string kernelVersion;

    static BrindlowReportHeader prepare();
};

}
