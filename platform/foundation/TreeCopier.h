#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <vector>

namespace vyra {

// Copies a file or a folder tree, for callers that copy what another party handed them: nothing found on the
// way is trusted to stay in place.
//
//   TreeCopier copier;
//   if (auto status = copier.copy(offered, inbox / offered.filename()); !status) log(status.error());
//   for (auto& item : copier.skippedItems()) ...
//
// A symbolic link is never followed, neither as the source nor inside a folder; only regular files and folders
// are copied, and links, FIFOs, sockets and devices inside a folder are skipped and listed in skippedItems(). A
// source that is none of the two is refused. Nothing is ever overwritten: the destination must not exist. Each
// file is opened before it is examined, so what is copied is the file that was checked. A failure is an Error
// of domain "vyra" with the path and "errno", and the partly made destination is removed.
class TreeCopier {
public:
    // Deepest folder nesting copied; a deeper tree fails.
    static constexpr int kMaxDepth = 128;

    Status copy(const std::filesystem::path& source, const std::filesystem::path& destination);
    // The items the last copy() left out, as source paths.
    const std::vector<std::filesystem::path>& skippedItems() const { return m_skipped; }

private:
    Status copyEntry(int sourceDir, const std::filesystem::path& sourcePath, int destinationDir,
        const std::filesystem::path& destinationPath, const char* sourceName, const char* destinationName, int depth);
    Status copyFolder(int sourceFd, const std::filesystem::path& sourcePath, int destinationDir,
        const std::filesystem::path& destinationPath, const char* destinationName, int depth);

    std::vector<std::filesystem::path> m_skipped;
};

}
