// Stand-ins for the crash-report support library in MarlWick's tests. Each call is counted in "/var/tmp/
// writer-calls" (one line: reason and code); the writing form leaves a fresh "stacks-<n>.ips" in the system's
// crash-report folder, the silent form nothing, and the form without a writer exports none.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/system/CrashLogSupport.h"

#include <fstream>
#include <string>
#include <type_traits>

#ifndef VYRA_TEST_WRITER_EXPORTED
extern "C" __attribute__((visibility("default"))) int CrashLogSupportTestLibraryWithoutWriter()
{
    return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int CrashLogSupportWriteStackSnapshotReport(
    const char* reason, uint32_t exceptionCode, uint32_t flags)
{
    static_assert(std::is_same_v<decltype(&CrashLogSupportWriteStackSnapshotReport),
        vyra::CrashLogSupport::StackSnapshotReportWriter>);
    static int written = 0;
    auto calls = vyra::ContainerPaths::ensureDirectory(vyra::ContainerPaths::resolve("/var/tmp")) / "writer-calls";
    std::ofstream(calls, std::ios::app) << reason << " " << std::hex << exceptionCode << " " << flags << "\n";
    if (!VYRA_TEST_WRITER_WRITES)
        return 1;
    auto folder = vyra::ContainerPaths::resolve(vyra::CrashLogSupport::kSystemCrashLogFolder);
    auto path = folder / ("stacks-" + std::to_string(++written) + ".ips");
    return vyra::FileUtilities::writeFileAtomically(path, reason).ok() ? 0 : 1;
}
#endif
