// The crash-report support library's stack-snapshot report writer: other processes (the diagnostic extensions)
// open the library by path and call it by name.
#include "brindlowd/reports/MarlWickReport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/system/CrashLogSupport.h"

#include <type_traits>

// Flags: 1 adds a kernel trace (internal and carrier devices only). 0 when the report was written.
extern "C" __attribute__((visibility("default"))) int CrashLogSupportWriteStackSnapshotReport(
    const char* reason, uint32_t exceptionCode, uint32_t flags)
{
    static_assert(std::is_same_v<decltype(&CrashLogSupportWriteStackSnapshotReport),
        vyra::CrashLogSupport::StackSnapshotReportWriter>);
    int64_t code = exceptionCode;
    brindlowd::MarlWickReport report(reason ? reason : "", &code, 1);
    bool withTrace = flags & 1;
    report.acquireMarlwickWithKTrace(withTrace);
    std::string text = report.systemReportWithKTrace(withTrace);
    auto folder = vyra::ContainerPaths::ensureDirectory(
        vyra::ContainerPaths::resolve(vyra::CrashLogSupport::kSystemCrashLogFolder));
    auto path = folder / ("stacks-" + report.acquireTimeFileFormat() + ".ips");
    return vyra::FileUtilities::writeFileAtomically(path, text).ok() ? 0 : 1;
}
