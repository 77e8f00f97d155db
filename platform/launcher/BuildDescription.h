#pragma once

#include "platform/foundation/Result.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vyra::launcher {

// A file the build writes to tell the launcher what it built ("<name>.program", "<name>.bundle-install",
// "<name>.bundle-build"): one "key=value" per line; other lines are ignored.
struct BuildDescription {
    std::string name; // the file's name without its extension
    std::map<std::string, std::string> values;

    std::string value(const std::string& key) const;

    static std::optional<BuildDescription> read(const std::filesystem::path& file);
    // The descriptions in `folder` whose extension is `extension` (".program"), by name.
    static std::map<std::string, BuildDescription> inFolder(
        const std::filesystem::path& folder, const std::string& extension);
};

// Puts a fresh copy of a built bundle folder at `target` (a host path), replacing what was there, so edits of
// its resources show on the next run.
Status installBundleCopy(const std::filesystem::path& built, const std::filesystem::path& target);

}
