/*
 * Walks a mapped cache file and calls back once for each segment of each image, copying no names
 * or paths. The magic picks a 32-bit or 64-bit layout; the mapping table is then checked and used
 * to turn each image's header address into a place in the file, where the load commands are read.
 * Offsets and sizes come from the file, so each step relies on the bounds set by the one before
 * it. The views and pointers handed to the callback point into the mapping and last only as long
 * as it does.
 */
#include "brindlowd/reports/SharedCacheIterator.h"

#include <cstring>

namespace brindlowd {

namespace {

constexpr uint32_t kCommandUuid = 27;
constexpr uint32_t kCommandSegment32 = 1;
constexpr uint32_t kCommandSegment64 = 25;
constexpr size_t kMappingSize = 32;
constexpr size_t kImageEntrySize = 32;
constexpr uint64_t kFourGigabytes = uint64_t { 1 } << 32;

uint32_t read32(const uint8_t* at)
{
    // Copying the bytes avoids an unaligned access, since offsets taken from the file need not be
    // multiples of four.
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

uint64_t read64(const uint8_t* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// What differs between the two image layouts, so that a single walkImage serves both; `wide` tells
// whether the segment fields are 8 bytes or 4.
struct Walker {
    size_t headerSize;
    uint32_t segmentCommand;
    // The segment command's smallest size and where its fields are.
    size_t segmentCommandSize;
    size_t addressAt;
    size_t memorySizeAt;
    size_t fileOffsetAt;
    bool wide;
};

// The segment name ends at 24, where the address starts, so 4-byte fields fall at 24, 28 and 32
// and 8-byte ones at 24, 32 and 40.
constexpr Walker kWalker32 { 28, kCommandSegment32, 56, 24, 28, 32, false };
constexpr Walker kWalker64 { 32, kCommandSegment64, 72, 24, 32, 40, true };

// The prefix, blanks, then `architecture` ending at the 15th character.
bool magicNames(std::string_view magic, std::string_view architecture, size_t compared = 15)
{
    std::string_view prefix(kSharedCacheMagicPrefix);
    if (magic.size() != 15 || prefix.size() + architecture.size() >= 15 || magic.substr(0, prefix.size()) != prefix)
        return false;
    // For "arm64" this is 10, so characters 7 to 9 must be blank and 10 to 14 hold the name. For
    // "armv7?" with 14 compared it is 9: characters 9 to 13 must be "armv7", and the caller judges
    // character 14.
    size_t blanksEnd = 15 - architecture.size();
    for (size_t i = prefix.size(); i < blanksEnd; ++i) {
        if (magic[i] != ' ')
            return false;
    }
    return magic.substr(blanksEnd, compared - blanksEnd) == architecture.substr(0, compared - blanksEnd);
}

const Walker* walkerForMagic(const uint8_t* bytes)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    if (text[15] != 0)
        return nullptr;
    std::string_view magic(text, ::strnlen(text, 15));
    for (const char* architecture : { "i386", "armv5", "armv6", "armv7" }) {
        if (magicNames(magic, architecture))
            return &kWalker32;
    }
    // armv7 and one more letter: the first 14 characters decide.
    if (magicNames(magic, "armv7?", 14) && magic[14] >= 'a' && magic[14] <= 'z')
        return &kWalker32;
    for (const char* architecture : { "x86_64", "x86_64h", "arm64" }) {
        if (magicNames(magic, architecture))
            return &kWalker64;
    }
    return nullptr;
}

int32_t walkImage(const Walker& walker, const uint8_t* header, const uint8_t* end, SharedCacheImageInfo& image,
    const uint8_t* start, size_t size, const SharedCacheCallback& callback)
{
    // This check comes before the two reads below and also guarantees that `commands` does not
    // pass `end`, so the subtraction that follows cannot go negative.
    if (static_cast<size_t>(end - header) < walker.headerSize)
        return -1;
    uint32_t count = read32(header + 16);
    uint32_t commandsSize = read32(header + 20);
    const uint8_t* commands = header + walker.headerSize;
    if (commandsSize > static_cast<size_t>(end - commands))
        return -1;
    if (count == 0)
        return 0;
    const uint8_t* commandsEnd = commands + commandsSize;
    // The UUID first: every segment's callback carries it.
    const uint8_t* at = commands;
    for (uint32_t i = 0; i < count; ++i) {
        if (commandsEnd - at < 8)
            return -1;
        uint32_t kind = read32(at);
        uint32_t commandSize = read32(at + 4);
        // A size under 8 would not cover the command's own kind and size, and zero would never
        // advance. The upper bound keeps `at` within the commands.
        if (commandSize < 8 || commandSize > static_cast<size_t>(commandsEnd - at))
            return -1;
        if (kind == kCommandUuid && !image.uuid) {
            // The 8 bytes of kind and size plus the 16 of the UUID. Only the first UUID command is
            // used.
            if (commandSize < 24)
                return -1;
            image.uuid = at + 8;
        }
        at += commandSize;
    }
    at = commands;
    // This pass repeats no bounds checks on kind and size: the first pass has already stepped
    // through the same commands. Only the segment's own minimum size is still to be tested.
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = read32(at);
        uint32_t commandSize = read32(at + 4);
        if (kind == walker.segmentCommand) {
            if (commandSize < walker.segmentCommandSize)
                return -1;
            SharedCacheSegmentInfo segment;
            const char* name = reinterpret_cast<const char*>(at + 8);
            segment.name = std::string_view(name, ::strnlen(name, 16));
            if (walker.wide) {
                segment.address = read64(at + walker.addressAt);
                segment.size = read64(at + walker.memorySizeAt);
                segment.fileOffset = read64(at + walker.fileOffsetAt);
            } else {
                segment.address = read32(at + walker.addressAt);
                segment.size = read32(at + walker.memorySizeAt);
                segment.fileOffset = read32(at + walker.fileOffsetAt);
            }
            // An offset of zero is replaced by the image header's own position in the cache file.
            if (segment.fileOffset == 0)
                segment.fileOffset = static_cast<uint64_t>(header - start);
            // The segment is cut at the end of the cache. With a cache of 0x9000 bytes, an offset
            // of 0x8000 and a size of 0x3000, 0x1000 remains. Testing the offset first keeps the
            // subtraction from wrapping.
            if (segment.name == "__LINKEDIT" && segment.fileOffset <= size && segment.size > size - segment.fileOffset)
                segment.size = size - segment.fileOffset;
            callback(image, segment);
        }
        at += commandSize;
    }
    return 0;
}

}

int32_t iterateSharedCache(const void* mapped, size_t size, const SharedCacheCallback& callback)
{
    const auto* start = static_cast<const uint8_t*>(mapped);
    // The minimum also covers the magic and the four table fields read below, which therefore need
    // no checks of their own.
    if (size != 0 && size < kSharedCacheMinimumSize)
        return -1;
    const Walker* walker = walkerForMagic(start);
    if (!walker)
        return -1;
    uint32_t mappingOffset = read32(start + 16);
    uint32_t mappingCount = read32(start + 20);
    uint32_t imageOffset = read32(start + 24);
    uint32_t imageCount = read32(start + 28);
    // The sum is made in 64 bits, as a 32-bit one could wrap and pass a table lying beyond the
    // file.
    if (size != 0 && uint64_t { mappingOffset } + uint64_t { mappingCount } * kMappingSize > size)
        return -1;

    uint64_t largestEnd = 0;
    for (uint32_t i = 0; i < mappingCount; ++i) {
        const uint8_t* mapping = start + mappingOffset + i * kMappingSize;
        uint64_t mappingSize = read64(mapping + 8);
        uint64_t fileOffset = read64(mapping + 16);
        if (size != 0) {
            if (fileOffset >= kFourGigabytes || fileOffset > size)
                return -1;
            // The offset is already known to be below 4 GB, so the subtraction cannot wrap, and
            // the end of the mapping stays below 4 GB too.
            if (mappingSize >= kFourGigabytes - fileOffset || fileOffset + mappingSize > size)
                return -1;
        }
        if (fileOffset + mappingSize > largestEnd)
            largestEnd = fileOffset + mappingSize;
    }
    // From here on `size` is the real extent in both modes, so the image checks below apply
    // equally to a caller that passed 0.
    if (size == 0)
        size = static_cast<size_t>(largestEnd);
    else if (largestEnd > size)
        return -1;
    const uint8_t* end = start + size;

    if (uint64_t { imageOffset } + uint64_t { imageCount } * kImageEntrySize > size)
        return -1;
    const uint8_t* firstHeader = nullptr;
    for (uint32_t i = 0; i < imageCount; ++i) {
        const uint8_t* entry = start + imageOffset + i * kImageEntrySize;
        uint64_t headerAddress = read64(entry);
        uint32_t pathOffset = read32(entry + 24);
        if (pathOffset >= size)
            return -1;
        const uint8_t* header = nullptr;
        for (uint32_t m = 0; m < mappingCount; ++m) {
            const uint8_t* mapping = start + mappingOffset + m * kMappingSize;
            uint64_t address = read64(mapping);
            uint64_t mappingSize = read64(mapping + 8);
            uint64_t fileOffset = read64(mapping + 16);
            // Subtracting avoids address + size, which could overflow. With a mapping at 0x1000 of
            // size 0x200 and file offset 0x400, header address 0x1100 is 0x100 in and lands at
            // 0x500. The first mapping that holds the address decides, even if the location is
            // then out of range.
            if (address <= headerAddress && headerAddress - address < mappingSize) {
                uint64_t location = fileOffset + (headerAddress - address);
                if (location < size)
                    header = start + location;
                break;
            }
        }
        if (!header)
            return -1;
        // Set from the table's first entry and kept for the whole walk, as the alias test of every
        // image compares against it.
        if (!firstHeader)
            firstHeader = header;

        SharedCacheImageInfo image;
        const char* path = reinterpret_cast<const char*>(start + pathOffset);
        size_t pathLength = ::strnlen(path, size - pathOffset);
        // No NUL was found before the end of the cache, so the path is unterminated and the walk
        // fails.
        if (pathLength == size - pathOffset)
            return -1;
        image.path = std::string_view(path, pathLength);
        image.isAlias = start + pathOffset < firstHeader;
        image.header = header;
        image.modificationTime = read64(entry + 8);
        image.inode = read64(entry + 16);
        // A failure in one image ends the whole walk; an image without commands returns 0 and the
        // next one follows.
        if (int32_t result = walkImage(*walker, header, end, image, start, size, callback))
            return result;
    }
    return 0;
}

}
