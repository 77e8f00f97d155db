#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace vyra::FileUtilities {

// What writeFileAtomically puts between the file's name and its writer's "<pid>.<n>" in its temporary file.
inline constexpr const char* kAtomicWriteTemporaryMarker = ".tmp.";
// Whether a file name is that of writeFileAtomically's temporary file ("<name>.tmp.<pid>.<n>").
bool isAtomicWriteTemporaryName(std::string_view name);

// Writes a temporary file beside `path`, fsyncs it, renames it over `path` and fsyncs the folder, so a crash
// leaves either the old file or the new one whole. Creates missing parent folders. The file gets `mode` (0600
// for what only the user may read) from its first byte on.
Status writeFileAtomically(const std::filesystem::path& path, const uint8_t* bytes, size_t size, mode_t mode = 0644);
inline Status writeFileAtomically(const std::filesystem::path& path, const Data& bytes, mode_t mode = 0644)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), mode);
}
inline Status writeFileAtomically(const std::filesystem::path& path, std::string_view text, mode_t mode = 0644)
{
    return writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), mode);
}

Result<Data> readFile(const std::filesystem::path& path);
Result<std::string> readTextFile(const std::filesystem::path& path);

// The platform's I/O error: domain "vyra", code kErrorIO, "<what>: <strerror>" with the path and "errno".
Error ioError(const std::filesystem::path& path, const char* what, int err);

// A folder's (or file's) excluded-from-backup mark, an extended attribute of the item itself (a symbolic link
// is never followed, and cannot carry the mark).
Status setExcludedFromBackup(const std::filesystem::path& path, bool excluded);
bool isExcludedFromBackup(const std::filesystem::path& path);

}
