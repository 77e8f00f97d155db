/*
 * Checks the list of interface addresses twice: as the system reports it, where little beyond the
 * loopback address can be expected, and as injected, where content and order are known.
 */
#include "platform/net/NetworkInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>

using vyra::NetworkInterfaces;

TEST(NetworkInterfaces, TheSystemsListHoldsTheLoopbackAddress)
{
    auto addresses = NetworkInterfaces::addresses();
    bool loopback = false;
    for (auto& address : addresses) {
        EXPECT_FALSE(address.name.empty());
        // Unequal means exactly one is set: an entry holds an IPv4 or an Ethernet address, not
        // both and not neither.
        EXPECT_NE(address.ipv4.has_value(), address.ethernet.has_value());
        if (address.ipv4 == "127.0.0.1")
            loopback = true;
    }
    EXPECT_TRUE(loopback);
}

TEST(NetworkInterfaces, AnInjectedListStandsInUntilTakenBack)
{
    std::vector<NetworkInterfaces::Address> injected {
        { "ppp0", std::string("10.1.2.3"), std::nullopt },
        { "en0", std::nullopt, vyra::Data { 0x02, 0, 0, 0, 0, 1 } },
    };
    NetworkInterfaces::setAddressesForTesting(injected);
    auto addresses = NetworkInterfaces::addresses();
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0].ipv4, std::optional<std::string>("10.1.2.3"));
    EXPECT_EQ(addresses[1].ethernet, (vyra::Data { 0x02, 0, 0, 0, 0, 1 }));
    // The injected list outlasts the test unless taken back; the loopback address shows the
    // system's list has returned.
    NetworkInterfaces::setAddressesForTesting(std::nullopt);
    auto system = NetworkInterfaces::addresses();
    EXPECT_TRUE(std::any_of(system.begin(), system.end(), [](auto& entry) { return entry.ipv4 == "127.0.0.1"; }));
}
