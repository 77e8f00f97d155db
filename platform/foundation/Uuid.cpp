/*
 * Formats 16 bytes as UUID text and makes random ones: randomText fills a buffer from the kernel,
 * sets the marker bits and passes it to text.
 */
#include "platform/foundation/Uuid.h"

#include <cstdio>
#include <sys/random.h>

namespace vyra::Uuid {

std::string text(const uint8_t bytes[16])
{
    // 32 digits, 4 hyphens and the terminator.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
        bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11],
        bytes[12], bytes[13], bytes[14], bytes[15]);
    return out;
}

std::string randomText()
{
    uint8_t bytes[16] = {};
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked, or -1 when a signal interrupts it; the loop
    // asks again for the rest.
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n > 0)
            filled += static_cast<size_t>(n);
    }
    // The high half of byte 6 holds the version, 4, and the top two bits of byte 8 the variant,
    // binary 10: 0xff becomes 0x4f and 0xbf.
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);
    return text(bytes);
}

}
