/*
 * Gathers facts about the machine for reports and moves finished reports from the system's folder
 * to the user's. The version, kernel and thermal queries read their source on each call and fall
 * back to empty or zero results. The mover lists the candidate names first, then checks and moves
 * them one by one through two open folder descriptors, so a failure on one file is logged and the
 * rest still move.
 */
#include "platform/system/CrashLogSupport.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace vyra {

std::string CrashLogSupport::systemVersionText()
{
    auto version = DeviceInfo::systemVersionDictionary();
    // A missing key gives an empty string, so the fixed spaces and parentheses stay even when no
    // version is known.
    auto text = [&](const char* key) {
        auto found = version.find(key);
        return found == version.end() ? std::string() : found->second.toString();
    };
    return text(DeviceInfo::kSystemVersionProductNameKey) + " " + text(DeviceInfo::kSystemVersionProductVersionKey)
        + " (" + text(DeviceInfo::kSystemVersionBuildVersionKey) + ")";
}

CrashLogSupport::KernelFacts CrashLogSupport::kernelFacts()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    return { names.machine, std::string(names.release) + " " + names.version };
}

bool CrashLogSupport::isHangTracingEnabled()
{
    return DeviceInfo::isInternalInstall();
}

namespace {

constexpr const char* kThermalFolder = "/sys/class/thermal";

std::optional<int> readNumber(const std::filesystem::path& path)
{
    std::ifstream in(path);
    long long value = 0;
    if (!(in >> value))
        return std::nullopt;
    return static_cast<int>(value);
}

std::vector<std::filesystem::path> thermalZones()
{
    std::vector<std::filesystem::path> zones;
    std::error_code error;
    // The error-code overloads keep a machine without the folder from throwing; the loop just ends
    // and the list stays empty.
    for (std::filesystem::directory_iterator it(kThermalFolder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().rfind("thermal_zone", 0) == 0)
            zones.push_back(it->path());
    }
    // Directory order is unspecified. The sort is by text, so thermal_zone10 comes before
    // thermal_zone2.
    std::sort(zones.begin(), zones.end());
    return zones;
}

}

int CrashLogSupport::thermalLevel()
{
    int level = 0;
    for (const auto& zone : thermalZones()) {
        auto temperature = readNumber(zone / "temp");
        auto trip = readNumber(zone / "trip_point_0_temp");
        // A zone counts once it reaches its first trip point: 90000 against a trip of 90000
        // counts, 89999 does not. Zones with an unreadable file or a trip of zero or less are
        // passed over.
        if (temperature && trip && *trip > 0 && *temperature >= *trip)
            ++level;
    }
    return level;
}

std::vector<int> CrashLogSupport::thermalSensorValues()
{
    std::vector<int> values;
    for (const auto& zone : thermalZones()) {
        // An unreadable zone is left out rather than given a placeholder, so an index here need
        // not match the zone's number.
        if (auto temperature = readNumber(zone / "temp"))
            values.push_back(*temperature);
    }
    return values;
}

namespace {

constexpr const char* kLogSubsystem = "CrashLogSupport";

bool isMovableName(const std::string& name, std::string_view filter)
{
    // These exclusions come before the filter and hold without one. With the filter "ips", "a.ips"
    // passes, while "a.ips.processing" and a bare "ips" do not.
    if (name == "." || name == ".." || name.ends_with(".arhang") || name.ends_with(".processing")
        || FileUtilities::isAtomicWriteTemporaryName(name))
        return false;
    return filter.empty() || name.ends_with("." + std::string(filter));
}

// Moves one regular file between the folders without replacing anything: rename when the system can refuse
// to replace, else a hard link and an unlink; EEXIST tells of a clash.
int moveWithoutReplacing(int from, int to, const std::string& name)
{
    if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // EINVAL is what a filesystem without this flag answers, ENOSYS a kernel without the call;
    // only these lead to the fallback. Other errors, EEXIST included, go to the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // linkat fails with EEXIST when the name is taken, so the fallback does not replace a file
    // either.
    if (::linkat(from, name.c_str(), to, name.c_str(), 0) != 0)
        return errno;
    ::unlinkat(from, name.c_str(), 0);
    return 0;
}

}

std::vector<std::string> CrashLogSupport::moveSystemLogs(std::string_view extensionFilter)
{
    namespace fs = std::filesystem;
    fs::path source = ContainerPaths::resolve(kSystemCrashLogFolder);
    fs::path destination = ContainerPaths::ensureDirectory(ContainerPaths::resolve(kUserCrashLogFolder));
    FileDescriptor from(::open(source.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor to(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (from.get() < 0 || to.get() < 0)
        return {};
    std::vector<std::string> names;
    {
        // fdopendir takes over the descriptor it is given and closedir closes it, so it gets a
        // duplicate and `from` stays open for the moves.
        int listing = ::fcntl(from.get(), F_DUPFD_CLOEXEC, 0);
        DIR* directory = listing < 0 ? nullptr : ::fdopendir(listing);
        if (!directory) {
            if (listing >= 0)
                ::close(listing);
            return {};
        }
        while (dirent* entry = ::readdir(directory)) {
            std::string name = entry->d_name;
            if (isMovableName(name, extensionFilter))
                names.push_back(std::move(name));
        }
        ::closedir(directory);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::string> moved;
    for (const auto& name : names) {
        struct stat status;
        // Checks the entry itself, not a link's target; a file gone since the listing is skipped
        // silently.
        if (::fstatat(from.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
            continue;
        int error = moveWithoutReplacing(from.get(), to.get(), name);
        if (error == 0) {
            moved.push_back(name);
            continue;
        }
        if (error == EEXIST)
            SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem,
                "Not moving %s: the user's folder has one of that name", name.c_str());
        else
            SystemConsoleLog::logf(
                LogLevel::Error, kLogSubsystem, "Cannot move %s: %s", name.c_str(), std::strerror(error));
    }
    return moved;
}

}
