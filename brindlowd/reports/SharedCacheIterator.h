#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// The images of a shared library cache file, walked in place: the stack-snapshot report lists every segment of
// every image as a global binary image.
//
// Layout (little-endian, offsets from the start of the file): a 16-byte magic text, the mapping table's
// offset and count and the image table's offset and count (uint32 each, at 16, 20, 24, 28). A mapping is 32
// bytes (address, size, file offset as uint64, two protections); an image entry is 32 bytes (header address,
// modification time, inode as uint64, path offset as uint32, padding). An image header holds its command count
// (uint32 at 16) and the commands' size (at 20); commands start at 28 (32-bit images) or 32 (64-bit). Each
// command starts with its kind and size: 27 is the UUID (16 bytes at +8), 1 a 32-bit segment and 25 a 64-bit one
// (name of 16 characters at +8, then address, memory size and file offset).
//
// The magic is kSharedCacheMagicPrefix, blanks, and the architecture name ending at the 15th character, then NUL:
// "vyld_v1  x86_64", "vyld_v1   arm64", "vyld_v1    i386" and so on.
namespace brindlowd {

constexpr const char* kSharedCacheMagicPrefix = "vyld_v1";
// A file given with its size must be at least this large.
constexpr size_t kSharedCacheMinimumSize = 0x7000;

struct SharedCacheImageInfo {
    unsigned version = 2;
    // The path lies before the first image's header: a second name of an image listed elsewhere.
    bool isAlias = false;
    const uint8_t* header = nullptr;
    // Inside the mapping, without its terminating NUL.
    std::string_view path;
    // 16 bytes inside the mapping, or null when the image has no UUID command.
    const uint8_t* uuid = nullptr;
    uint64_t inode = 0;
    uint64_t modificationTime = 0;
};

struct SharedCacheSegmentInfo {
    unsigned version = 1;
    // Inside the mapping: up to the name's NUL or the end of its 16-character field.
    std::string_view name;
    uint64_t fileOffset = 0;
    uint64_t size = 0;
    uint64_t address = 0;
};

using SharedCacheCallback = std::function<void(const SharedCacheImageInfo&, const SharedCacheSegmentInfo&)>;

// 0 when every image was walked, -1 at the first inconsistency (callbacks already made stand). `size` is the
// mapping's length; 0 means the whole cache is mapped at its natural extent (the end of its largest mapping),
// trusted as such. Nothing is read outside [start, start + size).
int32_t iterateSharedCache(const void* start, size_t size, const SharedCacheCallback& callback);

}
