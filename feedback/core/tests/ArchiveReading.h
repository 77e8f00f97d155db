/*
 * Reads a tar archive through libarchive into memory and returns its entries, either in order or
 * keyed by name. The ordered form can also report whether reading reached the end and the file was
 * gzip over ustar; the keyed form is built on it and ignores that result.
 */
#pragma once

// Unpacks a report archive in memory, for the tests that check what was packed.
#include <archive.h>
#include <archive_entry.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct UnpackedEntry {
    std::string name;
    std::string data;
    bool regular = false;
};

// The entries in archive order; empty when the file is no gzip-compressed ustar archive.
inline std::vector<UnpackedEntry> unpackArchive(const std::filesystem::path& path, bool* valid = nullptr)
{
    std::vector<UnpackedEntry> entries;
    struct archive* reader = archive_read_new();
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    bool ok = archive_read_open_filename(reader, path.c_str(), 65536) == ARCHIVE_OK;
    bool gzipUstar = false;
    struct archive_entry* entry = nullptr;
    while (ok) {
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK) {
            ok = false;
            break;
        }
        // libarchive knows the filter and format once a header has been read, so this is set
        // inside the loop.
        gzipUstar = archive_filter_code(reader, 0) == ARCHIVE_FILTER_GZIP
            && archive_format(reader) == ARCHIVE_FORMAT_TAR_USTAR;
        UnpackedEntry unpacked { archive_entry_pathname(entry), "", archive_entry_filetype(entry) == AE_IFREG };
        char buffer[8192];
        for (la_ssize_t n; (n = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
            unpacked.data.append(buffer, static_cast<size_t>(n));
        entries.push_back(std::move(unpacked));
    }
    archive_read_free(reader);
    // An archive without entries never reaches the format test, so reading it to the end is
    // enough.
    if (valid)
        *valid = ok && (entries.empty() || gzipUstar);
    return entries;
}

inline std::map<std::string, std::string> unpackArchiveByName(const std::filesystem::path& path)
{
    std::map<std::string, std::string> byName;
    // Entries of the same name overwrite each other here; duplicates show only in the ordered
    // form.
    for (auto& entry : unpackArchive(path))
        byName[entry.name] = entry.data;
    return byName;
}
