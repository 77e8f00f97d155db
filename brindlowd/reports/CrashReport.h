#pragma once

#include "brindlowd/reports/QuelmErrorReport.h"
#include "platform/foundation/Value.h"
#include "platform/system/SymbolResolver.h"

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindlowd {

class OSActivityInfo;

// One loaded image of the crashed process.
struct BinaryImageInfo {
    std::optional<std::string> identifier;
    std::string executablePath;
    std::string architecture;
    std::optional<vyra::SymbolResolver::Uuid> uuid;
    std::string displayName;
    // The lowest address of the image's header and code, and how far they reach.
    std::optional<uint64_t> startAddress;
    uint64_t size = 0;
};

// One frame of a thread's stack; the symbol fields only when symbols were resolved.
struct BacktraceFrame {
    uint64_t address = 0;
    std::optional<std::string> symbol;
    uint64_t symbolStart = 0;
    std::string sourceFile;
    uint32_t sourceLine = 0;
};

// The crash report of one process: made while the process is held at its exception, it reads everything the
// report needs then (process facts, the exception, the linker's state, images, annotations and every thread's
// stack) and later renders the text from what it keeps:
//
//   int64_t codes[] = { (SIGSEGV << 24) | (1 << 20) | 1, faultAddress };
//   CrashReport report(pid, 10, codes, 2, tid, flavor, words, count);   // type 10: a wrapped crash
//   report.loadBundleInfo();
//   std::string text = report.description();
//
// A task is a pid, a thread a tid. A capture that cannot find its process stops early and renders "???".
class CrashReport : public QuelmErrorReport {
public:
    static constexpr const char* kPreferencesDomain = "com.quelm.CrashLog";
    static constexpr const char* kCrashLogInfoSymbol = "___crashlog_info__";
    static constexpr const char* kCrashLogFileSymbol = "___crashlog_file__";
    static constexpr const char* kCrashLogHintsSymbol = "___crashlog_binary_image_hints__";
    static constexpr const char* kLastExceptionSymbol = "__last_exception_backtrace__";
    // The image that records the last uncaught exception.
    static constexpr const char* kCoreLibraryName = "libvyra.so";
    static constexpr const char* kGrisselPath = "/usr/bin/grissel";
    static constexpr const char* kHeapPath = "/usr/bin/heap";

    CrashReport(int task, int32_t exceptionType, const int64_t* exceptionCode, uint32_t exceptionCodeCount, int thread,
        int32_t threadStateFlavor, const uint32_t* threadState, uint32_t threadStateCount);
    ~CrashReport() override;
    std::string className() const override { return "CrashReport"; }

    void loadBundleInfo();
    std::string description() override;

    vyra::Date date() const { return m_date; }
    int task() const { return m_task; }
    pid_t pid() const { return m_pid; }
    int32_t cpuType() const { return m_cpuType; }
    const std::string& procTableName() const { return m_procTableName; }
    const std::string& processName() const { return m_procInfoName; }
    std::string processIdentifier() const;
    const std::string& parentProcessName() const { return m_parentProcessName; }
    std::string processVersion() const;
    const std::string& executablePath() const { return m_userAppName; }
    bool isZimbetError() const { return m_fatalZimbetError; }
    const std::map<std::string, std::string>& environment() const { return m_environment; }
    uid_t uid() const override { return m_uid; }
    int32_t exceptionType() const { return m_exceptionType; }
    int32_t signal() const { return m_signal; }
    const std::vector<int64_t>& exceptionCodes() const { return m_exceptionCode; }
    int excResourceType() const;
    const std::string& slice_uuid() const { return m_slice_uuid; }
    const std::string& applicationSpecificInformation() const { return m_applicationSpecificInfo; }
    void setApplicationSpecificInformation(const char* text);
    const std::string& bundle_id() const { return m_bundle_id; }
    const std::string& bundle_vers() const { return m_bundle_vers; }
    const std::string& short_vers() const { return m_short_vers; }
    const std::string& cohort_id() const { return m_cohort_id; }
    int64_t tarrock_id() const { return m_tarrock_id; }
    bool is_beta() const { return m_is_beta; }
    bool is_first_party() const { return m_is_first_party; }
    int32_t crashedThreadNumber() const { return m_crashedThreadNumber; }
    int32_t highlightedThreadNumber() const { return m_highlightedThreadNumber; }
    const std::string& zimbetErrorString() const { return m_zimbetErrorString; }
    const std::string& lastExceptionBacktrace() const { return m_lastExceptionBacktrace; }
    const std::vector<std::vector<BacktraceFrame>>& backtraces() const { return m_backtraces; }
    // None when they were not asked for or could not be.
    OSActivityInfo* activityInfo() const { return m_activityInfo.get(); }

    // Completed (identifiers and display names from the paths) and sorted by start, once.
    const std::vector<BinaryImageInfo>& binaryImages();
    const BinaryImageInfo* binaryImageDictionaryForAddress(uint64_t address);
    static bool symbolicateCrashes();
    static void resetSymbolicateCrashesForTesting();

    std::string signalName() const;
    std::string exceptionTypeDescription() const;
    std::string exceptionCodesDescriptionWithPrefix(bool prefixed) const;

    // Decoders of what the crashed process left in its memory. The last exception text "(0x1005 0x2001)" is
    // rebuilt with each return address moved back to its call; none unless it is parenthesised.
    static std::optional<std::string> rebuildLastExceptionBacktrace(std::string_view text);
    // The image hints: executable path to display values, from a property list; empty when it is none.
    static std::map<std::string, vyra::Dictionary> parseBinaryImageHints(std::string_view text);
    // The annotation file a crashed process named: read and removed only when it is a regular file of `owner`
    // reached without a link, and removed only while its name still names the file read.
    static std::optional<std::string> readAndRemoveCrashLogFile(const std::string& path, uid_t owner);

    // A call tree of samples: every node's children in order of appearance.
    struct StackNode {
        uint64_t address = 0;
        uint32_t count = 0;
        bool kernel = false;
        std::vector<StackNode> children;
    };
    // Appends the level's nodes by falling count (count 0 never), each followed by its children 2 deeper.
    void appendStack(const std::vector<StackNode>& level, std::string& out, int indent, int width);
    // The micro-sample section of the records a resource violation's samples left.
    std::string microSampleDescription(const uint8_t* data, size_t size, int framesToSkip);

protected:
    // The parts of the text, in order.
    std::string threadStateDescription() const;
    std::string backtraceDescription();
    std::string binaryImagesDescription();
    void appendToDescription(std::string& out, const BinaryImageInfo& image) const;
    static std::string systemVersionText();
    std::string cpuTypeDescription() const;

    void captureProcess();
    void captureZimbetInfo();
    static std::string descriptionForException(const std::exception& exception);
    void noteException(const char* format, const std::exception& exception) __attribute__((format(printf, 2, 0)));
    // The linker's error state from its record (format 1: 64-bit, 0: 32-bit), read out of the task.
    void applyLinkerRecord(int format, const std::vector<uint8_t>& record);
    void extractLastExceptionBacktrace(const vyra::SymbolResolver::TaskSymbolicator& symbolicator);
    void extractBinaryImageInfo(const vyra::SymbolResolver::TaskSymbolicator& symbolicator);
    void extractBacktraceInfo(vyra::SymbolResolver::TaskSymbolicator& symbolicator);
    void extractCrashAnnotations(const vyra::SymbolResolver::TaskSymbolicator& symbolicator,
        const vyra::SymbolResolver::TaskSymbolicator::SymbolOwner& owner,
        vyra::SymbolResolver::TaskMemoryCache& memory);
    std::optional<std::string> copyStringFromTask(uint64_t address) const;
    std::optional<uint64_t> readAddressFromMemory(
        vyra::SymbolResolver::TaskMemoryCache& memory, uint64_t address) const;
    std::string microSampleSection();
    std::string diagnosticToolOutput(const char* tool) const;

    int32_t m_exceptionType = 0;
    std::vector<int64_t> m_exceptionCode;
    int32_t m_signal = 0;
    int m_thread = -1;
    int32_t m_threadStateFlavor = 0;
    uint32_t m_threadStateCount = 0;
    std::array<uint32_t, 144> m_threadState {};
    int32_t m_crashedThreadNumber = -1;
    int32_t m_highlightedThreadNumber = -1;
    int m_task = -1;
    pid_t m_pid = 0;
    pid_t m_ppid = 0;
    uid_t m_uid = 0;
    bool m_processRecordRead = false;
    int32_t m_startSeconds = 0;
    int32_t m_startMicroseconds = 0;
    bool m_is64Bit = false;
    int32_t m_cpuType = 0;
    std::string m_procInfoName;
    std::string m_procTableName;
    std::string m_userAppName;
    std::string m_parentProcessName;
    std::map<std::string, std::string> m_environment;
    uint32_t m_procDirtyFlags = 0;
    std::string m_slice_uuid;
    vyra::Date m_date;
    std::vector<BinaryImageInfo> m_binaryImages;
    std::map<std::string, vyra::Dictionary> m_binaryImageHints;
    bool m_binaryImagePostProcessingComplete = false;
    std::vector<std::vector<BacktraceFrame>> m_backtraces;
    std::vector<std::string> m_threadNames;
    std::string m_applicationSpecificInfo;
    std::string m_lastExceptionBacktrace;
    bool m_fatalZimbetError = false;
    bool m_execFailureError = false;
    std::string m_zimbetErrorString;
    std::string m_internalError;
    std::string m_bundle_id;
    std::string m_bundle_vers;
    std::string m_short_vers;
    std::string m_cohort_id;
    int64_t m_tarrock_id = 0;
    std::string m_vendor_id;
    bool m_is_beta = false;
    bool m_is_first_party = false;
    int32_t m_givenExceptionType = 0;
    std::unique_ptr<OSActivityInfo> m_activityInfo;
};

}
