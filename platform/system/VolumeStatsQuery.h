#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

namespace vyra {

// What a volume says about itself: free and total space (statvfs), and the figures a file-system driver
// would keep in its catalog, measured here by walking the tree under a device path: the walk stays on the
// path's file system, follows no link and counts each inode's blocks once (hard links), as `du` does; names
// are counted as `find` lists them.
//
//   VolumeStatsQuery::Statistics statistics;
//   if (VolumeStatsQuery::volumeStatistics("/private/var", statistics) == 0) ...
//
// Every call answers 0 or an error number (errno values). A request made with an interruption flag checks it
// at each entry of its walk and fails with EINTR once it is set: a signal does not end a walk by itself, so a
// signal handler sets the flag.
class VolumeStatsQuery {
public:
    // Volume attribute bits: the volume information, file count and directory count.
    static constexpr uint32_t kAttributeVolumeInformation = 0x80000000;
    static constexpr uint32_t kAttributeFileCount = 0x00000200;
    static constexpr uint32_t kAttributeDirectoryCount = 0x00000400;

    struct Statistics {
        uint64_t blockSize = 0;
        uint64_t totalBlocks = 0;
        // Every free block, also those kept back for the superuser.
        uint64_t freeBlocks = 0;
    };
    // The volume that holds the path (on the device's root).
    static int volumeStatistics(const std::filesystem::path& devicePath, Statistics& statistics);

    // The attribute reply: its length (12), the entries that are not directories and the directories,
    // the top one included.
    struct AttributeReply {
        uint32_t length = 0;
        uint32_t fileCount = 0;
        uint32_t directoryCount = 0;
    };
    static_assert(sizeof(AttributeReply) == 12);
    // Asks for `attributes`; only the three bits above are answered (any other gives EINVAL).
    static int volumeAttributes(const std::filesystem::path& devicePath, uint32_t attributes, AttributeReply& reply,
        const std::atomic<bool>* interrupted = nullptr);

    // The file-system information record of the request 0xc0d4682d: the caller sets the type and version;
    // the query fills the values. The record is exchanged whole, 212 bytes.
    static constexpr unsigned long kFileSystemInfoRequest = 0xc0d4682d;
    static constexpr uint32_t kValueCount = 51;
    struct FileSystemInfoRecord {
        uint32_t type = 0;
        uint16_t version = 1;
        uint16_t flags = 0;
        uint32_t values[kValueCount] = {};
    };
    static_assert(sizeof(FileSystemInfoRecord) == 212);

    // The types and what their values mean on this system. A histogram's last bucket takes every larger
    // value; "log2 bucket" means bucket 0 for 0 and bucket k for values from 2^(k-1) to 2^k - 1.
    enum Type : uint32_t {
        // Five block counts (units of the volume's block size) of what the tree holds: regular files,
        // directories, symbolic links, other entries, and 0 (no journal lies inside a tree). Their sum is
        // what `du -s` counts.
        kTypeMetadata = 1,
        // No counterpart here (metadata files' extents and their free space): ENOTSUP.
        kTypeMetadataExtents = 2,
        kTypeMetadataFreeSpace = 3,
        // Regular files by their number of extents (FIEMAP): bucket i for i extents, 41 for 41 or more.
        kTypeExtentCounts = 4,
        // Extents of regular files by length in bytes: bucket floor(log2(length)), up to 41.
        kTypeExtentSizes = 5,
        // Regular files by size in bytes, log2 buckets 0-41; the buckets sum to the regular files.
        kTypeFileSizes = 6,
        // Directories by their number of entries: bucket i for i entries, 41 for 41 or more.
        kTypeValences = 7,
        // Names by length in bytes: bucket length / 5, buckets 0-50.
        kTypeNameSizes = 8,
        // Entries by the total size of their extended attributes' values, log2 buckets 0-41.
        kTypeExtendedAttributeSizes = 9,
        // No counterpart here (free extents of the volume, protection classes): ENOTSUP.
        kTypeFreeExtentSizes = 10,
        kTypeProtectionClasses = 11,
        // Symbolic links by the length of their target, log2 buckets 0-41.
        kTypeSymbolicLinkSizes = 12,
    };
    static constexpr uint32_t kHistogramBuckets = 42;
    static constexpr uint32_t kNameSizeBuckets = 51;

    // Fills the record's values for its type (they are zeroed first). A type out of 1-12 or a version
    // other than 1 gives EINVAL.
    static int fileSystemInfo(const std::filesystem::path& devicePath, FileSystemInfoRecord& record,
        const std::atomic<bool>* interrupted = nullptr);
};

}
