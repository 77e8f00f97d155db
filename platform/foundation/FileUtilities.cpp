/*
 * Reads and writes whole files and keeps the backup mark, turning failed system calls into Errors
 * that carry the path and errno. A write goes to a uniquely named temporary file in the target's
 * folder, which is flushed and then renamed over the target. A failure before the rename completes
 * removes the temporary file and leaves the target as it was.
 */
#include "platform/foundation/FileUtilities.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vyra::FileUtilities {

namespace fs = std::filesystem;

Error ioError(const fs::path& path, const char* what, int err)
{
    return Error(kPlatformErrorDomain, kErrorIO,
        Dictionary { { Error::kDescriptionKey, std::string(what) + ": " + std::strerror(err) },
            { Error::kPathKey, path.string() }, { "errno", err } });
}

namespace {

constexpr const char* kExcludedFromBackupAttribute = "user.vyra.excludedFromBackup";

// write() may take fewer bytes than offered, so the loop goes on from where it stopped; a signal
// that interrupts it only causes another try.
bool writeAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}

// "shot.png.tmp.412.7" passes: after the last marker come "412" and "7", both digits.
// "a.tmp.1.2.3" fails because "2.3" holds a dot, and ".tmp.1.2" fails because no file name
// precedes the marker.
bool isAtomicWriteTemporaryName(std::string_view name)
{
    auto marker = name.rfind(kAtomicWriteTemporaryMarker);
    if (marker == std::string_view::npos || marker == 0)
        return false;
    std::string_view rest = name.substr(marker + std::string_view(kAtomicWriteTemporaryMarker).size());
    auto dot = rest.find('.');
    auto digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dot != std::string_view::npos && digits(rest.substr(0, dot)) && digits(rest.substr(dot + 1));
}

Status writeFileAtomically(const fs::path& path, const uint8_t* bytes, size_t size, mode_t mode)
{
    static std::atomic<unsigned> counter { 0 };
    std::error_code ec;
    fs::path dir = path.parent_path();
    if (!dir.empty())
        fs::create_directories(dir, ec);
    fs::path temp = path;
    // The process id keeps processes apart and the counter keeps threads and repeated writes of
    // one process apart, so no two running writers share a temporary file.
    temp += kAtomicWriteTemporaryMarker + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return ioError(temp, "cannot create", errno);
    // The contents must reach the disk before the rename does, or a crash could leave the new name
    // on an incomplete file. errno is saved first because close() and unlink() may change it.
    if (!writeAll(fd, bytes, size) || ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return ioError(temp, "cannot write", err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return ioError(temp, "cannot close", err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        return ioError(path, "cannot rename", err);
    }
    // Flushing the folder makes the rename itself last through a crash. The new file is already in
    // place by now, so a failure here is not reported.
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return Status::success();
}

Result<Data> readFile(const fs::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        // A missing file gets its own code, so callers can tell it from one that exists but cannot
        // be opened.
        if (err == ENOENT)
            return Error(kPlatformErrorDomain, kErrorNotFound,
                Dictionary { { Error::kDescriptionKey, "no such file" }, { Error::kPathKey, path.string() } });
        return ioError(path, "cannot open", err);
    }
    Data out;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int err = errno;
            ::close(fd);
            return ioError(path, "cannot read", err);
        }
        if (n == 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    ::close(fd);
    return out;
}

Result<std::string> readTextFile(const fs::path& path)
{
    auto data = readFile(path);
    if (!data)
        return data.error();
    return std::string(data->begin(), data->end());
}

Status setExcludedFromBackup(const fs::path& path, bool excluded)
{
    if (excluded) {
        if (::lsetxattr(path.c_str(), kExcludedFromBackupAttribute, "1", 1, 0) != 0)
            return ioError(path, "cannot mark excluded from backup", errno);
        return Status::success();
    }
    // Clearing a mark that is not there (ENODATA) counts as success, so the call can be repeated.
    if (::lremovexattr(path.c_str(), kExcludedFromBackupAttribute) != 0 && errno != ENODATA)
        return ioError(path, "cannot clear the excluded-from-backup mark", errno);
    return Status::success();
}

bool isExcludedFromBackup(const fs::path& path)
{
    // Only the exact one-byte value "1" counts. A longer value does not fit and makes the call
    // fail, which reads as not excluded, as does a missing file.
    char value = 0;
    return ::lgetxattr(path.c_str(), kExcludedFromBackupAttribute, &value, 1) == 1 && value == '1';
}

}
