/*
 * Offers the stack-snapshot reports of the last half hour, and has new ones written when there are
 * none. A request first lists the user's crash-report folder after moving the system's logs there,
 * then drops what is too old. If nothing is left, it calls a writer function found in a support
 * library that is loaded at run time, and looks for the file that call produced. The library
 * handle and the writer are shared by the whole process behind one mutex.
 */
#include "diagnostic-extensions/MarlWick/DEMarlWickExtension.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/LeveledFileLog.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/CrashLogSupport.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <mutex>

using vyra::CrashLogSupport;
using vyra::DiagnosticExtensionAttachment;

// Negative because it is added to the current time: -1800 seconds puts the cut-off 30 minutes
// back, so a report 600 seconds old is kept and one 1860 seconds old is dropped.
const int32_t DEMarlwickMinutesBack = -1800;
const int32_t DENumberOfMarlwicksToTake = 2;

namespace {

constexpr int kLogLevel = 6;

// The support library and its writer: opened on first need; a failed open is tried again on the next call, a
// library without the writer is not asked again.
struct SupportLibrary {
    // Held across both the open and the lookup, so that two threads cannot load the library twice
    // or see a handle whose writer is still being looked up.
    std::mutex mutex;
    void* handle = nullptr;
    CrashLogSupport::StackSnapshotReportWriter writer = nullptr;
    // Tells "not looked up yet" from "looked up and absent"; writer is null in both cases.
    bool writerLookedUp = false;
};

SupportLibrary& supportLibrary()
{
    static SupportLibrary library;
    return library;
}

void logLine(const std::string& text)
{
    vyra::LeveledFileLog::log(DEMarlWickExtension::kLogName, kLogLevel, text);
}

CrashLogSupport::StackSnapshotReportWriter reportWriter()
{
    auto& library = supportLibrary();
    std::lock_guard lock(library.mutex);
    if (!library.handle) {
        auto path = vyra::ContainerPaths::resolve(CrashLogSupport::kSupportLibraryPath);
        // RTLD_NOW makes unresolved symbols fail here, where it is logged, and not later inside
        // the writer's call.
        library.handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library.handle) {
            // dlerror clears its message when read, so it is read once and kept; it may also be
            // null, and then the path is logged.
            const char* reason = ::dlerror();
            logLine(std::string("Cannot load the crash-report support library: ") + (reason ? reason : path.string()));
            return nullptr;
        }
    }
    if (!library.writerLookedUp) {
        library.writerLookedUp = true;
        library.writer = reinterpret_cast<CrashLogSupport::StackSnapshotReportWriter>(
            ::dlsym(library.handle, CrashLogSupport::kStackSnapshotReportWriterName));
        if (!library.writer)
            logLine(std::string("The crash-report support library has no ")
                + CrashLogSupport::kStackSnapshotReportWriterName);
    }
    return library.writer;
}

}

void marlwick::testing::resetSupportLibrary()
{
    auto& library = supportLibrary();
    std::lock_guard lock(library.mutex);
    // Closing the library may unmap its code, so the writer pointer is dropped under the same
    // lock.
    if (library.handle)
        ::dlclose(library.handle);
    library.handle = nullptr;
    library.writer = nullptr;
    library.writerLookedUp = false;
}

DEMarlWickExtension::DEMarlWickExtension()
{
    setLoggingConsent(false);
    setUserAttachmentSelection(true);
    setCanGenerateNewAttachments(true);
}

std::vector<DiagnosticExtensionAttachment> DEMarlWickExtension::attachmentList()
{
    CrashLogSupport::moveSystemLogs();
    return filesInDirectoryMatchingPattern(kCrashLogFolder, kReportPattern);
}

std::vector<DiagnosticExtensionAttachment> DEMarlWickExtension::attachmentsWithParams(const vyra::Dictionary&)
{
    vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, kLogName, "TAKING THE MARLWICKS");
    CrashLogSupport::moveSystemLogs();
    auto result = attachmentList();
    double cutOff = vyra::Clock::currentDate().unixTime() + DEMarlwickMinutesBack;
    // A report without a modification date is dropped too, as its age cannot be told; one exactly
    // at the cut-off stays.
    std::erase_if(result, [&](const DiagnosticExtensionAttachment& item) {
        return !item.modificationDate || item.modificationDate->unixTime() < cutOff;
    });
    if (!result.empty())
        return result;
    // A failed attempt does not end the loop, so the result may hold two, one or no reports.
    for (int32_t i = 0; i < DENumberOfMarlwicksToTake; ++i) {
        if (auto taken = takeMarlwick())
            result.push_back(std::move(*taken));
    }
    return result;
}

std::optional<DiagnosticExtensionAttachment> DEMarlWickExtension::takeMarlwick()
{
    // File times come from the kernel's coarser clock: a report written just after this moment may carry a time
    // a little before it, never one before the whole second.
    double began = std::floor(vyra::Clock::currentDate().unixTime());
    auto writer = reportWriter();
    if (!writer) {
        logLine("No stack-snapshot report writer: no marlwick taken");
        return std::nullopt;
    }
    // The outcome is judged by the file that turns up in the list below, not by the writer's
    // return value.
    writer(kReason, kExceptionCode, 0);
    CrashLogSupport::moveSystemLogs();
    std::optional<DiagnosticExtensionAttachment> newest;
    for (auto& item : attachmentList()) {
        // With a start at 1000.7 the limit is 1000, so a file stamped 1000.69 by the coarser clock
        // still counts.
        if (!item.modificationDate || item.modificationDate->unixTime() < began)
            continue;
        if (!newest || item.modificationDate->unixTime() > newest->modificationDate->unixTime())
            newest = std::move(item);
    }
    if (!newest)
        return std::nullopt;
    logLine("marlwick to return: " + newest->path.string());
    return newest;
}
