#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <string_view>

namespace vyra::FileUtilities {

// Writes a temporary file beside `path`, fsyncs it, renames it over `path` and fsyncs the folder, so a crash
// leaves either the old file or the new one whole. Creates missing parent folders.
Status writeFileAtomically(const std::filesystem::path& path, const uint8_t* bytes, size_t size);
inline Status writeFileAtomically(const std::filesystem::path& path, const Data& bytes)
{
    return writeFileAtomically(path, bytes.data(), bytes.size());
}
inline Status writeFileAtomically(const std::filesystem::path& path, std::string_view text)
{
    return writeFileAtomically(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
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
