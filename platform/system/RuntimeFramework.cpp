/*
 * Keeps one process-wide set of framework paths marked as missing. A path that was not marked
 * counts as present, so load succeeds for it without looking at the disk. One mutex guards the
 * set, and both are function-local statics, built on first use.
 */
#include "platform/system/RuntimeFramework.h"

#include "platform/runtime/SystemConsoleLog.h"

#include <mutex>
#include <set>

namespace vyra {

namespace {

std::mutex& frameworkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& missingFrameworks()
{
    static std::set<std::string> missing;
    return missing;
}

}

bool RuntimeFramework::load(const std::string& frameworkPath)
{
    {
        // The lock ends with this block, so the log line below is written without holding it.
        std::lock_guard lock(frameworkMutex());
        if (!missingFrameworks().count(frameworkPath))
            return true;
    }
    SystemConsoleLog::logf(
        LogLevel::Error, "SoftLinking", "Soft-link failure: could not load the framework at %s", frameworkPath.c_str());
    return false;
}

bool RuntimeFramework::isPresent(const std::string& frameworkPath)
{
    std::lock_guard lock(frameworkMutex());
    return !missingFrameworks().count(frameworkPath);
}

void RuntimeFramework::setAvailable(const std::string& frameworkPath, bool available)
{
    std::lock_guard lock(frameworkMutex());
    if (available)
        missingFrameworks().erase(frameworkPath);
    else
        missingFrameworks().insert(frameworkPath);
}

void RuntimeFramework::resetForTesting()
{
    std::lock_guard lock(frameworkMutex());
    missingFrameworks().clear();
}

}
