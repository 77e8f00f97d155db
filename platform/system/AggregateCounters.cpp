/*
 * Keeps usage counters in one property list that is loaded again for each operation, so nothing is
 * cached between calls. The methods that change it go through update(), which takes a process-wide
 * mutex, then a file lock shared with other processes, and rewrites the whole list. The reading
 * methods take the mutex and load the list without the file lock.
 */
#include "platform/system/AggregateCounters.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyListCodec.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sys/file.h>

namespace vyra {

namespace {

constexpr const char* kScalarsKey = "scalars";
constexpr const char* kDistributionsKey = "distributions";

// One mutex serves readers and writers. It is not recursive, so a change run by update() must not
// call back into AggregateCounters.
std::mutex& processLock()
{
    static std::mutex lock;
    return lock;
}

Error systemError(const std::filesystem::path& path, int error)
{
    return Error(kPlatformErrorDomain, kErrorIO,
        { { Error::kDescriptionKey, Value(path.string() + ": " + std::strerror(error)) },
            { Error::kPathKey, Value(path.string()) }, { "errno", Value(int64_t { error }) } });
}

// The counters as the file holds them; a missing or unreadable file is no counters yet.
Dictionary load(const std::filesystem::path& path)
{
    auto value = PropertyListCodec::readFile(path);
    if (!value.ok() || !value->isDictionary())
        return {};
    return value->dictionary();
}

// Runs `change` on the counters under the process lock and the file's lock, and writes the result.
Status update(const std::function<void(Dictionary&)>& change)
{
    std::lock_guard guard(processLock());
    auto path = ContainerPaths::resolve(AggregateCounters::kCountersPath);
    // The error is not looked at here: without the folder, opening the lock file below fails and
    // reports it.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // The lock has a file of its own because an atomic write replaces the list, and a lock held on
    // the replaced file would not keep out a process that opens the new one.
    auto lockPath = path;
    lockPath += ".lock";
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return systemError(lockPath, errno);
    // A signal can interrupt the wait, which is then taken up again. The lock goes when the
    // descriptor closes on return, after the write.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return systemError(lockPath, errno);
    }
    // Loading has to wait for the lock: if two processes both read 5 and each added 1, both would
    // write 6 and one push would be lost.
    Dictionary counters = load(path);
    change(counters);
    return PropertyListCodec::writeFile(Value(counters), path, PropertyListCodec::Format::Binary);
}

// Answers a copy, so a caller must store the changed section back under its name.
Dictionary section(const Dictionary& counters, const char* name)
{
    auto found = counters.find(name);
    return found != counters.end() && found->second.isDictionary() ? found->second.dictionary() : Dictionary {};
}

}

Status AggregateCounters::addValueForScalarKey(std::string_view key, int64_t value)
{
    return update([&](Dictionary& counters) {
        Dictionary scalars = section(counters, kScalarsKey);
        auto& slot = scalars[std::string(key)];
        slot = Value(slot.toInteger() + value);
        counters[kScalarsKey] = Value(scalars);
    });
}

Status AggregateCounters::setValuesForScalarKeys(const std::vector<std::pair<std::string, int64_t>>& values)
{
    if (values.empty())
        return Status::success();
    return update([&](Dictionary& counters) {
        Dictionary scalars = section(counters, kScalarsKey);
        // These values replace what was there instead of adding to it. A key listed twice ends
        // with its last value, and keys not listed keep theirs.
        for (const auto& [key, value] : values)
            scalars[key] = Value(value);
        counters[kScalarsKey] = Value(scalars);
    });
}

Status AggregateCounters::pushValueForDistributionKey(std::string_view key, double value)
{
    return update([&](Dictionary& counters) {
        Dictionary distributions = section(counters, kDistributionsKey);
        auto& slot = distributions[std::string(key)];
        // A stored value that is not an array is dropped and the list starts afresh with this
        // push.
        Array values = slot.isArray() ? slot.array() : Array {};
        values.push_back(Value(value));
        slot = Value(values);
        counters[kDistributionsKey] = Value(distributions);
    });
}

int64_t AggregateCounters::scalarValueForKey(std::string_view key)
{
    std::lock_guard guard(processLock());
    auto scalars = section(load(ContainerPaths::resolve(kCountersPath)), kScalarsKey);
    auto found = scalars.find(key);
    return found == scalars.end() ? 0 : found->second.toInteger();
}

std::vector<double> AggregateCounters::distributionValuesForKey(std::string_view key)
{
    std::lock_guard guard(processLock());
    auto distributions = section(load(ContainerPaths::resolve(kCountersPath)), kDistributionsKey);
    auto found = distributions.find(key);
    std::vector<double> values;
    if (found == distributions.end() || !found->second.isArray())
        return values;
    for (const auto& value : found->second.array())
        values.push_back(value.toReal());
    return values;
}

}
