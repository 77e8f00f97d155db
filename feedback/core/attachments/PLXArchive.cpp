/*
 * Writes files, folders and in-memory data into one gzip-compressed ustar archive through
 * libarchive. An archive is created by initWithPath, filled by the add methods and finished by
 * closeArchive, after which further adds fail with EBADF. Entries are stored flat: a folder's
 * files go in under their own names, and a shared set of used and reserved names keeps them from
 * colliding. Links and special files are passed over as successes, while read and write failures
 * are returned to the caller.
 */
#include "feedback/core/attachments/PLXArchive.h"

#include "feedback/core/attachments/PLXFileNames.h"
#include "feedback/core/settings/PLXLog.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/TreeCopier.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vyra::FileDescriptor;
using vyra::FileUtilities::ioError;

namespace {

struct EntryDeleter {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};
using EntryPtr = std::unique_ptr<archive_entry, EntryDeleter>;

}

PLXArchive::PLXArchive(fs::path path, struct archive* writer)
    : m_path(std::move(path))
    , m_writer(writer)
{
}

PLXArchive::~PLXArchive()
{
    // Null once closeArchive has run, so the writer is not freed twice. Without that call, errors
    // in finishing the archive go unreported here.
    if (m_writer)
        archive_write_free(m_writer);
}

vyra::Result<std::unique_ptr<PLXArchive>> PLXArchive::initWithPath(const fs::path& path)
{
    struct archive* writer = archive_write_new();
    if (!writer)
        return ioError(path, "cannot make an archive writer", ENOMEM);
    int status = archive_write_add_filter_gzip(writer);
    if (status == ARCHIVE_OK)
        status = archive_write_set_format_ustar(writer);
    // The archive holds diagnostic logs: made readable by the user only before a byte goes in.
    FileDescriptor created(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The mode given to open applies just to a file it creates; fchmod also narrows one that was
    // already there.
    if (created.get() < 0 || ::fchmod(created.get(), 0600) != 0) {
        // Saved at once, because logging and freeing the writer may change errno.
        int err = errno;
        PLX_LOG_ERROR("Error creating archive at path %s %d", path.c_str(), err);
        archive_write_free(writer);
        return ioError(path, "cannot create archive", err);
    }
    // libarchive opens the path again by name; the file already exists by then, so it keeps its
    // 0600 mode.
    if (status == ARCHIVE_OK)
        status = archive_write_open_filename(writer, path.c_str());
    if (status != ARCHIVE_OK) {
        // The code and the message belong to the writer and must be read before it is freed. A
        // code of 0 becomes EIO so that the error is not mistaken for none.
        int err = archive_errno(writer);
        PLX_LOG_ERROR("Error creating archive at path %s %d", path.c_str(), status);
        vyra::Error error = ioError(path, "cannot create archive", err ? err : EIO);
        error.details["archiveMessage"] = std::string(archive_error_string(writer) ? archive_error_string(writer) : "");
        archive_write_free(writer);
        return error;
    }
    return std::unique_ptr<PLXArchive>(new PLXArchive(path, writer));
}

std::string PLXArchive::uniqueEntryName(const std::string& name)
{
    // A reserved name counts as taken here, so an added file with that name gets a different one
    // and leaves it for addDataToArchiveWithFileName.
    std::string unique = PLXUniqueFittedFileName(name, kMaxEntryNameBytes,
        [this](const std::string& candidate) { return m_names.count(candidate) || m_reserved.count(candidate); });
    m_names.insert(unique);
    return unique;
}

vyra::Status PLXArchive::archiveError(const fs::path& path, const char* what)
{
    int err = archive_errno(m_writer);
    vyra::Error error = ioError(path, what, err ? err : EIO);
    if (const char* message = archive_error_string(m_writer))
        error.details["archiveMessage"] = std::string(message);
    return error;
}

vyra::Status PLXArchive::addFileToArchiveWithFileName(const fs::path& path, const std::string& fileName)
{
    if (!m_writer)
        return ioError(m_path, "archive closed", EBADF);
    // Opened first (not following a link, not waiting on a FIFO), examined second: the header describes the
    // file whose data follows.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        int err = errno;
        // With O_NOFOLLOW, a link at the end of the path makes open fail with ELOOP; it is skipped
        // without an error.
        if (err == ELOOP)
            return vyra::Status::success();
        PLX_LOG_ERROR("Error opening file %s:%d", path.c_str(), err);
        return ioError(path, "cannot open", err);
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0)
        return ioError(path, "cannot examine", errno);
    if (!S_ISREG(status.st_mode))
        return vyra::Status::success();
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);

    EntryPtr entry(archive_entry_new());
    // The header now carries the size seen by fstat, and the loop below has to deliver exactly
    // that many bytes.
    archive_entry_copy_stat(entry.get(), &status);
    std::string name = uniqueEntryName(fileName);
    archive_entry_set_pathname(entry.get(), name.c_str());
    if (archive_write_header(m_writer, entry.get()) != ARCHIVE_OK)
        return archiveError(path, "cannot write the entry header");

    char buffer[kReadChunkBytes];
    off_t left = status.st_size;
    // Bounded by the recorded size, since a log may change while it is read. If 100 bytes were
    // recorded and the file grows to 150, 100 are stored; if it shrinks to 80, the read returns 0
    // with 20 left and the add fails as read short.
    while (left > 0) {
        ssize_t n = ::read(file.get(), buffer, static_cast<size_t>(std::min<off_t>(left, sizeof buffer)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ioError(path, "cannot read", errno);
        if (n == 0)
            return ioError(path, "read short", EIO);
        if (archive_write_data(m_writer, buffer, static_cast<size_t>(n)) != n)
            return archiveError(path, "cannot write the entry data");
        left -= n;
    }
    return vyra::Status::success();
}

vyra::Status PLXArchive::addDirectoryToArchiveWithDirName(const fs::path& path, const std::string&)
{
    if (!m_writer)
        return ioError(m_path, "archive closed", EBADF);
    return addDirectory(path, 0);
}

vyra::Status PLXArchive::addDirectory(const fs::path& path, int depth)
{
    // The starting folder has depth 0. Reaching the limit fails the whole add instead of leaving
    // out the deeper files.
    if (depth >= vyra::TreeCopier::kMaxDepth)
        return ioError(path, "folders nested too deep", ELOOP);
    DIR* folder = ::opendir(path.c_str());
    if (!folder)
        return ioError(path, "cannot list", errno);
    // The names are collected and the folder closed before going down, so nested folders do not
    // hold a descriptor open per level.
    std::vector<std::pair<std::string, unsigned char>> names;
    for (;;) {
        // readdir returns null both at the end and on failure, and errno alone tells them apart,
        // so it is cleared before each call.
        errno = 0;
        struct dirent* entry = ::readdir(folder);
        if (!entry)
            break;
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name, entry->d_type);
    }
    // Taken before closedir, which may change errno.
    int err = errno;
    ::closedir(folder);
    if (err)
        return ioError(path, "cannot list", err);
    // A fixed order, so the same folder always gives the same archive (and the same unique names).
    std::sort(names.begin(), names.end());
    for (const auto& [name, type] : names) {
        fs::path child = path / name;
        struct stat status;
        // lstat decides the type because some file systems leave d_type unknown, and because it
        // describes a link itself, not its target.
        if (::lstat(child.c_str(), &status) != 0)
            return ioError(child, "cannot examine", errno);
        // For a/x.log and b/x.log the second is stored under a changed name, as both would be
        // x.log in the flat archive.
        vyra::Status added = S_ISDIR(status.st_mode) ? addDirectory(child, depth + 1)
            : S_ISREG(status.st_mode)                ? addFileToArchiveWithFileName(child, name)
                                                     : vyra::Status::success();
        // The first failure ends the walk; entries written before it stay in the archive.
        if (!added)
            return added;
    }
    return vyra::Status::success();
}

vyra::Status PLXArchive::addDataToArchiveWithFileName(const vyra::Data& data, const std::string& fileName)
{
    if (!m_writer)
        return ioError(m_path, "archive closed", EBADF);
    EntryPtr entry(archive_entry_new());
    // The first data added under a reserved name gets exactly that name. A second one finds it in
    // m_names and goes through uniqueEntryName, which picks another.
    std::string name = m_reserved.count(fileName) && !m_names.count(fileName) ? fileName : uniqueEntryName(fileName);
    // Needed for the reserved case, which bypasses uniqueEntryName; for the other it changes
    // nothing.
    m_names.insert(name);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    // There is no file to take a stat from, so type, mode, size and time are set by hand, and the
    // size must be known before the header is written.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry.get(), static_cast<time_t>(vyra::Clock::currentDate().unixTime()), 0);
    if (archive_write_header(m_writer, entry.get()) != ARCHIVE_OK)
        return archiveError(m_path, "cannot write the entry header");
    if (!data.empty() && archive_write_data(m_writer, data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
        return archiveError(m_path, "cannot write the entry data");
    return vyra::Status::success();
}

vyra::Status PLXArchive::closeArchive()
{
    if (!m_writer)
        return vyra::Status::success();
    // Closing writes out what is still buffered and the archive's end, so a full disk may first
    // show up here.
    int closed = archive_write_close(m_writer);
    // archiveError reads from the writer, so the result is built before the free.
    vyra::Status result = closed == ARCHIVE_OK ? vyra::Status::success() : archiveError(m_path, "cannot finish");
    archive_write_free(m_writer);
    // Makes a second close succeed without doing anything, turns later adds away, and keeps the
    // destructor from freeing again.
    m_writer = nullptr;
    return result;
}
