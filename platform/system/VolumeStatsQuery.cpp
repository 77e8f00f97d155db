/*
 * Answers questions about a volume with statvfs and by walking a directory tree. The attribute and
 * file system queries set up a Walk with visitors; the latter picks them by the record's type and
 * lets them fill the record's values as a histogram or as block totals. The visitors run in the
 * middle of listing a directory, so what an Entry points to is good only during that call. The
 * queries return 0 or an errno value, and a walk stopped through the caller's atomic flag gives
 * EINTR.
 */
#include "platform/system/VolumeStatsQuery.h"

#include "platform/foundation/ContainerPaths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace vyra {

namespace {

// Deeper trees than this are not walked further (each level holds a descriptor open).
constexpr int kMaxDepth = 256;

// Inode numbers are unique only within a device, so it takes both to identify a file.
struct InodeKey {
    dev_t device;
    ino_t inode;
    bool operator==(const InodeKey&) const = default;
};

struct InodeKeyHash {
    size_t operator()(const InodeKey& key) const
    {
        return std::hash<uint64_t>()(static_cast<uint64_t>(key.inode) * 1000003u ^ static_cast<uint64_t>(key.device));
    }
};

// One entry of the walk, as its directory lists it. `status` is filled only when the walk was asked to
// stat every entry; `type` always holds the entry's kind (S_IFREG, S_IFDIR, ...).
struct Entry {
    // The walk owns this descriptor. With the name it lets a visitor open the entry without a full
    // path; a visitor must not close it.
    int directoryFd;
    // Lies in the dirent, which the next readdir may overwrite.
    const char* name;
    size_t nameLength;
    mode_t type;
    // Also set for directories and for entries whose kind the listing did not tell, as the walk
    // needs their status itself; otherwise null unless statEveryEntry is on.
    const struct stat* status;
    // The entry's path, when the walk keeps paths.
    const std::string* path;
};

struct WalkOptions {
    bool statEveryEntry = false;
    bool keepPaths = false;
    // Null means that the walk cannot be interrupted.
    const std::atomic<bool>* interrupted = nullptr;
};

// Walks the tree below an open directory: each entry once (the top one not), directories before their
// contents; `directoryDone` hears each directory's entry count after its listing. Stays on `device`.
class Walk {
public:
    using EntryVisitor = std::function<int(const Entry&)>;
    using DirectoryVisitor = std::function<void(uint32_t entries)>;

    Walk(WalkOptions options, EntryVisitor visitEntry, DirectoryVisitor directoryDone)
        : m_options(options)
        , m_visitEntry(std::move(visitEntry))
        , m_directoryDone(std::move(directoryDone))
    {
    }

    // Returns 0, an errno value for a top that cannot be opened, or the result that stopped the
    // walk. A top that is itself a symbolic link fails rather than being followed.
    int run(const std::filesystem::path& top)
    {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            // Saved first, because close may change errno.
            int error = errno;
            ::close(fd);
            return error;
        }
        // walkDirectory compares with this device and extends this path, so both are set before it
        // starts.
        m_device = status.st_dev;
        m_path = top.string();
        return walkDirectory(fd, 0);
    }

private:
    bool interrupted() const { return m_options.interrupted && m_options.interrupted->load(std::memory_order_relaxed); }

    // Takes `fd` over.
    int walkDirectory(int fd, int depth)
    {
        // On success the stream owns fd and closedir closes it; on failure fd still has to be
        // closed here.
        DIR* directory = ::fdopendir(fd);
        if (!directory) {
            int error = errno;
            ::close(fd);
            return error;
        }
        int result = 0;
        uint32_t count = 0;
        // Collected during the listing and entered after it, so directoryDone gets its count
        // before the contents of a subdirectory are visited.
        std::vector<std::string> subdirectories;
        while (dirent* item = ::readdir(directory)) {
            const char* name = item->d_name;
            // Skips only "." and ".."; other names with a leading dot are counted.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            if (interrupted()) {
                result = EINTR;
                break;
            }
            // Counted before the stat below, so an entry that vanishes in between is part of the
            // directory's count though the visitor does not see it.
            ++count;
            struct stat status;
            mode_t type = typeOf(item->d_type);
            // Some file systems do not tell the kind, which typeOf turns into 0. Directories need
            // their status for the device test further down.
            bool needStatus = m_options.statEveryEntry || type == 0 || type == S_IFDIR;
            if (needStatus) {
                if (::fstatat(::dirfd(directory), name, &status, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = status.st_mode & S_IFMT;
            }
            size_t length = std::strlen(name);
            size_t pathLength = m_path.size();
            // Between entries m_path names the directory being listed; the entry's name is added
            // for the visitor and cut off again afterwards.
            if (m_options.keepPaths)
                m_path.append("/").append(name, length);
            Entry entry { ::dirfd(directory), name, length, type, needStatus ? &status : nullptr,
                m_options.keepPaths ? &m_path : nullptr };
            result = m_visitEntry(entry);
            if (m_options.keepPaths)
                m_path.resize(pathLength);
            if (result != 0)
                break;
            // status is filled here, since directories ask for it above. A mount point is visited
            // as an entry but not entered, as its device differs. With the top at depth 0, the
            // deepest directory listed is at depth 255.
            if (type == S_IFDIR && status.st_dev == m_device && depth + 1 < kMaxDepth)
                subdirectories.emplace_back(name, length);
        }
        // A listing that was cut short is not reported, as its count would be partial.
        if (result == 0 && m_directoryDone)
            m_directoryDone(count);
        int parentFd = ::dirfd(directory);
        for (size_t i = 0; result == 0 && i < subdirectories.size(); ++i) {
            // O_NOFOLLOW also covers a directory replaced by a link since it was listed. Unlike
            // the top, a subdirectory that cannot be opened is left out without an error.
            int child = ::openat(parentFd, subdirectories[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            size_t pathLength = m_path.size();
            if (m_options.keepPaths)
                m_path.append("/").append(subdirectories[i]);
            result = walkDirectory(child, depth + 1);
            if (m_options.keepPaths)
                m_path.resize(pathLength);
        }
        ::closedir(directory);
        return result;
    }

    static mode_t typeOf(unsigned char direntType)
    {
        switch (direntType) {
        case DT_REG:
            return S_IFREG;
        case DT_DIR:
            return S_IFDIR;
        case DT_LNK:
            return S_IFLNK;
        case DT_FIFO:
            return S_IFIFO;
        case DT_SOCK:
            return S_IFSOCK;
        case DT_CHR:
            return S_IFCHR;
        case DT_BLK:
            return S_IFBLK;
        default:
            return 0;
        }
    }

    WalkOptions m_options;
    EntryVisitor m_visitEntry;
    DirectoryVisitor m_directoryDone;
    dev_t m_device = 0;
    std::string m_path;
};

// Uses the number of significant bits as the bucket: 1 goes to 1, 2 and 3 to 2, 4096 to 13, with
// larger results held at last. Zero is handled first, because __builtin_clzll is undefined for it.
uint32_t log2Bucket(uint64_t value, uint32_t last)
{
    if (value == 0)
        return 0;
    uint32_t bucket = 64 - static_cast<uint32_t>(__builtin_clzll(value));
    return bucket < last ? bucket : last;
}

// One bucket for each value below last; larger values share the last one.
uint32_t cappedBucket(uint64_t value, uint32_t last)
{
    return value < last ? static_cast<uint32_t>(value) : last;
}

void addTo(uint32_t& slot, uint64_t amount)
{
    // Added in 64 bits, then the low 32 are kept, so a slot wraps past 4294967295.
    slot = static_cast<uint32_t>(slot + amount);
}

// Visits the extents of a regular file; errors leave the file out (it may have gone, or be unreadable).
template <typename Visitor> void forEachExtent(const Entry& entry, bool countOnly, Visitor&& visit)
{
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since it was listed.
    int fd = ::openat(entry.directoryFd, entry.name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    constexpr uint32_t kBatch = 128;
    // The header and room for 128 extents in one block, because fm_extents is an array without a
    // size at the end of fiemap. The alignment makes the cast below valid.
    alignas(fiemap) unsigned char buffer[sizeof(fiemap) + kBatch * sizeof(fiemap_extent)];
    auto* map = reinterpret_cast<fiemap*>(buffer);
    uint64_t start = 0;
    for (;;) {
        // The kernel writes its answer into the same header, so it is set up afresh for each
        // batch.
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        // With room for 0 extents the kernel only counts them and gives the total in
        // fm_mapped_extents.
        map->fm_extent_count = countOnly ? 0 : kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            break;
        if (countOnly) {
            // One call with the file's whole count and no extent, also for a file with 0 extents;
            // the other mode makes one call for each extent.
            visit(map->fm_mapped_extents, nullptr);
            break;
        }
        if (map->fm_mapped_extents == 0)
            break;
        bool last = false;
        for (uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            visit(1, &map->fm_extents[i]);
            last = last || (map->fm_extents[i].fe_flags & FIEMAP_EXTENT_LAST);
        }
        const fiemap_extent& tail = map->fm_extents[map->fm_mapped_extents - 1];
        if (last || map->fm_mapped_extents < kBatch)
            break;
        // Continues just behind the last extent: one at 1048576 with a length of 65536 makes the
        // next batch start at 1114112.
        start = tail.fe_logical + tail.fe_length;
    }
    ::close(fd);
}

// Adds up the sizes of the attribute values; the names do not count. The calls look at a symbolic
// link itself, not at its target, and an entry whose attributes cannot be listed gives 0.
uint64_t extendedAttributeBytes(const std::string& path)
{
    ssize_t listSize = ::llistxattr(path.c_str(), nullptr, 0);
    if (listSize <= 0)
        return 0;
    std::vector<char> names(static_cast<size_t>(listSize));
    listSize = ::llistxattr(path.c_str(), names.data(), names.size());
    if (listSize <= 0)
        return 0;
    uint64_t total = 0;
    // The list is a run of NUL-terminated names, so each step moves past a name and its
    // terminator.
    for (ssize_t at = 0; at < listSize;) {
        const char* name = names.data() + at;
        ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
        if (size > 0)
            total += static_cast<uint64_t>(size);
        at += static_cast<ssize_t>(std::strlen(name)) + 1;
    }
    return total;
}

}

int VolumeStatsQuery::volumeStatistics(const std::filesystem::path& devicePath, Statistics& statistics)
{
    struct statvfs volume;
    auto path = ContainerPaths::resolve(devicePath.string());
    if (::statvfs(path.c_str(), &volume) != 0)
        return errno;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0.
    statistics.blockSize = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    statistics.totalBlocks = volume.f_blocks;
    // Includes the blocks reserved for privileged users, which f_bavail would leave out.
    statistics.freeBlocks = volume.f_bfree;
    return 0;
}

int VolumeStatsQuery::volumeAttributes(const std::filesystem::path& devicePath, uint32_t attributes,
    AttributeReply& reply, const std::atomic<bool>* interrupted)
{
    constexpr uint32_t known = kAttributeVolumeInformation | kAttributeFileCount | kAttributeDirectoryCount;
    // Unknown bits are refused, and the volume information bit is required even when only counts
    // are wanted.
    if ((attributes & ~known) != 0 || !(attributes & kAttributeVolumeInformation))
        return EINVAL;
    uint64_t files = 0;
    // Starts at 1 for the top directory, which the walk does not report.
    uint64_t directories = 1;
    WalkOptions options;
    options.interrupted = interrupted;
    Walk walk(
        options,
        [&](const Entry& entry) {
            if (entry.type == S_IFDIR)
                ++directories;
            else
                ++files;
            return 0;
        },
        nullptr);
    int result = walk.run(ContainerPaths::resolve(devicePath.string()));
    // The reply is untouched when the walk fails.
    if (result != 0)
        return result;
    reply.length = sizeof(AttributeReply);
    reply.fileCount = (attributes & kAttributeFileCount) ? static_cast<uint32_t>(files) : 0;
    reply.directoryCount = (attributes & kAttributeDirectoryCount) ? static_cast<uint32_t>(directories) : 0;
    return 0;
}

int VolumeStatsQuery::fileSystemInfo(
    const std::filesystem::path& devicePath, FileSystemInfoRecord& record, const std::atomic<bool>* interrupted)
{
    if (record.version != 1 || record.type < kTypeMetadata || record.type > kTypeSymbolicLinkSizes)
        return EINVAL;
    // The visitors only add to the slots, so they must start from zero.
    std::memset(record.values, 0, sizeof record.values);
    auto top = ContainerPaths::resolve(devicePath.string());
    uint32_t* values = record.values;
    constexpr uint32_t last = kHistogramBuckets - 1;
    WalkOptions options;
    options.interrupted = interrupted;
    Walk::EntryVisitor visit;
    Walk::DirectoryVisitor directoryDone;
    // The visitors capture this and the locals around it by reference, so these are declared
    // outside the switch and live until the walk has finished.
    std::unordered_set<InodeKey, InodeKeyHash> seen;
    // Holds bytes until the end: slot 0 for regular files, 1 for directories, 2 for symbolic
    // links, 3 for other kinds.
    uint64_t blocks[5] = {};
    uint64_t blockSize = 0;

    switch (record.type) {
    case kTypeMetadata: {
        Statistics statistics;
        if (int error = volumeStatistics(devicePath, statistics))
            return error;
        blockSize = statistics.blockSize;
        options.statEveryEntry = true;
        visit = [&](const Entry& entry) {
            const struct stat& status = *entry.status;
            // A file with several names is counted under the first one met. Directories are
            // exempt, since their link count can exceed 1 without a second name, and files with
            // one link stay out of the set to keep it small.
            if (entry.type != S_IFDIR && status.st_nlink > 1 && !seen.insert({ status.st_dev, status.st_ino }).second)
                return 0;
            int kind = entry.type == S_IFREG ? 0 : entry.type == S_IFDIR ? 1 : entry.type == S_IFLNK ? 2 : 3;
            // st_blocks is in units of 512 bytes, whatever the block size of the volume.
            blocks[kind] += static_cast<uint64_t>(status.st_blocks) * 512;
            return 0;
        };
        break;
    }
    case kTypeExtentCounts:
    case kTypeExtentSizes: {
        bool countOnly = record.type == kTypeExtentCounts;
        // countOnly is copied because it ends with this case block, before the walk runs the
        // visitor.
        visit = [&, countOnly](const Entry& entry) {
            if (entry.type != S_IFREG)
                return 0;
            forEachExtent(entry, countOnly, [&](uint32_t count, const fiemap_extent* extent) {
                // A file with 3 extents goes to bucket 3. A size goes to its highest set bit, so
                // 4096 bytes go to bucket 12, one lower than log2Bucket would give.
                if (countOnly)
                    addTo(values[cappedBucket(count, last)], 1);
                else if (extent->fe_length > 0)
                    addTo(values[std::min<uint32_t>(63 - __builtin_clzll(extent->fe_length), last)], 1);
            });
            return 0;
        };
        break;
    }
    case kTypeFileSizes:
        options.statEveryEntry = true;
        visit = [&](const Entry& entry) {
            if (entry.type == S_IFREG)
                addTo(values[log2Bucket(static_cast<uint64_t>(entry.status->st_size), last)], 1);
            return 0;
        };
        break;
    case kTypeValences:
        // The walk calls its entry visitor without testing it, so an empty one would throw; the
        // counting happens in directoryDone.
        visit = [](const Entry&) { return 0; };
        directoryDone = [&](uint32_t entries) { addTo(values[cappedBucket(entries, last)], 1); };
        break;
    case kTypeNameSizes:
        visit = [&](const Entry& entry) {
            // Five lengths share a bucket: 0 to 4 go to 0, a name of 12 bytes goes to 2.
            addTo(values[cappedBucket(entry.nameLength / 5, kNameSizeBuckets - 1)], 1);
            return 0;
        };
        break;
    case kTypeExtendedAttributeSizes:
        // extendedAttributeBytes works on a path, so entry.path must be set for this visitor.
        options.keepPaths = true;
        visit = [&](const Entry& entry) {
            addTo(values[log2Bucket(extendedAttributeBytes(*entry.path), last)], 1);
            return 0;
        };
        break;
    case kTypeSymbolicLinkSizes:
        // The size of a symbolic link is the length of its target path.
        options.statEveryEntry = true;
        visit = [&](const Entry& entry) {
            if (entry.type == S_IFLNK)
                addTo(values[log2Bucket(static_cast<uint64_t>(entry.status->st_size), last)], 1);
            return 0;
        };
        break;
    default:
        return ENOTSUP;
    }

    Walk walk(options, std::move(visit), std::move(directoryDone));
    if (int result = walk.run(top)) {
        // A failed or interrupted walk leaves no partial counts in the record.
        std::memset(record.values, 0, sizeof record.values);
        return result;
    }
    if (record.type == kTypeMetadata) {
        // The top directory counts as du counts it.
        struct stat status;
        if (::lstat(top.c_str(), &status) == 0)
            blocks[1] += static_cast<uint64_t>(status.st_blocks) * 512;
        // Rounds up to whole volume blocks: 4608 bytes with blocks of 4096 give 2.
        for (int i = 0; i < 4; ++i)
            values[i] = static_cast<uint32_t>((blocks[i] + blockSize - 1) / blockSize);
    }
    return 0;
}

}
