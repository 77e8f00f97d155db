/*
 * Reads key=value files that describe builds, collects them from a folder by file name, and
 * installs a built bundle at a target path. A description's name is its file's stem, which is also
 * its key in the collected map. Unreadable descriptions are left out without an error, while a
 * failed install returns a Status.
 */
#include "platform/launcher/BuildDescription.h"

#include <fstream>

namespace vyra::launcher {

namespace fs = std::filesystem;

std::string BuildDescription::value(const std::string& key) const
{
    // An absent key and a key with an empty value look the same to the caller.
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

std::optional<BuildDescription> BuildDescription::read(const fs::path& file)
{
    std::ifstream stream(file);
    if (!stream)
        return std::nullopt;
    BuildDescription description;
    description.name = file.stem().string();
    for (std::string line; std::getline(stream, line);) {
        // Only the first "=" splits the line: "A=b=c" gives key "A" and value "b=c". Lines without
        // one are skipped, spaces are kept, and a repeated key takes its last value.
        auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        description.values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return description;
}

std::map<std::string, BuildDescription> BuildDescription::inFolder(const fs::path& folder, const std::string& extension)
{
    std::map<std::string, BuildDescription> descriptions;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return descriptions;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        // extension() includes the dot, so the caller has to pass it too.
        if (entry.path().extension() != extension)
            continue;
        if (auto description = read(entry.path()))
            descriptions[description->name] = std::move(*description);
    }
    return descriptions;
}

Status installBundleCopy(const fs::path& built, const fs::path& target)
{
    std::error_code error;
    // The old bundle goes first, so files dropped from the new build do not linger.
    fs::remove_all(target, error);
    fs::create_directories(target.parent_path(), error);
    // The installed bundle is never written in place, so links to the built files do: every root of every
    // road would otherwise hold its own copy of the whole system. Another file system gets a copy.
    fs::copy(built, target, fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
    // Linking may have stopped halfway, and a plain copy fails on files that already exist, so the
    // partial target is removed before the second attempt. That attempt then decides the result.
    if (error) {
        error.clear();
        fs::remove_all(target, error);
        fs::copy(built, target, fs::copy_options::recursive, error);
    }
    if (error)
        return Error::withDescription(kPlatformErrorDomain, kErrorIO,
            "cannot install " + built.string() + " at " + target.string() + ": " + error.message());
    return Status::success();
}

}
