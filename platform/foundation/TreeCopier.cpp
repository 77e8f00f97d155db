/*
 * Copies a file or a folder tree to a new place, working from open folder descriptors. copy()
 * opens both parents, checks the two ends and calls copyEntry, which copies a file itself and
 * hands a folder to copyFolder; that calls copyEntry again for its children. Links and special
 * files found inside the tree are noted in m_skipped and passed over. The first error ends the
 * walk, and copy() then tries to remove what was made.
 */
#include "platform/foundation/TreeCopier.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace fs = std::filesystem;

namespace {

bool isCopied(mode_t mode)
{
    return S_ISREG(mode) || S_ISDIR(mode);
}

// Copies exactly size bytes, the length seen when the file was examined. A file that grows
// meanwhile is cut at that length; one that shrinks fails with EIO.
Status copyData(int from, const fs::path& fromPath, int to, const fs::path& toPath, off_t size)
{
    char buffer[65536];
    off_t left = size;
    while (left > 0) {
        ssize_t n = ::read(from, buffer, static_cast<size_t>(std::min<off_t>(left, sizeof buffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return FileUtilities::ioError(fromPath, "cannot read", errno);
        if (n == 0)
            return FileUtilities::ioError(fromPath, "read short", EIO);
        // write may take fewer bytes than offered, so the rest is offered again from where it
        // stopped.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return FileUtilities::ioError(toPath, "cannot write", errno);
            done += w;
        }
        left -= n;
    }
    return Status::success();
}

}

Status TreeCopier::copy(const fs::path& source, const fs::path& destination)
{
    m_skipped.clear();
    // A bare name such as "a.txt" has an empty parent, which cannot be opened; "." stands for it.
    fs::path sourceParent = source.parent_path().empty() ? fs::path(".") : source.parent_path();
    fs::path destinationParent = destination.parent_path().empty() ? fs::path(".") : destination.parent_path();
    FileDescriptor sourceDir(::open(sourceParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sourceDir.get() < 0)
        return FileUtilities::ioError(sourceParent, "cannot open folder", errno);
    FileDescriptor destinationDir(::open(destinationParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (destinationDir.get() < 0)
        return FileUtilities::ioError(destinationParent, "cannot open folder", errno);

    std::string sourceName = source.filename().string();
    std::string destinationName = destination.filename().string();
    struct stat status;
    if (::fstatat(sourceDir.get(), sourceName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return FileUtilities::ioError(source, "cannot examine", errno);
    // A link or special file named as the source itself is an error, unlike one found inside a
    // tree, which is skipped.
    if (!isCopied(status.st_mode))
        return FileUtilities::ioError(source, "not a regular file or folder", EINVAL);

    struct stat existing;
    // An existing destination ends the copy here, before the cleanup below could delete it.
    if (::fstatat(destinationDir.get(), destinationName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return FileUtilities::ioError(destination, "already exists", EEXIST);

    Status result = copyEntry(
        sourceDir.get(), source, destinationDir.get(), destination, sourceName.c_str(), destinationName.c_str(), 0);
    if (!result) {
        // A failed cleanup is ignored so that the caller gets the error that stopped the copy.
        std::error_code ignored;
        fs::remove_all(destination, ignored);
    }
    return result;
}

Status TreeCopier::copyEntry(int sourceDir, const fs::path& sourcePath, int destinationDir,
    const fs::path& destinationPath, const char* sourceName, const char* destinationName, int depth)
{
    // Opened first, without following a link and without waiting on a FIFO's writer; the checks below are on
    // the open file, so nothing can be swapped in between.
    FileDescriptor source(::openat(sourceDir, sourceName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.get() < 0) {
        // With these flags, ELOOP is how opening a link fails and ENXIO how opening a socket
        // fails; both are skipped, not errors.
        if (errno == ELOOP || errno == ENXIO) {
            m_skipped.push_back(sourcePath);
            return Status::success();
        }
        return FileUtilities::ioError(sourcePath, "cannot open", errno);
    }
    struct stat status;
    if (::fstat(source.get(), &status) != 0)
        return FileUtilities::ioError(sourcePath, "cannot examine", errno);
    if (!isCopied(status.st_mode)) {
        m_skipped.push_back(sourcePath);
        return Status::success();
    }
    // release() hands the descriptor over to copyFolder, which closes it on every path.
    if (S_ISDIR(status.st_mode))
        return copyFolder(source.release(), sourcePath, destinationDir, destinationPath, destinationName, depth);

    // O_NONBLOCK was needed just for the open; the reads go back to blocking.
    int flags = ::fcntl(source.get(), F_GETFL);
    ::fcntl(source.get(), F_SETFL, flags & ~O_NONBLOCK);
    // Keeps the permission bits and adds owner read and write, so 0444 becomes 0644 before the
    // umask. O_EXCL refuses a name that already exists.
    FileDescriptor destination(::openat(destinationDir, destinationName,
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (status.st_mode & 0777) | S_IWUSR | S_IRUSR));
    if (destination.get() < 0)
        return FileUtilities::ioError(destinationPath, "cannot create", errno);
    if (auto copied = copyData(source.get(), sourcePath, destination.get(), destinationPath, status.st_size); !copied)
        return copied;
    // Set after the data, because writing would change the modification time again.
    struct timespec times[2] = { status.st_atim, status.st_mtim };
    ::futimens(destination.get(), times);
    // Closed by hand because close can report a late write error; release() prevents a second
    // close.
    if (::close(destination.release()) != 0)
        return FileUtilities::ioError(destinationPath, "cannot close", errno);
    return Status::success();
}

Status TreeCopier::copyFolder(int sourceFd, const fs::path& sourcePath, int destinationDir,
    const fs::path& destinationPath, const char* destinationName, int depth)
{
    // On success the DIR owns the descriptor; on failure it is still open here and must be closed,
    // with errno saved first.
    DIR* folder = ::fdopendir(sourceFd);
    if (!folder) {
        int err = errno;
        ::close(sourceFd);
        return FileUtilities::ioError(sourcePath, "cannot list", err);
    }
    std::unique_ptr<DIR, int (*)(DIR*)> closer(folder, ::closedir);
    // The top folder has depth 0, so kMaxDepth levels of folders pass and the next one fails.
    if (depth >= kMaxDepth)
        return FileUtilities::ioError(sourcePath, "folders nested too deep", ELOOP);
    if (::mkdirat(destinationDir, destinationName, 0755) != 0)
        return FileUtilities::ioError(destinationPath, "cannot create folder", errno);
    FileDescriptor destination(
        ::openat(destinationDir, destinationName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (destination.get() < 0)
        return FileUtilities::ioError(destinationPath, "cannot open folder", errno);

    for (;;) {
        // readdir returns null both at the end and on error; clearing errno first tells them
        // apart.
        errno = 0;
        struct dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                return FileUtilities::ioError(sourcePath, "cannot list", errno);
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        Status copied = copyEntry(::dirfd(folder), sourcePath / name, destination.get(), destinationPath / name,
            name.c_str(), name.c_str(), depth + 1);
        if (!copied)
            return copied;
    }
    return Status::success();
}

}
