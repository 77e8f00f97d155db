#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The device facts a token carries, and the secure random source.
class ZRMSystemInfo {
public:
    static constexpr const char* kLoopbackAddress = "127.0.0.1";
    // Foundation versions above this have the newer look.
    static constexpr double kModernFoundationVersion = 993;

    virtual ~ZRMSystemInfo() = default;

    // The last IPv4 address of "ppp0", else of "en0", else the loopback address.
    std::string IPAddress() const;
    // The last Ethernet hardware address, lower-case hexadecimal without separators; none without one.
    std::optional<std::string> MACAddress() const;
    // The device's own identifier, else the identifier for the vendor; worked out once per process.
    std::string uniqueDeviceIdentifier() const;
    std::string deviceModel() const;
    std::string systemVersion() const;
    bool isRunningOnModernMobileSystem() const;
    std::optional<vyra::Data> randomBytesWithSize(size_t count) const;

    // Tests: the identifier is worked out again, as in a new process.
    static void resetUniqueDeviceIdentifierForTesting();
};
