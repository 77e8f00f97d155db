#pragma once

namespace qrx {

// The switch for the debug lines of the accessory bundle and its browsers: the boolean "DebugQRXLogging" of
// the preference domain "com.quelm.logging", read through the app's standard preferences with that domain
// added as a suite (the app's own value wins).
class QRXLogging {
public:
    static constexpr const char* kDomain = "com.quelm.logging";
    static constexpr const char* kKey = "DebugQRXLogging";

    static bool isEnabled();
};

}
