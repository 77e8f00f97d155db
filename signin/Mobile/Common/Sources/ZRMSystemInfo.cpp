/*
 * Answers queries about the device from the platform's services, except that the device identifier
 * is worked out once and then shared by all instances under a lock.
 */
#include "signin/Mobile/Common/Sources/ZRMSystemInfo.h"

#include "platform/foundation/DeviceInfo.h"
#include "platform/net/NetworkInterfaces.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"
#include "signin/Mobile/Common/Sources/ZRMMobileCryptograph.h"

#include <cmath>
#include <mutex>

namespace {

std::mutex s_identifierLock;
std::optional<std::string> s_identifier;

}

std::string ZRMSystemInfo::IPAddress() const
{
    std::optional<std::string> wifi, cellular;
    for (auto& address : vyra::NetworkInterfaces::addresses()) {
        // An interface can have entries without IPv4; skipping them keeps a later one from wiping
        // an address already found.
        if (!address.ipv4)
            continue;
        if (address.name == "en0")
            wifi = address.ipv4;
        else if (address.name == "ppp0")
            cellular = address.ipv4;
    }
    if (cellular)
        return *cellular;
    return wifi.value_or(kLoopbackAddress);
}

std::optional<std::string> ZRMSystemInfo::MACAddress() const
{
    std::optional<std::string> found;
    for (auto& address : vyra::NetworkInterfaces::addresses()) {
        if (address.ethernet)
            found = ZRFEncodeBase16(&*address.ethernet);
    }
    return found;
}

std::string ZRMSystemInfo::uniqueDeviceIdentifier() const
{
    std::lock_guard lock(s_identifierLock);
    if (!s_identifier) {
        // The lock is held through the lookup, so simultaneous first callers work it out once and
        // get the same value. The result is kept as it comes, even if empty.
        auto identifier = vyra::DeviceInfo::uniqueDeviceIdentifier();
        s_identifier = identifier.empty() ? vyra::DeviceInfo::identifierForVendor() : identifier;
    }
    return *s_identifier;
}

void ZRMSystemInfo::resetUniqueDeviceIdentifierForTesting()
{
    std::lock_guard lock(s_identifierLock);
    s_identifier.reset();
}

std::string ZRMSystemInfo::deviceModel() const
{
    return vyra::DeviceInfo::deviceClass();
}

std::string ZRMSystemInfo::systemVersion() const
{
    return vyra::DeviceInfo::productVersion();
}

bool ZRMSystemInfo::isRunningOnModernMobileSystem() const
{
    // Rounding down makes the limit a whole version: 993.9 becomes 993 and is not above it, while
    // 994 is.
    return std::floor(vyra::DeviceInfo::foundationVersionNumber()) > kModernFoundationVersion;
}

std::optional<vyra::Data> ZRMSystemInfo::randomBytesWithSize(size_t count) const
{
    return ZRMMobileCryptograph().randomBytesWithSize(count);
}
