#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The device's interface addresses, one entry per address in the system's order: an interface's IPv4 address
// or its link-level (hardware) address. Tests put a list of their own in place of the system's.
//
//   for (auto& entry : NetworkInterfaces::addresses())
//       if (entry.name == "en0" && entry.ipv4) ...
class NetworkInterfaces {
public:
    struct Address {
        std::string name;
        // Dotted text, for an IPv4 entry.
        std::optional<std::string> ipv4;
        // The hardware address of a link-level entry of Ethernet type.
        std::optional<Data> ethernet;
    };

    static std::vector<Address> addresses();
    // Tests: answer this list from now on; none returns to the system's.
    static void setAddressesForTesting(std::optional<std::vector<Address>> addresses);
};

}
