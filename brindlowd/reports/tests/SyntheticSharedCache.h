/*
 * Builds small shared-cache files in memory for the iterator's tests, with nothing read from disk.
 * The constructor fixes the architecture and the zeroed buffer; build() then writes the magic, one
 * mapping and a table entry for each image, and has writeHeader() add the load commands of every
 * image that isn't an alias. All writes go to the same member buffer, which is cleared only at
 * construction, so each layout needs a new object. The result is a copy that a test may spoil
 * freely.
 */
#pragma once

#include "brindlowd/reports/SharedCacheIterator.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace brindlowd::testing {

// Writes shared-cache files of the iterator's layout: one mapping of the whole file at kBase, images at chosen
// file offsets, each with a UUID and segments.
class SyntheticSharedCache {
public:
    static constexpr uint64_t kBase = 0x180000000;
    static constexpr size_t kHeaderEnd = 0x100;

    struct Segment {
        std::string name;
        uint64_t address;
        uint64_t size;
        uint64_t fileOffset;
    };
    struct Image {
        std::string path;
        // Where the image's header lies in the file.
        size_t headerOffset;
        std::vector<Segment> segments;
        bool uuid = true;
        // The entry's path text lies at this offset when not 0 (before the first header: an alias), else in the
        // text area at the end of the file.
        size_t pathOffset = 0;
    };

    // The size has to leave room for the last 0x800 bytes, where path texts go, and for every
    // header offset passed to build().
    explicit SyntheticSharedCache(std::string architecture = "x86_64", size_t size = 0x8000)
        : m_architecture(std::move(architecture))
        , m_bytes(size, 0)
    {
    }

    bool wide() const { return m_architecture.find("64") != std::string::npos; }

    std::vector<uint8_t> build(const std::vector<Image>& images)
    {
        std::string magic = kSharedCacheMagicPrefix;
        // The architecture name is right-aligned with spaces so that the magic is 15 characters
        // long; the sixteenth byte stays 0. Prefix and name together must not exceed 15, or the
        // unsigned subtraction wraps.
        magic.append(15 - magic.size() - m_architecture.size(), ' ');
        magic += m_architecture;
        std::memcpy(m_bytes.data(), magic.data(), 15);
        put32(16, 0x40);
        put32(20, 1);
        put32(24, 0x60);
        put32(28, static_cast<uint32_t>(images.size()));
        // The mapping starts at file offset 0, so an address is kBase plus the file offset
        // throughout.
        put64(0x40, kBase);
        put64(0x48, m_bytes.size());
        put64(0x50, 0);
        size_t text = m_bytes.size() - 0x800;
        for (size_t i = 0; i < images.size(); ++i) {
            const Image& image = images[i];
            size_t entry = 0x60 + i * 32;
            put64(entry, kBase + image.headerOffset);
            put64(entry + 8, 1000 + i);
            put64(entry + 16, 2000 + i);
            size_t pathAt = image.pathOffset ? image.pathOffset : text;
            put32(entry + 24, static_cast<uint32_t>(pathAt));
            std::memcpy(m_bytes.data() + pathAt, image.path.c_str(), image.path.size() + 1);
            // An alias names a header another entry wrote.
            if (!image.pathOffset) {
                // Paths are packed one after another. With the default size the 19 letters of
                // "/usr/lib/libvyra.so" and their NUL fill 0x7800 to 0x7813, so the next path
                // starts at 0x7814.
                text += image.path.size() + 1;
                writeHeader(image);
            }
        }
        return m_bytes;
    }

    // Values are stored in the host's byte order. The offset isn't checked, so offset plus width
    // must lie within the buffer.
    void put32(size_t at, uint32_t value) { std::memcpy(m_bytes.data() + at, &value, sizeof value); }
    void put64(size_t at, uint64_t value) { std::memcpy(m_bytes.data() + at, &value, sizeof value); }

private:
    void writeHeader(const Image& image)
    {
        size_t at = image.headerOffset + (wide() ? 32 : 28);
        size_t start = at;
        uint32_t count = 0;
        if (image.uuid) {
            put32(at, 27);
            put32(at + 4, 24);
            for (int b = 0; b < 16; ++b)
                m_bytes[at + 8 + b] = static_cast<uint8_t>(0xa0 + b);
            at += 24;
            ++count;
        }
        for (const auto& segment : image.segments) {
            size_t size = wide() ? 72 : 56;
            put32(at, wide() ? 25 : 1);
            put32(at + 4, static_cast<uint32_t>(size));
            // The name field has 16 bytes. A shorter name is followed by the buffer's zeros, while
            // one of 16 or more fills the field without a NUL.
            std::memcpy(m_bytes.data() + at + 8, segment.name.data(), std::min<size_t>(segment.name.size(), 16));
            if (wide()) {
                put64(at + 24, segment.address);
                put64(at + 32, segment.size);
                put64(at + 40, segment.fileOffset);
            } else {
                // The narrow layout keeps the low 32 bits only, so 0x180001000 becomes 0x80001000.
                put32(at + 24, static_cast<uint32_t>(segment.address));
                put32(at + 28, static_cast<uint32_t>(segment.size));
                put32(at + 32, static_cast<uint32_t>(segment.fileOffset));
            }
            at += size;
            ++count;
        }
        // Count and total size are known only after the commands are written. A UUID and two wide
        // segments give 3 commands and 24 + 2 * 72 = 168 bytes.
        put32(image.headerOffset + 16, count);
        put32(image.headerOffset + 20, static_cast<uint32_t>(at - start));
    }

    std::string m_architecture;
    std::vector<uint8_t> m_bytes;
};

}
