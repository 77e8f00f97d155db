/*
 * Gathers the identity, version and log text that reports carry, asking the device, the kernel
 * facts or a property list and putting fixed text where an answer is missing. The device key, the
 * syslog excerpt and the log writes go through executeWithTimeout, whose work keeps running after
 * a time-out and so owns everything it touches. A process-wide flag links the log paths: the first
 * time-out of an excerpt or a log write makes later calls of both skip the system log until the
 * flag is reset. The incident and device identifiers are cached per report.
 */
#include "brindlowd/reports/QuelmErrorReport.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/Uuid.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/CrashLogSupport.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

namespace brindlowd {

namespace {

std::atomic<bool> s_systemLogStalled { false };

std::mutex s_queryLock;
QuelmErrorReport::DeviceQuery& deviceQuery()
{
    static QuelmErrorReport::DeviceQuery query;
    return query;
}

vyra::Value ask(std::string_view key)
{
    // The query is copied under the lock and called outside it, so a slow one blocks neither
    // setDeviceQuery nor other callers. An empty function falls back to DeviceInfo.
    QuelmErrorReport::DeviceQuery query;
    {
        std::lock_guard guard(s_queryLock);
        query = deviceQuery();
    }
    return query ? query(key) : vyra::DeviceInfo::answer(key);
}

}

QuelmErrorReport::QuelmErrorReport(std::string logType)
    : m_logType(std::move(logType))
{
}

std::string QuelmErrorReport::incidentID()
{
    if (m_incidentID.empty())
        m_incidentID = vyra::Uuid::randomText();
    return m_incidentID;
}

std::string QuelmErrorReport::deviceID()
{
    // Whatever the first call settles on is kept, the two placeholder keys included, so a time-out
    // is not retried for this report.
    if (!m_deviceID.empty())
        return m_deviceID;
    // The answer is the background work's own: after a time-out it lands there, unread.
    struct Answer {
        vyra::Value value;
    };
    auto answer = std::make_shared<Answer>();
    bool timedOut = executeWithTimeout(kDeviceQueryLimitMs, [answer] { answer->value = ask("InverseDeviceID"); });
    // The time-out is tested first because the work may still be writing the answer then; the
    // value is read only once the work has finished.
    if (timedOut)
        m_deviceID = kDeviceIDTimedOut;
    else if (answer->value.isString() && !answer->value.toString().empty())
        m_deviceID = answer->value.toString();
    else
        m_deviceID = kDeviceIDMissing;
    return m_deviceID;
}

std::string QuelmErrorReport::hardwareModel() const
{
    std::string machine = vyra::CrashLogSupport::kernelFacts().machine;
    return machine.substr(0, 128);
}

bool QuelmErrorReport::isDromlet() const
{
    std::string machine = vyra::CrashLogSupport::kernelFacts().machine;
    if (machine.empty()) {
        vyra::SystemConsoleLog::log(vyra::LogLevel::Error, "brindlowd", "unable to run sysctl hw.machine");
        return false;
    }
    // Searching backwards from position 0 can match only there, which makes this a prefix test:
    // the word further into the text does not count.
    return machine.substr(0, 127).rfind("Dromlet", 0) == 0;
}

bool QuelmErrorReport::isInternalInstall() const
{
    return ask("InternalBuild").toBool(false);
}

bool QuelmErrorReport::isCarrierInstall() const
{
    return ask("CarrierInstallCapability").toBool(false);
}

bool QuelmErrorReport::isInternalOrCarrierInstall() const
{
    return isInternalInstall() || isCarrierInstall();
}

std::string QuelmErrorReport::getSyslogForPid(pid_t pid, const std::string& prefix)
{
    if (!isInternalOrCarrierInstall())
        return "";
    std::string buffer;
    buffer.reserve(1024);
    // After a stall even the prefix is left out, and the result is the single line end added
    // below.
    if (!s_systemLogStalled.load()) {
        struct Excerpt {
            std::string text;
        };
        auto excerpt = std::make_shared<Excerpt>();
        // The prefix and pid are captured by value because this work can outlive the call and its
        // caller's string.
        bool timedOut = executeWithTimeout(kSyslogLimitMs, [excerpt, prefix, pid] {
            excerpt->text = prefix;
            auto messages = vyra::SystemConsoleLog::messagesForPid(pid, kSyslogMessages);
            if (messages.empty())
                excerpt->text += kSyslogNoneFound;
            for (const auto& message : messages)
                excerpt->text += vyra::SystemConsoleLog::formatMessage(message);
        });
        if (timedOut) {
            s_systemLogStalled.store(true);
            return kSyslogTimedOut;
        }
        buffer += excerpt->text;
    }
    buffer += "\n";
    return buffer;
}

bool QuelmErrorReport::executeWithTimeout(unsigned limitMs, std::function<void()> work)
{
    vyra::TaskGroup group;
    group.async(vyra::TaskQueues::global(vyra::TaskQueues::Priority::Default), std::move(work));
    // Dividing by a double keeps fractions of a second: 1500 gives 1.5, where integer division
    // would give 1.
    return !group.wait(limitMs / 1000.0);
}

void QuelmErrorReport::logSafely(std::function<void()> work)
{
    if (s_systemLogStalled.load())
        return;
    // The caller waits for the write up to the limit. One time-out sets the flag, and later lines
    // are dropped rather than each costing the full wait.
    if (executeWithTimeout(kLogLimitMs, std::move(work)))
        s_systemLogStalled.store(true);
}

void QuelmErrorReport::logLineSafely(vyra::LogLevel level, std::string text)
{
    logSafely([level, text = std::move(text)] { vyra::SystemConsoleLog::log(level, "brindlowd", text); });
}

std::string QuelmErrorReport::systemVersionDescription()
{
    vyra::Dictionary version;
    auto stored
        = vyra::PropertyListCodec::readFile(vyra::ContainerPaths::resolve(vyra::DeviceInfo::kSystemVersionPath));
    if (stored.ok() && stored->isDictionary())
        version = stored->dictionary();
    else
        version = vyra::DeviceInfo::systemVersionDictionary();
    auto field = [&](const char* key) {
        auto found = version.find(key);
        return found != version.end() && found->second.isString() ? found->second.toString() : std::string("???");
    };
    return field(vyra::DeviceInfo::kSystemVersionProductNameKey) + " "
        + field(vyra::DeviceInfo::kSystemVersionProductVersionKey) + " ("
        + field(vyra::DeviceInfo::kSystemVersionBuildVersionKey) + ")";
}

std::string QuelmErrorReport::systemIDWithDescription(bool labelled)
{
    std::error_code error;
    // The marker itself is examined, not what it points to, so a dangling link counts as present.
    // Passing an error_code keeps a failed lookup from throwing.
    if (!std::filesystem::exists(
            std::filesystem::symlink_status(vyra::ContainerPaths::resolve(kCarrierSettingsMarker), error)))
        return "";
    vyra::Value udid = ask("UniqueDeviceID");
    std::string value = udid.isNull() ? "UDID was null"
        : udid.isString()             ? udid.toString()
                                      : "ERROR UDID was not a string";
    // The label and its 16 blanks take 21 characters, so the value starts in column 22.
    return labelled ? "UDID:" + std::string(16, ' ') + value + "\n" : value;
}

std::optional<std::string> QuelmErrorReport::kernelVersionDescription()
{
    std::string version = vyra::CrashLogSupport::kernelFacts().version;
    if (version.empty())
        return std::nullopt;
    return version.substr(0, 1023);
}

void QuelmErrorReport::setDeviceQuery(DeviceQuery query)
{
    std::lock_guard guard(s_queryLock);
    deviceQuery() = std::move(query);
}

bool QuelmErrorReport::systemLogStalled()
{
    return s_systemLogStalled.load();
}

void QuelmErrorReport::resetSystemLogStalled()
{
    s_systemLogStalled.store(false);
}

}
