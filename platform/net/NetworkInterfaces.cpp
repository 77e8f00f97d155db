/*
 * Lists IPv4 and Ethernet addresses from getifaddrs, or answers an injected list when tests have
 * set one. The lock covers the injected list alone and is released before the system is asked.
 */
#include "platform/net/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <mutex>
#include <netinet/in.h>

namespace vyra {

namespace {

std::mutex s_lock;
std::optional<std::vector<NetworkInterfaces::Address>> s_injected;

}

std::vector<NetworkInterfaces::Address> NetworkInterfaces::addresses()
{
    {
        std::lock_guard lock(s_lock);
        // Tests for presence, not content: an injected empty list means no addresses and does not
        // fall back to the system.
        if (s_injected)
            return *s_injected;
    }
    std::vector<Address> found;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return found;
    for (auto* entry = list; entry; entry = entry->ifa_next) {
        // getifaddrs may report an interface without an address.
        if (!entry->ifa_addr || !entry->ifa_name)
            continue;
        Address address { entry->ifa_name, std::nullopt, std::nullopt };
        if (entry->ifa_addr->sa_family == AF_INET) {
            char text[INET_ADDRSTRLEN] = {};
            auto* inet = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
            if (!inet_ntop(AF_INET, &inet->sin_addr, text, sizeof text))
                continue;
            address.ipv4 = text;
        } else if (entry->ifa_addr->sa_family == AF_PACKET) {
            auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // Loopback has another hardware type, so it is left out here.
            if (link->sll_hatype != ARPHRD_ETHER || link->sll_halen == 0)
                continue;
            // Copies the bytes out, since freeifaddrs releases the memory behind link.
            address.ethernet = Data(link->sll_addr, link->sll_addr + link->sll_halen);
        } else {
            continue;
        }
        found.push_back(std::move(address));
    }
    freeifaddrs(list);
    return found;
}

void NetworkInterfaces::setAddressesForTesting(std::optional<std::vector<Address>> addresses)
{
    std::lock_guard lock(s_lock);
    s_injected = std::move(addresses);
}

}
