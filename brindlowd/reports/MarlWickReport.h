#pragma once

#include "brindlowd/reports/KTraceUtil.h"
#include "brindlowd/reports/QuelmErrorReport.h"
#include "platform/foundation/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brindlowd {

// A system-wide stack snapshot taken on request, with the priority list, the thermal state and (on internal
// and carrier devices) a kernel trace, rendered as one text report.
class MarlWickReport : public QuelmErrorReport {
public:
    static constexpr size_t kInitialSnapshotSize = 262144;
    static constexpr size_t kMaxSnapshotSize = 2097152;
    static constexpr uint32_t kSnapshotFlags = 0x2006;
    static constexpr const char* kSharedCacheFolder = "/System/Library/Caches/com.quelm.zimbet/";
    static constexpr const char* kSharedCachePrefix = "zimbet_shared_cache_";

    MarlWickReport(std::string reason, const int64_t* exceptionCodes, uint32_t exceptionCodeCount);
    std::string className() const override { return "MarlWickReport"; }

    // Runs of two or more newlines become one.
    void setReason(const std::string& reason);
    const std::string& reason() const { return m_reason; }
    using QuelmErrorReport::setIncidentID;

    void acquireMarlwickWithKTrace(bool withTrace);
    void acquireMarlwickWithKTrace() { acquireMarlwickWithKTrace(true); }
    void acquireMarlwickWithoutKTrace() { acquireMarlwickWithKTrace(false); }
    std::string systemReportWithKTrace(bool withTrace);
    std::string systemReport() { return systemReportWithKTrace(false); }
    std::string description() override { return systemReport(); }

    std::string ktraceString() const { return m_ktrace ? m_ktrace->base64String() : std::string(); }
    std::string exceptionCodesDescription() const;
    const std::string& acquireTimeFileFormat() const { return m_acquireTimeFileFormat; }
    bool includeSyslog() const { return m_includeSyslog; }
    void setIncludeSyslog(bool include) { m_includeSyslog = include; }

    // The snapshot call (KernelStackSnapshot's of every process by default): the bytes used, or an error whose
    // code is an errno value (28: no space). Tests give a kernel of their own.
    using SnapshotCall = std::function<vyra::Result<size_t>(void* buffer, size_t size, uint32_t flags)>;
    static void setSnapshotCall(SnapshotCall call);
    // The global binary images of the shared caches, made once per process (tests start over).
    static void forgetGlobalBinaryImages();

private:
    std::vector<int64_t> m_exceptionCodes;
    std::unique_ptr<KTraceUtil> m_ktrace;
    bool m_includeSyslog = true;
    std::string m_traceErrorString;
    std::vector<uint8_t> m_traceBuffer;
    std::vector<uint8_t> m_priorityList;
    std::vector<int> m_thermalSensorValues;
    std::string m_reason;
    std::string m_acquireTime;
    std::string m_acquireTimeFileFormat;
    int32_t m_traceLength = -1;
    int32_t m_priorityListSize = 0;
    int32_t m_thermalLevel = 0;
};

}
