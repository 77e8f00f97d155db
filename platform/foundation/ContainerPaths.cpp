/*
 * Maps device paths to host paths beneath one root folder and back, and derives the well-known
 * folders from that mapping. The root is process-wide state behind a mutex, where an empty stored
 * path means it is not chosen yet. The mapping works on path text alone, so a resolved path need
 * not exist. A ScopedRoot swaps the root and later puts the previous one back, so nested ones must
 * end in reverse order.
 */
#include "platform/foundation/ContainerPaths.h"

#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>

namespace vyra {

namespace fs = std::filesystem;

namespace {

std::mutex& rootMutex()
{
    static std::mutex m;
    return m;
}

fs::path& storedRoot()
{
    static fs::path root;
    return root;
}

}

fs::path ContainerPaths::root()
{
    std::lock_guard lock(rootMutex());
    fs::path& root = storedRoot();
    if (root.empty()) {
        const char* env = std::getenv("VYRA_ROOT");
        root = env && *env ? fs::path(env) : fs::current_path() / "build" / "root";
        // Made absolute once and kept, so a later change of working directory does not move the
        // root.
        root = fs::absolute(root).lexically_normal();
    }
    return root;
}

void ContainerPaths::setRoot(const fs::path& root)
{
    std::lock_guard lock(rootMutex());
    // An empty path clears the choice, and the next root() call works it out again.
    storedRoot() = root.empty() ? fs::path() : fs::absolute(root).lexically_normal();
}

fs::path ContainerPaths::resolve(std::string_view devicePath)
{
    // Normalise inside a virtual "/" so that ".." stops at the root.
    fs::path relative;
    // The leading slash is dropped because appending an absolute path would replace the base. For
    // "/../../etc/x" both ".." parts find `relative` empty and are skipped, leaving "etc/x" under
    // the root.
    for (auto& part : fs::path(devicePath).relative_path().lexically_normal()) {
        if (part == "..") {
            if (!relative.empty())
                relative = relative.parent_path();
            continue;
        }
        if (part == "." || part.empty())
            continue;
        relative /= part;
    }
    fs::path base = root();
    return relative.empty() ? base : base / relative;
}

std::string ContainerPaths::devicePath(const fs::path& hostPath)
{
    fs::path base = root();
    fs::path normal = fs::absolute(hostPath).lexically_normal();
    fs::path rel = normal.lexically_relative(base);
    // A path outside the root starts with "..": root /a/r and host path /a/b give "../b".
    if (rel.empty() || *rel.begin() == "..")
        return {};
    if (rel == ".")
        return "/";
    return "/" + rel.generic_string();
}

fs::path ContainerPaths::homeDirectory()
{
    return resolve(kHomePath);
}
std::string ContainerPaths::libraryPath(std::string_view relative)
{
    return std::string(kHomePath) + "/Library/" + std::string(relative);
}
fs::path ContainerPaths::libraryDirectory()
{
    return homeDirectory() / "Library";
}
fs::path ContainerPaths::preferencesDirectory()
{
    return libraryDirectory() / "Preferences";
}
fs::path ContainerPaths::cachesDirectory()
{
    return libraryDirectory() / "Caches";
}

fs::path ContainerPaths::applicationSupportDirectory()
{
    return libraryDirectory() / "Application Support";
}
fs::path ContainerPaths::documentsDirectory()
{
    return homeDirectory() / "Documents";
}
fs::path ContainerPaths::temporaryDirectory()
{
    return homeDirectory() / "tmp";
}
fs::path ContainerPaths::logsDirectory()
{
    return libraryDirectory() / "Logs";
}

fs::path ContainerPaths::appGroupContainer(std::string_view groupIdentifier)
{
    // Only the last component is kept, so the container sits directly under AppGroup: "a/b"
    // becomes "b".
    fs::path id = fs::path(std::string(groupIdentifier)).filename();
    if (id.empty() || id == "." || id == "..")
        id = "_";
    return homeDirectory() / "Containers" / "Shared" / "AppGroup" / id;
}

fs::path ContainerPaths::ensureDirectory(const fs::path& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    // Returned even when creation failed, as the error code is dropped; callers that depend on the
    // folder must check for it.
    return path;
}

namespace testing {

ScopedRoot::ScopedRoot()
{
    {
        // The lock must end with this block, since setRoot takes the same non-recursive mutex.
        std::lock_guard lock(rootMutex());
        // Read directly, because root() would settle on a default; an undecided root is thus
        // restored as undecided.
        m_previous = storedRoot();
    }
    std::random_device rd;
    std::mt19937_64 gen(rd());
    fs::path base = fs::temp_directory_path();
    for (;;) {
        m_path = base / ("vyra-root-" + std::to_string(gen() % 1000000000000ULL));
        std::error_code ec;
        if (fs::create_directory(m_path, ec))
            break;
    }
    ContainerPaths::setRoot(m_path);
}

ScopedRoot::~ScopedRoot()
{
    ContainerPaths::setRoot(m_previous);
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

}

}
