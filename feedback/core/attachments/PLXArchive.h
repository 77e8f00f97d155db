#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>

struct archive;

// A gzip-compressed ustar archive written to one file, entry by entry, with flat entry names: a name already
// used in this archive is made unique by the collector's rule ("c.log", then "c_01.log"), so no entry hides
// another when unpacked. One archive handle per object.
//
//   auto archive = PLXArchive::initWithPath(folder / "report.tar.gz");
//   if (!archive) return archive.error();
//   (*archive)->addDirectoryToArchiveWithDirName(folder, folder.filename());
//   (*archive)->addDataToArchiveWithFileName(manifest, "__viridarar.json");
//   if (auto closed = (*archive)->closeArchive(); !closed) ...
//
// Only regular files and folders are archived, found without following a symbolic link; links, FIFOs and
// other special files are left out. Each file is opened and examined before its header is written, and its
// data must read in full: an unreadable or short file fails with an error naming it (domain "vyra"). After
// a failure the caller removes the file (the archive is not usable).
class PLXArchive {
public:
    static constexpr size_t kReadChunkBytes = 8192;
    // Longest entry name a ustar header holds without a folder prefix.
    static constexpr size_t kMaxEntryNameBytes = 100;

    static vyra::Result<std::unique_ptr<PLXArchive>> initWithPath(const std::filesystem::path& path);
    ~PLXArchive();
    PLXArchive(const PLXArchive&) = delete;
    PLXArchive& operator=(const PLXArchive&) = delete;

    vyra::Status addFileToArchiveWithFileName(const std::filesystem::path& path, const std::string& fileName);
    // Every regular file at any depth, each under its own bare name; no entries for folders.
    vyra::Status addDirectoryToArchiveWithDirName(const std::filesystem::path& path, const std::string& dirName);
    // An entry written from memory (mode 0644, the current time).
    vyra::Status addDataToArchiveWithFileName(const vyra::Data& data, const std::string& fileName);
    // Writes the end of the archive and closes the file; the archive takes no more entries.
    vyra::Status closeArchive();

    // Keeps `name` for an entry from memory: a file of that name is written under a unique one.
    void reserveEntryName(const std::string& name) { m_reserved.insert(name); }
    const std::filesystem::path& path() const { return m_path; }

private:
    PLXArchive(std::filesystem::path path, struct archive* writer);
    std::string uniqueEntryName(const std::string& name);
    vyra::Status archiveError(const std::filesystem::path& path, const char* what);
    vyra::Status addDirectory(const std::filesystem::path& path, int depth);

    std::filesystem::path m_path;
    struct archive* m_writer = nullptr;
    std::set<std::string> m_names;
    std::set<std::string> m_reserved;
};
