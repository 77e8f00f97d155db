#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vyra {

// Every absolute device path ("/var/user/Library/...", "/System/Library/...") lives under one root
// folder on this machine. The launcher sets it; each test sets a fresh one (testing::ScopedRoot).
class ContainerPaths {
public:
    // The root: set by setRoot, else $VYRA_ROOT, else "build/root" under the working directory.
    static std::filesystem::path root();
    static void setRoot(const std::filesystem::path& root);

    // The host path of a device path. ".." never climbs out of the root.
    static std::filesystem::path resolve(std::string_view devicePath);
    // The device path of a host path under the root ("/" for the root itself); empty when outside it.
    static std::string devicePath(const std::filesystem::path& hostPath);

    // Well-known folders of the phone's user ("user", see PrefsDomainStore::kCurrentUser), resolved under the root.
    static constexpr const char* kHomePath = "/var/user";
    // The device path of `relative` inside the user's Library folder ("/var/user/Library/<relative>"), for the
    // facilities that keep their files there.
    static std::string libraryPath(std::string_view relative);
    static std::filesystem::path homeDirectory();
    static std::filesystem::path libraryDirectory();
    static std::filesystem::path preferencesDirectory();
    static std::filesystem::path cachesDirectory();
    static std::filesystem::path applicationSupportDirectory();
    static std::filesystem::path documentsDirectory();
    static std::filesystem::path temporaryDirectory();
    static std::filesystem::path logsDirectory();
    static std::filesystem::path appGroupContainer(std::string_view groupIdentifier);

    // Creates the folder and its parents; returns it.
    static std::filesystem::path ensureDirectory(const std::filesystem::path& path);
};

namespace testing {

// A fresh temporary root for the lifetime of the object; the previous root comes back after.
class ScopedRoot {
public:
    ScopedRoot();
    ~ScopedRoot();
    ScopedRoot(const ScopedRoot&) = delete;
    ScopedRoot& operator=(const ScopedRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
};

}

}
