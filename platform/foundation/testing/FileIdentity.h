#pragma once

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

namespace vyra::testing {

// Which file a path names, and when it was last written. An atomic write renames a new file over the old one,
// so a path whose identity is unchanged was not written (and nothing was synced for it).
struct FileIdentity {
    ino_t inode = 0;
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// All zero for a path that names nothing.
inline FileIdentity identityOf(const std::filesystem::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return {};
    return { status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec };
}

}
