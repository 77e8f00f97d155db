/*
 * Gathers the state of a failed process while it still exists and turns it into the text of a
 * crash report. The constructor decodes the exception words, then captureProcess reads the process
 * record, images, stacks and linker error into members, logging many of the steps that fail.
 * loadBundleInfo works from the executable path found there, so it has to run after construction
 * and before description for the bundle fields to show. description formats what was gathered and
 * asks for syslog, micro samples and tool output at that moment. Image names and order are settled
 * on the first call of binaryImages.
 */
#include "brindlowd/reports/CrashReport.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/reports/OSActivityInfo.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/CrashLogSupport.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/system/KernelStackSnapshot.h"
#include "platform/system/ProcessInspector.h"
#include "platform/ui/Calendar.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brindlowd {

namespace {

using vyra::LogLevel;
using Symbolicator = vyra::SymbolResolver::TaskSymbolicator;

constexpr int32_t kExcBadAccess = 1;
constexpr int32_t kExcCrash = 10;
constexpr int32_t kExcResource = 11;
constexpr int32_t kExcGuard = 12;
constexpr int kSigAbrt = 6;
constexpr int kSigKill = 9;
// Bit 3 of the dirty flags. Together with SIGABRT it makes exceptionCodesDescriptionWithPrefix
// report LAUNCH_HANG.
constexpr uint32_t kDirtyLaunchInProgress = 8;

std::shared_ptr<vyra::PrefsDomainStore> crashLogPreferences()
{
    return vyra::PrefsDomainStore::forDomain(CrashReport::kPreferencesDomain);
}

// The POSIX locale is fixed so that the dates in a report do not change with the user's language
// settings.
std::string formatDate(vyra::Date date, const char* pattern)
{
    vyra::DatePatternFormatter formatter(pattern, "en_US_POSIX");
    return formatter.format(date, vyra::Calendar::current());
}

std::string lastComponent(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

bool endsWithLineFeed(const std::string& text)
{
    return !text.empty() && text.back() == '\n';
}

uint64_t pageSize()
{
    return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The cached answer of symbolicateCrashes, shared by all reports in this process: -1 means the
// preference has not been read yet, 0 is off and 1 is on.
std::atomic<int> s_symbolicate { -1 };

}

CrashReport::CrashReport(int task, int32_t exceptionType, const int64_t* exceptionCode, uint32_t exceptionCodeCount,
    int thread, int32_t threadStateFlavor, const uint32_t* threadState, uint32_t threadStateCount)
    : QuelmErrorReport(vyra::CrashLogSupport::kProblemTypeCrash)
{
    m_thread = thread;
    m_threadStateFlavor = threadStateFlavor;
    // The count is cut to the size of m_threadState, so surplus words are dropped and the copy
    // below stays inside the array.
    m_threadStateCount = std::min<uint32_t>(threadStateCount, static_cast<uint32_t>(m_threadState.size()));
    if (threadState && threadStateCount)
        std::copy(threadState, threadState + m_threadStateCount, m_threadState.begin());
    m_exceptionType = exceptionType;
    // Kept apart because m_exceptionType may be replaced a few lines below. captureProcess has to
    // know what was delivered, for example to find the pid in the codes of an EXC_CRASH.
    m_givenExceptionType = exceptionType;
    if (exceptionCode)
        m_exceptionCode.assign(exceptionCode, exceptionCode + exceptionCodeCount);
    if (m_exceptionType == kExcCrash && !m_exceptionCode.empty()) {
        // An EXC_CRASH packs three values into its first code: the signal in bits 24 to 31, the
        // underlying exception type in bits 20 to 23 and that exception's own code in the low 20
        // bits. For 0x0B100001 the signal is 11 (SIGSEGV), the type becomes 1 (EXC_BAD_ACCESS) and
        // the code left behind is 1, later printed as KERN_INVALID_ADDRESS. An underlying type of
        // 0 leaves the type at EXC_CRASH.
        uint64_t first = static_cast<uint64_t>(m_exceptionCode[0]);
        m_signal = static_cast<int32_t>((first >> 24) & 0xFF);
        if (int32_t underlying = static_cast<int32_t>((first >> 20) & 0xF))
            m_exceptionType = underlying;
        m_exceptionCode[0] = static_cast<int64_t>(first & 0xFFFFF);
    }
    m_date = vyra::Clock::currentDate();
    m_task = task;
    // Comes last because it depends on the signal, the given type, the codes, the thread and the
    // task set above.
    captureProcess();
}

void CrashReport::captureProcess()
{
    // A task of -1 means the caller has no task for the process. An EXC_CRASH then names it by pid
    // in the second code, and the task is looked up from that.
    if (m_task == -1 && m_givenExceptionType == kExcCrash && m_exceptionCode.size() >= 2) {
        m_pid = static_cast<pid_t>(static_cast<uint32_t>(m_exceptionCode[1]));
        auto task = vyra::ProcessInspector::taskForPid(m_pid);
        if (!task) {
            // errno is copied at once, since the formatting and logging that follow may change it.
            int error = errno;
            QuelmErrorReport::logLineSafely(LogLevel::Error,
                brindlowFormat("Unable to find the task of pid %d: error %d (%s)", m_pid, error, std::strerror(error)));
            return;
        }
        m_task = *task;
    }
    // Reached with a pid of 0 when the codes did not supply one; the pid is then derived from the
    // task.
    if (m_pid == 0) {
        auto pid = vyra::ProcessInspector::pidForTask(m_task);
        if (!pid) {
            QuelmErrorReport::logLineSafely(LogLevel::Error,
                brindlowFormat("pid_for_task(%x) failed with error %d: %s", static_cast<unsigned>(m_task), ESRCH,
                    std::strerror(ESRCH)));
            return;
        }
        m_pid = *pid;
    }
    // Tests the type as delivered, so a crash whose type was unpacked into another one, such as
    // EXC_RESOURCE, is still attached to. A failed attach is logged and the capture goes on.
    if ((m_givenExceptionType == kExcBadAccess || m_givenExceptionType == kExcCrash) && m_pid) {
        if (int error = vyra::ProcessInspector::attachAsDebugger(m_pid))
            QuelmErrorReport::logLineSafely(LogLevel::Error,
                brindlowFormat("ptrace() attach failed with error %d: %s", error, std::strerror(error)));
    }
    // The dirty flags matter for the LAUNCH_HANG text alone, which also requires SIGABRT, so they
    // are not read for other signals.
    if (m_signal == kSigAbrt) {
        if (auto flags = vyra::ProcessInspector::dirtyFlags(m_pid)) {
            m_procDirtyFlags = *flags;
        } else {
            int error = errno;
            QuelmErrorReport::logLineSafely(LogLevel::Error,
                brindlowFormat("Unable to read the dirty state of pid %d: result -1, errno %d", m_pid, error));
        }
    }
    if (auto record = vyra::ProcessInspector::processRecord(m_pid)) {
        // Tells a real user id of 0 from one that was never read. extractCrashAnnotations refuses
        // to open files without it, so this has to be set before the images are walked.
        m_processRecordRead = true;
        m_ppid = record->parentPid;
        m_uid = record->effectiveUid;
        m_is64Bit = record->is64Bit;
        m_startSeconds = record->startSeconds;
        m_startMicroseconds = record->startMicroseconds;
    }
    if (m_pid) {
        if (auto uuid = vyra::ProcessInspector::executableUuid(m_pid))
            m_slice_uuid = vyra::SymbolResolver::uuidText(*uuid);
        // The cast to unsigned char in the lambda keeps tolower defined for bytes above 127, which
        // are negative where char is signed.
        std::transform(m_slice_uuid.begin(), m_slice_uuid.end(), m_slice_uuid.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    }
    if (auto info = vyra::SymbolResolver::processInfo(m_pid)) {
        m_environment = info->environment;
        m_cpuType = info->cpuType;
        // A 64-bit process reported with the plain CPU type gets the 64-bit mark 0x1000000 added:
        // 7 becomes 0x1000007, which cpuTypeDescription prints as X86-64. 18 becomes 0x1000012,
        // which has no name there and prints as 01000012.
        if (info->is64Bit && m_cpuType == 7)
            m_cpuType = 0x1000007;
        else if (info->is64Bit && m_cpuType == 18)
            m_cpuType = 0x1000012;
        m_procInfoName = info->name;
        m_procTableName = info->tableName;
        m_userAppName = info->executablePath;
    } else {
        QuelmErrorReport::logLineSafely(
            LogLevel::Error, brindlowFormat("Unable to create process info object for pid %d", m_pid));
    }
    if (auto parent = vyra::SymbolResolver::processInfo(m_ppid))
        m_parentProcessName = parent->name;
    else
        QuelmErrorReport::logLineSafely(
            LogLevel::Warning, brindlowFormat("Unable to create process info object for pid %d", m_ppid));

    if (m_task == 0) {
        QuelmErrorReport::logLineSafely(
            LogLevel::Warning, brindlowFormat("Failed to determine task_t for %s[%d]", m_procInfoName.c_str(), m_pid));
    } else if (auto symbolicator = Symbolicator::create(m_pid)) {
        extractLastExceptionBacktrace(*symbolicator);
        // What a walk gathered before it failed stays; the failure is told in the text.
        try {
            extractBinaryImageInfo(*symbolicator);
        } catch (const std::exception& exception) {
            noteException("[CrashReport _extractBinaryImageInfoUsingSymbolicator] caught exception: %s %s", exception);
        }
        try {
            extractBacktraceInfo(*symbolicator);
        } catch (const std::exception& exception) {
            noteException("[CrashReport _extractBacktraceInfoUsingSymbolicator:] caught exception: %s %s", exception);
        }
        // Runs after the stack walk. Where the linker record holds a message, its flag replaces
        // the m_execFailureError that the walk may have set from a symbol name.
        captureZimbetInfo();
    } else {
        QuelmErrorReport::logLineSafely(LogLevel::Warning,
            brindlowFormat("Unable to create symbolicator for %s[%d]", m_procInfoName.c_str(), m_pid));
    }
    // For this one process the activity part is skipped, so its report has no breadcrumbs and
    // carries version 104 instead of 105.
    if (m_procInfoName == "diagnosticsd")
        return;
    bool exists = false;
    bool wanted = vyra::PrefsDomainStore::forDomain(kPreferencesDomain, "user", vyra::PrefsDomainStore::Host::Current)
                      ->boolForKey("Diagnostics", &exists);
    // A missing preference counts as consent; an explicit false is needed to leave the activity
    // information out.
    if (exists && !wanted)
        return;
    m_activityInfo = OSActivityInfo::create(m_pid, m_thread, m_task);
    if (!m_activityInfo)
        QuelmErrorReport::logLineSafely(LogLevel::Error, "Failed while requesting activity/breadcrumb diagnostics");
}

CrashReport::~CrashReport() = default;

std::string CrashReport::descriptionForException(const std::exception& exception)
{
    // Its description, then one line per return address; a C++ exception carries none.
    return std::string(exception.what()) + "\n";
}

// Logs a failed walk and keeps its text for the "Error Formulating Crash Report" section. The
// format must take two strings, the second of which is empty here. If both walks fail, each gets
// its log line but m_internalError holds the later one.
void CrashReport::noteException(const char* format, const std::exception& exception)
{
    QuelmErrorReport::logLineSafely(LogLevel::Error, brindlowFormat(format, exception.what(), ""));
    m_internalError = descriptionForException(exception);
}

// Asks for the address and format of the linker's own record in the process, then reads that
// record from its memory. A failed query or an unknown format is itself reported as a linker
// error; a record that cannot be read leaves the members as they are.
void CrashReport::captureZimbetInfo()
{
    auto info = vyra::ProcessInspector::linkerInformation(m_pid);
    if (!info) {
        int error = errno;
        m_fatalZimbetError = true;
        m_zimbetErrorString = brindlowFormat("TASK_ZIMBET_INFO failed: %s", std::strerror(error));
        return;
    }
    if (info->format != 0 && info->format != 1) {
        m_fatalZimbetError = true;
        m_zimbetErrorString = "TASK_ZIMBET_INFO failed with unknown type";
        return;
    }
    vyra::SymbolResolver::TaskMemoryCache memory(m_pid);
    if (auto record = memory.read(info->address, info->format == 1 ? 112 : 60))
        applyLinkerRecord(info->format, *record);
}

// Turns the linker's record into the error text of the report. The offsets depend on the pointer
// width: in the 64-bit record the linker version pointer is at 48, the message pointer at 56 and
// the flags at 64, in the 32-bit one at 28, 32 and 36.
void CrashReport::applyLinkerRecord(int format, const std::vector<uint8_t>& record)
{
    // Format 1 is the 64-bit record, format 0 the 32-bit one.
    size_t recordSize = format == 1 ? 112 : 60, messageAt = format == 1 ? 56 : 32, flagsAt = format == 1 ? 64 : 36,
           versionAt = format == 1 ? 48 : 28, pointerWidth = format == 1 ? 8 : 4;
    // The offsets used below all lie inside recordSize, so this one check covers every read by
    // field.
    if (record.size() < recordSize)
        return;
    // Copies the bytes into the low end of a zeroed 64-bit value, so narrow fields come out right
    // on a little-endian machine. width must not exceed 8.
    auto field = [&](size_t at, size_t width) {
        uint64_t value = 0;
        std::memcpy(&value, record.data() + at, width);
        return value;
    };
    uint64_t version = field(0, 4);
    uint64_t message = field(messageAt, pointerWidth);
    // A record of version 4 or lower, or one with a null message, is taken as no error and leaves
    // the error flags untouched.
    if (version <= 4 || message == 0)
        return;
    m_fatalZimbetError = true;
    m_execFailureError = field(flagsAt, 1) & 1;
    // An unreadable message becomes an empty text and then a bare line feed, so the version line
    // below still starts on a line of its own.
    std::string text = copyStringFromTask(message).value_or("");
    if (!endsWithLineFeed(text))
        text += "\n";
    std::string linkerVersion = copyStringFromTask(field(versionAt, pointerWidth)).value_or("");
    brindlowAppendFormat(text, "  Zimbet Version: %s\n", linkerVersion.c_str());
    m_zimbetErrorString = std::move(text);
}

// Reads a C string from the process. No value comes back for a null address or when nothing at all
// can be read at it; a string that starts with NUL gives an empty text. A string cut short by the
// size limit or by an unreadable page is returned as far as it went.
std::optional<std::string> CrashReport::copyStringFromTask(uint64_t address) const
{
    if (!address)
        return std::nullopt;
    // At most two pages, and never past the first page that cannot be read.
    std::string text;
    uint64_t limit = 2 * pageSize();
    for (uint64_t at = address; at < address + limit;) {
        // Each chunk ends at a page boundary or at the limit, so an unreadable page does not cost
        // the text of the page before it. With 4096-byte pages and address 0x1F00 the chunks end
        // at 0x2000, 0x3000 and 0x3F00, which makes 256, 4096 and 3840 bytes.
        uint64_t chunkEnd = std::min((at & ~(pageSize() - 1)) + pageSize(), address + limit);
        std::vector<char> chunk(chunkEnd - at);
        size_t read = vyra::ProcessInspector::readMemory(m_pid, at, chunk.data(), chunk.size());
        if (read == 0)
            return text.empty() && at == address ? std::nullopt : std::optional<std::string>(text);
        auto nul = std::find(chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(read), '\0');
        text.append(chunk.begin(), nul);
        if (nul != chunk.begin() + static_cast<ptrdiff_t>(read))
            return text;
        // Advances by what was really read, so a short read is continued from where it stopped.
        at += read;
    }
    return text;
}

// Reads one pointer at the width of the process, 8 bytes or 4, and widens it with zeros. It relies
// on m_is64Bit, so the process record has to be read first.
std::optional<uint64_t> CrashReport::readAddressFromMemory(
    vyra::SymbolResolver::TaskMemoryCache& memory, uint64_t address) const
{
    size_t width = m_is64Bit ? 8 : 4;
    auto bytes = memory.read(address, width);
    if (!bytes)
        return std::nullopt;
    uint64_t value = 0;
    std::memcpy(&value, bytes->data(), width);
    return value;
}

// Looks in the core library for the text of the last uncaught exception's return addresses. The
// symbol's address is the start of the text itself, not of a pointer to it as in
// extractCrashAnnotations. The first symbol with readable text ends the search, even if that text
// does not have the expected form.
void CrashReport::extractLastExceptionBacktrace(const Symbolicator& symbolicator)
{
    for (const auto& owner : symbolicator.symbolOwners()) {
        if (owner.name != kCoreLibraryName)
            continue;
        for (const auto& symbol : symbolicator.symbolsWithName(owner, kLastExceptionSymbol)) {
            auto text = copyStringFromTask(symbol.address);
            if (!text)
                continue;
            if (auto rebuilt = rebuildLastExceptionBacktrace(*text))
                m_lastExceptionBacktrace = *rebuilt;
            return;
        }
    }
}

// Rewrites a list such as "(0x1005 0x2008)" so that return addresses point back into the calls
// that made them. Text without the enclosing brackets gives no value; inside them spaces are kept,
// other stray characters are dropped and the first closing bracket ends the list.
std::optional<std::string> CrashReport::rebuildLastExceptionBacktrace(std::string_view text)
{
    if (text.empty() || text.front() != '(' || text.back() != ')')
        return std::nullopt;
    std::string out = "(";
    for (size_t i = 1; i < text.size();) {
        char c = text[i];
        if (c == ' ') {
            out += ' ';
            ++i;
        } else if (c == ')') {
            out += ')';
            break;
        } else if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            size_t end = i + 2;
            uint64_t value = 0;
            while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) {
                char d = text[end];
                value = value * 16
                    + static_cast<uint64_t>(
                        std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : (std::tolower(d) - 'a' + 10));
                ++end;
            }
            // Subtracting 4 steps back from the return address, and clearing bit 0 removes the
            // Thumb mark of ARM code. 0x1005 becomes 0x1001 and then 0x1000; 0x2008 becomes
            // 0x2004.
            brindlowAppendFormat(out, "0x%llx", static_cast<unsigned long long>((value - 4) & ~uint64_t(1)));
            i = end;
        } else {
            ++i;
        }
    }
    return out;
}

// Reads a property list that maps image paths to dictionaries of hints. Text that does not parse
// gives an empty map, and an entry that is not a dictionary is left out without affecting the
// others.
std::map<std::string, vyra::Dictionary> CrashReport::parseBinaryImageHints(std::string_view text)
{
    std::map<std::string, vyra::Dictionary> hints;
    auto parsed = vyra::PropertyListCodec::parse(vyra::Data(text.begin(), text.end()));
    if (!parsed.ok() || !parsed->isDictionary())
        return hints;
    for (const auto& [path, values] : parsed->dictionary()) {
        if (values.isDictionary())
            hints[path] = values.dictionary();
    }
    return hints;
}

// Returns the text of a log file that the crashed process named in its memory, and removes the
// file. The path must be absolute, and its last component must be a regular file, not a symbolic
// link, that belongs to owner. Any other case gives no value and leaves the file in place.
std::optional<std::string> CrashReport::readAndRemoveCrashLogFile(const std::string& path, uid_t owner)
{
    std::filesystem::path file(path);
    std::string name = file.filename().string();
    if (!file.is_absolute() || name.empty() || name == "." || name == "..")
        return std::nullopt;
    // The folder is held open so that the open, the later check and the removal all work in the
    // same directory, even if the path to it changes meanwhile.
    vyra::FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::nullopt;
    // Non-blocking, so that a pipe planted under the name cannot hold the reporter.
    vyra::FileDescriptor fd(::openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat opened;
    // The checks are made on the open descriptor, so they describe the very file that is read,
    // whatever the name points to by then.
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != owner)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // A read error ends the loop just as the end of the file does, and the text read so far is
        // kept.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    struct stat named;
    // The name is removed if it still stands for the file that was read, judged by device and
    // inode. A file put under the same name in the meantime stays, and the text is returned either
    // way.
    if (::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino)
        ::unlinkat(folder.get(), name.c_str(), 0);
    return text;
}

// Collects what one image left for the crash log: a message, a file with more text, and hints
// about binary images. All three symbols hold a pointer to a C string, so it takes one read for
// the pointer and another for the text; a null pointer means nothing was left.
void CrashReport::extractCrashAnnotations(const Symbolicator& symbolicator, const Symbolicator::SymbolOwner& owner,
    vyra::SymbolResolver::TaskMemoryCache& memory)
{
    for (const auto& symbol : symbolicator.symbolsWithName(owner, kCrashLogInfoSymbol)) {
        auto pointer = readAddressFromMemory(memory, symbol.address);
        if (!pointer || !*pointer)
            continue;
        auto text = copyStringFromTask(*pointer);
        if (text && !text->empty())
            brindlowAppendFormat(m_applicationSpecificInfo, "%s\n", text->c_str());
    }
    for (const auto& symbol : symbolicator.symbolsWithName(owner, kCrashLogFileSymbol)) {
        auto pointer = readAddressFromMemory(memory, symbol.address);
        if (!pointer || !*pointer)
            continue;
        auto path = copyStringFromTask(*pointer);
        // Without the process's record its user is unknown, and 0 would pass for root's files.
        if (!path || path->empty() || !m_processRecordRead)
            continue;
        auto text = readAndRemoveCrashLogFile(*path, m_uid);
        if (text && !text->empty())
            brindlowAppendFormat(m_applicationSpecificInfo, "%s\n", text->c_str());
    }
    // Just the first hints symbol is used. The map is replaced and not merged, so an image walked
    // later with hints of its own displaces those of an earlier one.
    auto hints = symbolicator.symbolsWithName(owner, kCrashLogHintsSymbol);
    if (hints.empty())
        return;
    if (hints.size() >= 2)
        QuelmErrorReport::logLineSafely(LogLevel::Warning,
            brindlowFormat(
                "Found more than one __crashlog_binary_image_hints__ symbol for symbolOwner %s in process %s[%d]",
                owner.path.c_str(), m_procInfoName.c_str(), m_pid));
    auto pointer = readAddressFromMemory(memory, hints.front().address);
    if (!pointer || !*pointer)
        return;
    if (auto text = copyStringFromTask(*pointer))
        m_binaryImageHints = parseBinaryImageHints(*text);
}

void CrashReport::extractBinaryImageInfo(const Symbolicator& symbolicator)
{
    m_binaryImages.clear();
    // Cleared here because extractCrashAnnotations appends to it image by image.
    m_applicationSpecificInfo.clear();
    bool symbolicate = symbolicateCrashes();
    std::optional<vyra::SymbolResolver::TaskMemoryCache> memory;
    // Without the symbolication preference there is no memory cache and the annotations of the
    // images are not read, so no file of the process is opened or removed either.
    if (symbolicate)
        memory.emplace(m_pid);
    for (const auto& owner : symbolicator.symbolOwners()) {
        BinaryImageInfo image;
        if (!owner.name.empty())
            image.identifier = vyra::CodecSupport::isValidUtf8(owner.name) ? owner.name : std::string("unknown-binary");
        image.executablePath = owner.path.empty() ? "" : std::filesystem::path(owner.path).lexically_normal().string();
        image.uuid = owner.uuid;
        image.architecture = owner.architecture;
        // The range of an image spans its text segments and its header; other segments do not
        // count. high is the last address inside, so __TEXT at 0x1000 with size 0x2000 gives a
        // high of 0x2FFF, and 0x2FFF + 1 - 0x1000 gives back 0x2000. An image without such
        // segments gets no start address and is passed over by address lookups and by the printed
        // list.
        std::optional<uint64_t> low, high;
        for (const auto& segment : owner.segments) {
            if (segment.name.compare(0, 6, "__TEXT") != 0 && segment.name != "MACH_HEADER")
                continue;
            low = std::min(low.value_or(segment.start), segment.start);
            high = std::max(high.value_or(0), segment.start + segment.size - 1);
        }
        if (low) {
            image.startAddress = *low;
            image.size = *high + 1 - *low;
        }
        if (memory)
            extractCrashAnnotations(symbolicator, owner, *memory);
        m_binaryImages.push_back(std::move(image));
    }
}

// Samples the threads and stores a name and a list of frames for each, at the same index in
// m_threadNames and m_backtraces, which backtraceDescription depends on. On the way it settles
// which thread crashed and which has the deepest stack. Everything that goes by symbol name
// happens only with symbolication switched on.
void CrashReport::extractBacktraceInfo(Symbolicator& symbolicator)
{
    bool symbolicate = symbolicateCrashes();
    auto samples = symbolicator.sampleThreads();
    if (samples.empty())
        QuelmErrorReport::logLineSafely(
            LogLevel::Warning, brindlowFormat("Unable to sample stacks of %s[%d]", m_procInfoName.c_str(), m_pid));
    size_t deepest = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto& sample = samples[i];
        int32_t index = static_cast<int32_t>(i);
        if (sample.tid == m_thread)
            m_crashedThreadNumber = index;
        // Only a strictly deeper stack moves the highlight: of equal ones the earlier stays.
        if (i == 0 || sample.frames.size() > deepest) {
            m_highlightedThreadNumber = index;
            deepest = sample.frames.size();
        }
        m_threadNames.push_back(sample.name);
        std::vector<BacktraceFrame> frames;
        for (size_t j = 0; j < sample.frames.size(); ++j) {
            BacktraceFrame frame;
            // Bit 0 marks Thumb code on ARM and is not part of the address, so it is cleared
            // before the lookup.
            frame.address = sample.frames[j] & ~uint64_t(1);
            if (symbolicate) {
                auto found = symbolicator.lookUp(frame.address);
                if (found && found->symbol) {
                    const std::string& name = found->symbol->name;
                    // Looks at the innermost frame of the crashed thread alone. A symbol of one of
                    // these two names there shows that the linker gave up or that the new process
                    // could not be started.
                    if (j == 0 && index == m_crashedThreadNumber) {
                        if (name == "zimbet_fatal_error")
                            m_fatalZimbetError = true;
                        if (name == "___NEW_PROCESS_COULD_NOT_BE_EXECD___")
                            m_execFailureError = true;
                    }
                    // For SIGABRT the thread that is inside abort counts as the crashed one,
                    // whatever thread the exception named. The registers handed to the constructor
                    // may belong to another thread, so they are read again for this one. If
                    // several threads have such a frame, the last one stays.
                    if (m_signal == kSigAbrt && (name == "abort" || name == "__abort")) {
                        m_crashedThreadNumber = index;
                        m_thread = sample.tid;
                        if (auto state = vyra::ProcessInspector::threadState(sample.tid)) {
                            m_threadStateCount
                                = std::min<uint32_t>(static_cast<uint32_t>(state->words.size()), m_threadState.size());
                            std::copy_n(state->words.begin(), m_threadStateCount, m_threadState.begin());
                        } else {
                            int error = errno;
                            QuelmErrorReport::logLineSafely(LogLevel::Error,
                                brindlowFormat("Unable to read the registers of the aborting thread: result %d (%s)",
                                    error, std::strerror(error)));
                        }
                    }
                    frame.symbol = name;
                    frame.symbolStart = found->symbol->address;
                    frame.sourceFile = found->sourceFile;
                    frame.sourceLine = found->sourceLine;
                }
            }
            frames.push_back(std::move(frame));
        }
        m_backtraces.push_back(std::move(frames));
    }
}

// Reads the preference once and then answers from s_symbolicate, so a change is not seen until the
// process restarts or the reset below is called. A missing key means off.
bool CrashReport::symbolicateCrashes()
{
    int known = s_symbolicate.load();
    if (known >= 0)
        return known == 1;
    bool exists = false;
    bool wanted = crashLogPreferences()->boolForKey("SymbolicateCrashes", &exists) && exists;
    if (wanted)
        QuelmErrorReport::logLineSafely(LogLevel::Notice, "Symbolication has been requested by preference.");
    s_symbolicate.store(wanted ? 1 : 0);
    return wanted;
}

void CrashReport::resetSymbolicateCrashesForTesting()
{
    s_symbolicate.store(-1);
}

// Finishes the image list on the first call and returns the same list afterwards. The first call
// must come after the images are gathered, since images added later would be neither named nor
// sorted. Pointers from binaryImageDictionaryForAddress stay usable because nothing here changes
// the list after this.
const std::vector<BinaryImageInfo>& CrashReport::binaryImages()
{
    if (m_binaryImagePostProcessingComplete)
        return m_binaryImages;
    for (auto& image : m_binaryImages) {
        std::string name = lastComponent(image.executablePath);
        if (!name.empty())
            image.identifier = name;
        // Hints are keyed by full path and must match the normalized executablePath exactly.
        // Without a display name in the hint, the file name serves.
        auto hint = m_binaryImageHints.find(image.executablePath);
        image.displayName = name;
        if (hint != m_binaryImageHints.end()) {
            auto display = hint->second.find(vyra::ResourceBundle::kDisplayNameKey);
            if (display != hint->second.end() && display->second.isString())
                image.displayName = display->second.toString();
        }
    }
    std::stable_sort(m_binaryImages.begin(), m_binaryImages.end(),
        [](const auto& a, const auto& b) { return a.startAddress.value_or(0) < b.startAddress.value_or(0); });
    m_binaryImagePostProcessingComplete = true;
    return m_binaryImages;
}

const BinaryImageInfo* CrashReport::binaryImageDictionaryForAddress(uint64_t address)
{
    for (const auto& image : binaryImages()) {
        // Subtracting the start before comparing avoids the overflow that start + size could have
        // near the top of the address space. With start 0x1000 and size 0x2000, 0x2FFF is inside
        // and 0x3000 is not.
        if (image.startAddress && *image.startAddress <= address && address - *image.startAddress < image.size)
            return &image;
    }
    return nullptr;
}

int CrashReport::excResourceType() const
{
    if (m_exceptionType != kExcResource || m_exceptionCode.empty())
        return 0;
    // The resource kind is the top three bits of the first code: 0x6000000000000000 gives 3, the
    // memory kind, for which description runs the diagnostic tools. 0 stands for no resource
    // exception.
    return static_cast<int>(static_cast<uint64_t>(m_exceptionCode[0]) >> 61);
}

// Replaces the text gathered from the images instead of adding to it; null clears it.
void CrashReport::setApplicationSpecificInformation(const char* text)
{
    m_applicationSpecificInfo = text ? text : "";
}

std::string CrashReport::processIdentifier() const
{
    return m_bundle_id.empty() ? m_procInfoName : m_bundle_id;
}

std::string CrashReport::processVersion() const
{
    std::string version = m_bundle_vers.empty() ? "???" : m_bundle_vers;
    if (!m_short_vers.empty())
        return version + " (" + m_short_vers + ")";
    return version;
}

// Fills the bundle and store fields from m_userAppName, which captureProcess must have set.
// Without a bundle or an installed record, the process counts as first party and the store fields
// stay as they were.
void CrashReport::loadBundleInfo()
{
    // The enclosing bundle: the nearest folder above the executable that has a bundle identifier.
    for (std::filesystem::path folder = std::filesystem::path(m_userAppName).parent_path();
         !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        auto bundle = vyra::ResourceBundle::bundleWithHostPath(folder);
        if (!bundle || bundle->bundleIdentifier().empty())
            continue;
        m_bundle_id = bundle->bundleIdentifier();
        auto version = bundle->objectForInfoDictionaryKey(vyra::ResourceBundle::kVersionKey);
        if (version.isString())
            m_bundle_vers = version.toString();
        auto shortVersion = bundle->objectForInfoDictionaryKey(vyra::InstalledAppDirectory::kShortVersionKey);
        if (shortVersion.isString())
            m_short_vers = shortVersion.toString();
        break;
    }
    m_is_first_party = true;
    if (m_bundle_id.empty())
        return;
    // An app extension has no application record of its own, so the app that contains it is looked
    // up under the same identifier.
    auto record = vyra::InstalledAppDirectory::applicationRecordForBundleIdentifier(m_bundle_id);
    if (!record || record->bundleLocation.empty())
        record = vyra::InstalledAppDirectory::containingApplicationForPlugInIdentifier(m_bundle_id);
    if (!record)
        return;
    m_tarrock_id = record->storeItemID;
    m_vendor_id = record->vendorIdentifier;
    m_cohort_id = record->storeCohortData;
    m_is_first_party = record->applicationType == vyra::InstalledAppDirectory::kApplicationTypeSystem
        || record->applicationType == vyra::InstalledAppDirectory::kApplicationTypeInternal;
    // The beta entitlement changes the head of the report: description then prints the vendor
    // identifier in place of the device key.
    m_is_beta = std::find(record->entitlements.begin(), record->entitlements.end(), "beta-reports-active")
        != record->entitlements.end();
}

std::string CrashReport::signalName() const
{
    // Indexed by signal number in BSD order, where 10 is SIGBUS and 30 is SIGUSR1. Linux numbers
    // these differently, so the host's own signal names would not fit.
    static constexpr const char* kNames[] = { "", "SIGHUP", "SIGINT", "SIGQUIT", "SIGILL", "SIGTRAP", "SIGABRT",
        "SIGEMT", "SIGFPE", "SIGKILL", "SIGBUS", "SIGSEGV", "SIGSYS", "SIGPIPE", "SIGALRM", "SIGTRM", "SIGURG",
        "SIGSTOP", "SIGTSTP", "SIGCONT", "SIGCHLD", "SIGTTIN", "SIGTTOU", "SIGIO", "SIGXCPU", "SIGXFSZ", "SIGVTALRM",
        "SIGPROF", "SIGWINCH", "SIGINFO", "SIGUSR1", "SIGUSR2" };
    if (m_signal < 0 || m_signal >= static_cast<int32_t>(std::size(kNames)))
        return brindlowFormat("Signal %d", m_signal);
    if (m_signal == kSigKill) {
        constexpr uint32_t kKilledForInvalidSignature = 1u << 24;
        // Asked when the name is needed and not during the capture, so the process must still
        // exist for the more exact text; otherwise plain SIGKILL is returned.
        auto status = vyra::ProcessInspector::codeSigningStatus(m_pid);
        if (status && (*status & kKilledForInvalidSignature))
            return "SIGKILL - CODESIGNING";
    }
    return kNames[m_signal];
}

std::string CrashReport::exceptionTypeDescription() const
{
    static constexpr const char* kNames[] = { nullptr, "EXC_BAD_ACCESS", "EXC_BAD_INSTRUCTION", "EXC_ARITHMETIC",
        "EXC_EMULATION", "EXC_SOFTWARE", "EXC_BREAKPOINT", "EXC_SYSCALL", "EXC_MACH_SYSCALL", "EXC_RPC_ALERT",
        "EXC_CRASH", "EXC_RESOURCE", "EXC_GUARD" };
    if (m_exceptionType >= 1 && m_exceptionType < static_cast<int32_t>(std::size(kNames)))
        return kNames[m_exceptionType];
    // Types without a name are printed as eight hex digits, so 13 becomes 0000000D.
    return brindlowFormat("%08X", static_cast<unsigned>(m_exceptionType));
}

std::string CrashReport::cpuTypeDescription() const
{
    switch (m_cpuType) {
    case 7:
        return "X86";
    case 12:
        return "ARM";
    case 0x1000007:
        return "X86-64";
    default:
        return brindlowFormat("%08X", static_cast<unsigned>(m_cpuType));
    }
}

// Decodes the exception codes into words. With prefixed set the result has labelled lines for the
// report; without it the same facts come in one compact text. Kinds that are not recognised leave
// out empty and fall through to the raw codes at the end.
std::string CrashReport::exceptionCodesDescriptionWithPrefix(bool prefixed) const
{
    std::string out;
    // A code that was not delivered reads as 0, so the decoding below needs no length checks.
    auto code = [&](size_t i) { return i < m_exceptionCode.size() ? static_cast<uint64_t>(m_exceptionCode[i]) : 0; };
    auto subtype = [&] {
        if (prefixed)
            out = "Exception Subtype: ";
    };
    uint64_t first = code(0);
    uint32_t hi = static_cast<uint32_t>(first >> 32);
    // Names the set bits of the upper half, lowest first. For 0x20000005 the kind in the top three
    // bits is 1, and bits 0 and 2 give "DESTROY, SET_CONTEXT". The name table must be in bit
    // order.
    auto guardFlavors = [&](const char* const* names, size_t count) {
        std::string joined;
        for (size_t bit = 0; bit < count; ++bit) {
            if (hi & (1u << bit)) {
                if (!joined.empty())
                    joined += ", ";
                joined += names[bit];
            }
        }
        return joined;
    };
    if (m_exceptionType == kExcGuard) {
        uint32_t kind = hi >> 29;
        if (kind == 1 || kind == 2) {
            static constexpr const char* kPortFlavors[]
                = { "DESTROY", "MOD_REFS", "SET_CONTEXT", "UNGUARDED", "INCORRECT_GUARD" };
            static constexpr const char* kFdFlavors[] = { "CLOSE", "DUP", "SOCKET_IPC", "FILEPORT" };
            subtype();
            out += kind == 1 ? "GUARD_TYPE_MACH_PORT" : "GUARD_TYPE_FD";
            std::string names = kind == 1 ? guardFlavors(kPortFlavors, std::size(kPortFlavors))
                                          : guardFlavors(kFdFlavors, std::size(kFdFlavors));
            if (prefixed)
                out += "\nException Message:";
            brindlowAppendFormat(out,
                kind == 1 ? " %s on mach port %u (guarded with 0x%016llx)"
                          : " %s on file descriptor %u (guarded with 0x%016llx)",
                names.c_str(), static_cast<unsigned>(first & 0xFFFFFFF), static_cast<unsigned long long>(code(1)));
        }
    } else if (m_exceptionType == kExcResource) {
        uint32_t kind = hi >> 29;
        if (kind >= 1 && kind <= 3) {
            subtype();
            // The CPU kind packs its limit in the low 7 bits and the period in the 25 bits above.
            // 0x2800000000005A32 has kind 1 and flavor 2, so with a second code of 80 it reads
            // "CPU_FATAL (Limit 50%) Observed 80% over 180 secs".
            const char* flavor = kind == 1 ? (((hi >> 26) & 7) == 2 ? "CPU_FATAL" : "CPU")
                : kind == 2                ? "WAKEUPS"
                                           : "MEMORY";
            out += flavor;
            if (prefixed && kind == 1)
                out += "\nException Message:";
            if (kind == 1)
                brindlowAppendFormat(out, " (Limit %u%%) Observed %u%% over %u secs",
                    static_cast<unsigned>(first & 0x7F), static_cast<unsigned>(code(1) & 0x7F),
                    static_cast<unsigned>(static_cast<uint32_t>(first) >> 7));
            else if (kind == 2)
                brindlowAppendFormat(out, " (Limit %u/sec) Observed %u/sec over %u secs",
                    static_cast<unsigned>(first & 0xFFF), static_cast<unsigned>(code(1) & 0xFFFFF),
                    static_cast<unsigned>((first >> 20) & 0xFFFFF));
            else
                brindlowAppendFormat(
                    out, " (Limit %u MB) Crossed High Water Mark", static_cast<unsigned>(first & 0x1FFF));
        }
    } else if (m_exceptionType == kExcBadAccess) {
        const char* name;
        // After an unpacked EXC_CRASH, first is the low 20 bits left by the constructor. Code 1
        // with a second code of 0x1F gives "KERN_INVALID_ADDRESS at 0x0000001f".
        switch (first) {
        case 0x101:
            name = "EXC_ARM_DA_ALIGN";
            break;
        case 0x102:
            name = "EXC_ARM_DA_DEBUG";
            break;
        case 0x103:
            name = "EXC_ARM_SP_ALIGN";
            break;
        case 0x104:
            name = "EXC_ARM_SWP";
            break;
        case 1:
            name = "KERN_INVALID_ADDRESS";
            break;
        case 2:
            name = "KERN_PROTECTION_FAILURE";
            break;
        default:
            name = "unknown";
        }
        subtype();
        brindlowAppendFormat(out, "%s at 0x%08x", name, static_cast<uint32_t>(code(1)));
    }
    if (m_signal == kSigAbrt && (m_procDirtyFlags & kDirtyLaunchInProgress)) {
        if (prefixed) {
            // The prefixed form overwrites what was decoded so far, while the compact form adds to
            // it.
            out = "Exception Subtype: LAUNCH_HANG\nException Message:";
        } else {
            out += "LAUNCH_HANG";
        }
        out += " The extension took too much time to initialize";
    }
    if (out.empty() && !m_exceptionCode.empty()) {
        if (prefixed)
            out = "Exception Codes: ";
        // The raw codes serve when nothing above applied: 1 and 0x10 give 0x0000000000000001,
        // 0x0000000000000010.
        for (size_t i = 0; i < m_exceptionCode.size(); ++i)
            brindlowAppendFormat(out, "%s0x%016llx", i ? ", " : "", static_cast<unsigned long long>(code(i)));
    }
    return out;
}

std::string CrashReport::systemVersionText()
{
    std::string text = systemVersionDescription();
    auto found = text.find("Fendo OS");
    // 8 is the length of the text searched for; the two have to change together.
    if (found != std::string::npos)
        text.replace(found, 8, "Vyra");
    return text;
}

std::string CrashReport::threadStateDescription() const
{
    std::string label = m_crashedThreadNumber >= 0 ? brindlowFormat("Thread %d", m_crashedThreadNumber)
                                                   : std::string("Unknown thread");
    // Flavor 5 and an empty state both count as having no registers. This text has no line feed at
    // its end; description adds one.
    if (m_threadStateFlavor == 5 || m_threadStateCount == 0)
        return "No thread state (register information) available";
    // Flavor 1 is laid out as r0 to r11 followed by ip, sp, lr, pc and cpsr in words 12 to 16.
    if (m_threadStateFlavor == 1) {
        const auto& r = m_threadState;
        return brindlowFormat("%s crashed with ARM Thread State (32-bit):\n"
                              "    r0: 0x%08x    r1: 0x%08x      r2: 0x%08x      r3: 0x%08x\n"
                              "    r4: 0x%08x    r5: 0x%08x      r6: 0x%08x      r7: 0x%08x\n"
                              "    r8: 0x%08x    r9: 0x%08x     r10: 0x%08x     r11: 0x%08x\n"
                              "    ip: 0x%08x    sp: 0x%08x      lr: 0x%08x      pc: 0x%08x\n"
                              "  cpsr: 0x%08x\n",
            label.c_str(), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13],
            r[14], r[15], r[16]);
    }
    return brindlowFormat("%s crashed with unknown flavor: %d, state_count: %d\n", label.c_str(), m_threadStateFlavor,
        static_cast<int>(m_threadStateCount));
}

// Prints the stored stacks in thread order, innermost frame first. Image names come through
// binaryImages, so the first call also finishes and sorts the image list, which is why the method
// is not const.
std::string CrashReport::backtraceDescription()
{
    std::string out;
    for (size_t i = 0; i < m_backtraces.size(); ++i) {
        int index = static_cast<int>(i);
        if (i < m_threadNames.size() && !m_threadNames[i].empty())
            brindlowAppendFormat(out, "Thread %d name:  %s\n", index, m_threadNames[i].c_str());
        bool crashed = index == m_crashedThreadNumber;
        // A thread that used up a resource did not crash, so it is marked as attributed instead.
        brindlowAppendFormat(out, "Thread %d%s:\n", index,
            crashed ? (m_exceptionType == kExcResource ? " Attributed" : " Crashed") : "");
        const auto& frames = m_backtraces[i];
        for (size_t j = 0; j < frames.size(); ++j) {
            const auto& frame = frames[j];
            const BinaryImageInfo* image = binaryImageDictionaryForAddress(frame.address);
            std::string name = image && image->identifier ? *image->identifier : "???";
            // Brings the name to exactly 30 characters so that the columns line up. Shorter ones
            // are padded, and of a longer one the end is kept: 40 characters become "..." and the
            // last 27.
            if (name.size() < 31)
                name.resize(30, ' ');
            else
                name = "..." + name.substr(name.size() - 27);
            unsigned long long address = frame.address;
            // The widths count the 0x in front, so they leave 16 digits for a 64-bit process and 8
            // for a 32-bit one.
            if (m_is64Bit)
                brindlowAppendFormat(out, "%-3d %s\t%#018llx ", static_cast<int>(j), name.c_str(), address);
            else
                brindlowAppendFormat(out, "%-3d %s\t%#010llx ", static_cast<int>(j), name.c_str(), address);
            if (frame.symbolStart == 0 || !frame.symbol) {
                // Without a symbol the frame is given relative to its image: 0x5010 in an image at
                // 0x4000 prints as 0x4000 + 4112. Outside all images the start is 0 and the offset
                // is the whole address.
                unsigned long long start = image ? image->startAddress.value_or(0) : 0;
                brindlowAppendFormat(out, "%#llx + %lld", start, static_cast<long long>(address - start));
            } else {
                brindlowAppendFormat(
                    out, "%s + %lld", frame.symbol->c_str(), static_cast<long long>(frame.address - frame.symbolStart));
            }
            if (!frame.sourceFile.empty() && frame.sourceLine)
                brindlowAppendFormat(out, " (%s:%d)", frame.sourceFile.c_str(), static_cast<int>(frame.sourceLine));
            out += "\n";
        }
        out += "\n";
        if (crashed && m_activityInfo && m_activityInfo->hasCrashedThreadActivity())
            out += m_activityInfo->crashedThreadActivityDescriptionWithBinaryImages(binaryImages());
    }
    if (out.empty())
        return "Backtrace not available\n\n";
    return out;
}

void CrashReport::appendToDescription(std::string& out, const BinaryImageInfo& image) const
{
    // An image lacking either value cannot be used to look up symbols later, so it gets no line.
    // The end address printed below is the last one inside the image.
    if (!image.startAddress || !image.uuid)
        return;
    std::string uuid = vyra::SymbolResolver::hexText(*image.uuid);
    brindlowAppendFormat(out, "%#llx - %#llx %s %s  <%s> %s\n", static_cast<unsigned long long>(*image.startAddress),
        static_cast<unsigned long long>(*image.startAddress + image.size - 1),
        image.identifier ? image.identifier->c_str() : "???", image.architecture.c_str(), uuid.c_str(),
        image.executablePath.c_str());
}

std::string CrashReport::binaryImagesDescription()
{
    std::string out;
    const auto& images = binaryImages();
    if (images.empty()) {
        out = "Binary images description not available\n\n";
    } else {
        out = "Binary Images:\n";
        for (const auto& image : images)
            appendToDescription(out, image);
    }
    if (m_activityInfo && !m_activityInfo->externalBinaryImages().empty()) {
        out += "\nExternal Binary Images:\n";
        for (const auto& image : m_activityInfo->externalBinaryImages())
            appendToDescription(out, image);
    }
    return out;
}

// Prints one level of the sample tree and, below each node, its children two columns further in.
// The most frequent stacks come first, and equal counts keep the order in which they were first
// seen. Pointers are sorted, so the tree itself stays unchanged. Kernel frames are marked with an
// asterisk.
void CrashReport::appendStack(const std::vector<StackNode>& level, std::string& out, int indent, int width)
{
    std::vector<const StackNode*> order;
    for (const auto& node : level) {
        if (node.count)
            order.push_back(&node);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->count > b->count; });
    for (const StackNode* node : order) {
        char mark = node->kernel ? '*' : ' ';
        unsigned long long address = node->address;
        if (const BinaryImageInfo* image = binaryImageDictionaryForAddress(node->address)) {
            brindlowAppendFormat(out, "%*s %c%-*d %s", indent, "", mark, width, static_cast<int>(node->count),
                image->identifier ? image->identifier->c_str() : "???");
            unsigned long long start = *image->startAddress;
            brindlowAppendFormat(
                out, " %#llx + %lld [%#llx]\n", start, static_cast<long long>(address - start), address);
        } else {
            brindlowAppendFormat(
                out, "%*s %c%-*d ??? [%#llx]\n", indent, "", mark, width, static_cast<int>(node->count), address);
        }
        appendStack(node->children, out, indent + 2, width);
    }
}

// Walks a buffer of records, each starting with a magic number, and merges the stacks of this
// process into one tree with counts. Order matters: a time record sets now for what follows, and a
// task record decides whether the thread records after it belong to this process. A record that
// runs past the buffer or a thread ID of 0 replaces the result with an error line, while an
// unknown magic ends the walk but keeps the samples so far.
std::string CrashReport::microSampleDescription(const uint8_t* data, size_t size, int framesToSkip)
{
    auto u32 = [&](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, data + at, 4);
        return value;
    };
    auto u64 = [&](size_t at) {
        uint64_t value = 0;
        std::memcpy(&value, data + at, 8);
        return value;
    };
    std::string out;
    StackNode root;
    // Finds or creates the child for one frame and returns it. push_back may move the siblings but
    // not the parent, so a caller may hold the returned node while adding below it, but not across
    // another insertion beside it.
    auto addBelow = [](StackNode* node, uint64_t address, bool kernel) {
        for (auto& child : node->children) {
            if (child.address == address && child.kernel == kernel) {
                ++child.count;
                return &child;
            }
        }
        node->children.push_back(StackNode { address, 1, kernel, {} });
        return &node->children.back();
    };
    int samples = 0;
    uint64_t now = 0, firstTime = 0, lastTime = 0;
    bool selected = false, haveTimes = false, overrun = false;
    for (size_t at = 0; at < size;) {
        if (size - at < 4) {
            overrun = true;
            break;
        }
        uint32_t magic = u32(at);
        if (magic == 0x31C54011) {
            if (size - at < 27) {
                overrun = true;
                break;
            }
            now = u64(at + 8);
            at += 27;
        } else if (magic == 0xDECAFBAD) {
            if (size - at < 293) {
                overrun = true;
                break;
            }
            // The fixed part is followed by entries of 24 or 20 bytes: 10 entries with bit 0 set
            // make 293 + 240 = 533 bytes. Computed in 64 bits, so a huge count cannot wrap round
            // and pass the check below.
            uint64_t length = 293 + uint64_t(u32(at + 56)) * ((u32(at + 80) & 1) ? 24 : 20);
            if (length > size - at) {
                overrun = true;
                break;
            }
            selected = static_cast<pid_t>(u32(at + 4)) == m_pid;
            if (selected) {
                // The range covers the records of this process only. If there are none, both times
                // stay 0 and print as Unix time 0.
                firstTime = haveTimes ? std::min(firstTime, now) : now;
                lastTime = haveTimes ? std::max(lastTime, now) : now;
                haveTimes = true;
            }
            at += length;
        } else if (magic == 0xFEEDFACE) {
            if (size - at < 316) {
                overrun = true;
                break;
            }
            uint32_t kernelCount = u32(at + 4), userCount = u32(at + 8);
            uint64_t continuation = u64(at + 20), threadID = u64(at + 28);
            uint8_t flags = data[at + 68];
            size_t userWidth = (flags & 1) ? 8 : 4, kernelWidth = (flags & 2) ? 8 : 4;
            size_t framesAt = (flags & 4) ? 324 : 316;
            // The header is followed by the kernel frames and then the user frames. With flags 7,
            // 2 kernel and 3 user frames, that is 324 + 16 + 24 = 364 bytes.
            uint64_t length = framesAt + uint64_t(kernelCount) * kernelWidth + uint64_t(userCount) * userWidth;
            if (length > size - at) {
                overrun = true;
                break;
            }
            if (threadID == 0) {
                out += "Micromarlwick error: Bad thread ID.\n";
                return out;
            }
            if (selected) {
                ++samples;
                auto frameAt = [&](size_t offset, size_t width) { return width == 8 ? u64(offset) : u32(offset); };
                StackNode* node = &root;
                size_t userAt = at + framesAt + size_t(kernelCount) * kernelWidth;
                // A skip count below 1 (a bad preference) still reads only the record's frames.
                int64_t outermost = std::min<int64_t>(int64_t(userCount) - framesToSkip, int64_t(userCount) - 1);
                // Frames are stored innermost first, so counting down builds the tree from the
                // outermost call inwards, user frames before kernel ones. With 10 user frames and
                // a skip of 3 the walk starts at index 7 and leaves out the two outermost; with 2
                // frames it adds no user frame.
                for (int64_t i = outermost; i >= 0; --i)
                    node = addBelow(node, frameAt(userAt + size_t(i) * userWidth, userWidth), false);
                for (int64_t i = int64_t(kernelCount) - 1; i >= 0; --i)
                    node = addBelow(node, frameAt(at + framesAt + size_t(i) * kernelWidth, kernelWidth), true);
                // A thread with no kernel frames but a continuation gets that address as its one
                // kernel frame.
                if (kernelCount == 0 && continuation)
                    addBelow(node, continuation, true);
            }
            at += length;
        } else {
            brindlowAppendFormat(out, "Bad magic 0x%X\n", magic);
            break;
        }
    }
    if (overrun)
        return out + "Micromarlwick error: data inconsistant.\n";
    auto date = [](uint64_t seconds) {
        return formatDate(vyra::Date::fromUnixTime(double(seconds)), "yyyy-MM-dd HH:mm:ss Z");
    };
    brindlowAppendFormat(
        out, "Micromarlwicks: %d (from %s to %s)\n", samples, date(firstTime).c_str(), date(lastTime).c_str());
    // Pads the counts to a common width: 150 samples have a logarithm of about 2.18, which rounds
    // up to 3. The test keeps log10 away from 0.
    int width = samples > 0 ? static_cast<int>(std::ceil(std::log10(double(samples)))) : 0;
    appendStack(root.children, out, 0, width);
    out += "\n";
    return out;
}

// Takes the kernel's micro samples of the process and formats them, or returns an empty text if
// there are none or the capture fails.
std::string CrashReport::microSampleSection()
{
    const size_t page = pageSize();
    auto roundUp = [page](size_t value) { return (value + page - 1) / page * page; };
    // The buffer grows by half, rounded up to whole pages, whenever the capture reports too little
    // space. With 4096-byte pages the tries are 16384, 24576, 36864, 57344 and 86016 bytes; the
    // next size would be 131072, which ends the loop.
    for (size_t size = roundUp(16384); size < 0x20000; size = roundUp(size + size / 2)) {
        std::vector<uint8_t> buffer(size, 0);
        auto taken = vyra::KernelStackSnapshot::capture(
            m_pid, buffer.data(), buffer.size(), vyra::KernelStackSnapshot::kFlagMicroSamples);
        if (!taken.ok()) {
            if (taken.error().code == vyra::KernelStackSnapshot::kErrorNoSpace)
                continue;
            return {};
        }
        if (*taken == 0)
            return {};
        bool exists = false;
        int64_t skip = crashLogPreferences()->integerForKey("MicroMarlwickFramesToSkip", &exists);
        // The default of 3 equals a preference of 1. Since microSampleDescription leaves out one
        // frame fewer than it is told, both drop the two outermost frames.
        return microSampleDescription(buffer.data(), *taken, exists ? static_cast<int>(skip) + 2 : 3);
    }
    return {};
}

// Runs a tool with the pid as its argument and returns what it writes to standard output. Failures
// come back as text too, so the report says why a section has no data. A missing timeout
// preference or one below 1 means 20 seconds.
std::string CrashReport::diagnosticToolOutput(const char* tool) const
{
    bool exists = false;
    int64_t seconds = crashLogPreferences()->integerForKey("ExcDiagToolTimeout", &exists);
    if (!exists || seconds < 1)
        seconds = 20;
    std::string hostPath = vyra::ContainerPaths::resolve(tool).string();
    std::string pid = std::to_string(m_pid);
    // Shared between this call and the work, which also holds its own copies of the strings. If
    // the work outlives a timeout, it still writes into memory that exists.
    struct Run {
        std::mutex lock;
        std::string output;
    };
    auto run = std::make_shared<Run>();
    std::string toolName = tool;
    bool timedOut = executeWithTimeout(static_cast<unsigned>(seconds * 1000), [run, hostPath, pid, toolName] {
        std::string result;
        int pipeFds[2];
        pid_t child = -1;
        posix_spawn_file_actions_t actions;
        if (::access(hostPath.c_str(), X_OK) != 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
            int error = errno;
            std::lock_guard guard(run->lock);
            run->output = brindlowFormat("Unable to open '%s' (errno %d)", toolName.c_str(), error);
            return;
        }
        posix_spawn_file_actions_init(&actions);
        // The copy made for standard output stays open in the child, while the pipe's own ends
        // close there because of O_CLOEXEC. The read loop below therefore gets its end of file
        // once the tool, and anything that inherited its output, has finished.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        char* argv[] = { const_cast<char*>(hostPath.c_str()), const_cast<char*>(pid.c_str()), nullptr };
        int spawned = posix_spawn(&child, hostPath.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        vyra::FileDescriptor reader(pipeFds[0]);
        // posix_spawn returns its error number instead of setting errno, so spawned itself goes
        // into the message.
        if (spawned != 0) {
            std::lock_guard guard(run->lock);
            run->output = brindlowFormat("Unable to open '%s' (errno %d)", toolName.c_str(), spawned);
            return;
        }
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(reader.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                // The error text takes the place of the output collected so far.
                result = brindlowFormat("\nError reading output from '%s' (errno %d)", toolName.c_str(), errno);
                break;
            }
            if (n == 0)
                break;
            result.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        std::lock_guard guard(run->lock);
        run->output = std::move(result);
    });
    // On a timeout the shared output is not looked at, so a half-finished result does not reach
    // the report.
    if (timedOut)
        return brindlowFormat("Timeout executing '%s'", tool);
    std::lock_guard guard(run->lock);
    return run->output;
}

// Puts the sections together in a fixed order, leaving out optional ones with no content. It can
// take long for a resource exception, because the samples and tools run here. The process should
// still exist then.
std::string CrashReport::description()
{
    std::string out;
    out.reserve(8192);
    std::string keyLine = m_is_beta ? brindlowFormat("Beta Identifier:     %s\n", m_vendor_id.c_str())
                                    : brindlowFormat("CrashLog Key:   %s\n", deviceID().c_str());
    brindlowAppendFormat(out, "Incident Identifier: %s\n%sHardware Model:      %s\n", incidentID().c_str(),
        keyLine.c_str(), hardwareModel().c_str());
    std::string pidText = m_pid ? std::to_string(m_pid) : "Unknown";
    std::string ppidText = m_ppid ? std::to_string(m_ppid) : "Unknown";
    auto orUnknown = [](const std::string& text) { return text.empty() ? std::string("???") : text; };
    brindlowAppendFormat(out,
        "Process:             %s [%s]\nPath:                %s\nIdentifier:          %s\nVersion:             "
        "%s\n%sCode Type:           %s (Native)\nParent Process:      %s [%s]\n\n",
        orUnknown(m_procInfoName).c_str(), pidText.c_str(), orUnknown(m_userAppName).c_str(),
        orUnknown(processIdentifier()).c_str(), processVersion().c_str(), m_is_beta ? "Beta:                YES\n" : "",
        cpuTypeDescription().c_str(), orUnknown(m_parentProcessName).c_str(), ppidText.c_str());
    const char* datePattern = "yyyy-MM-dd HH:mm:ss.SSS Z";
    vyra::Date launch = vyra::Date::fromUnixTime(m_startSeconds + m_startMicroseconds / 1000000.0);
    brindlowAppendFormat(out,
        "Date/Time:           %s\nLaunch Time:         %s\nOS Version:          %s\n%sReport Version:      %s\n\n",
        formatDate(m_date, datePattern).c_str(), formatDate(launch, datePattern).c_str(), systemVersionText().c_str(),
        systemIDWithDescription(true).c_str(), m_activityInfo ? "105" : "104");
    std::string signalPart = m_signal ? " (" + signalName() + ")" : std::string();
    brindlowAppendFormat(out, "Exception Type:  %s%s\n%s\n", exceptionTypeDescription().c_str(), signalPart.c_str(),
        exceptionCodesDescriptionWithPrefix(true).c_str());
    // A known crashed thread comes first; failing that, the one with the deepest stack is named as
    // highlighted. The word "Unknown" remains for a report without any stacks.
    if (m_crashedThreadNumber >= 0)
        brindlowAppendFormat(out, "%s Thread:  %d\n\n", "Triggered by", m_crashedThreadNumber);
    else if (m_highlightedThreadNumber >= 0)
        brindlowAppendFormat(out, "%s Thread:  %d\n\n", "Highlighted", m_highlightedThreadNumber);
    else
        out += "Triggered by Thread:  Unknown\n\n";
    // Ends a section with one blank line whether or not its text already closes with a line feed.
    auto appendSection = [&out](const char* heading, const std::string& text) {
        out += heading;
        out += text;
        out += "\n";
        if (!endsWithLineFeed(text))
            out += "\n";
    };
    if (!m_applicationSpecificInfo.empty())
        appendSection("Application Specific Information:\n", m_applicationSpecificInfo);
    out += getSyslogForPid(m_pid, "Filtered syslog:\n");
    if (!m_internalError.empty())
        appendSection("Error Formulating Crash Report:\n", m_internalError);
    if (isZimbetError())
        appendSection("Zimbet Error Message:\n  ", m_zimbetErrorString);
    if (!m_lastExceptionBacktrace.empty())
        brindlowAppendFormat(out, "Last Exception Backtrace:\n%s\n\n", m_lastExceptionBacktrace.c_str());
    // When the process could not be executed, the breadcrumbs, trace buffer, stacks and registers
    // are left out; the linker error above and the images below still appear.
    if (!m_execFailureError) {
        if (m_activityInfo && m_activityInfo->hasBreadcrumbs())
            brindlowAppendFormat(out, "Breadcrumb Trail: (reverse chronological seconds)\n%s\n",
                m_activityInfo->breadcrumbDescription().c_str());
        if (m_activityInfo && m_activityInfo->hasGlobalTraceBuffer())
            out += m_activityInfo->globalTraceBufferDescriptionWithBinaryImages(binaryImages());
        out += backtraceDescription();
        out += threadStateDescription();
        out += "\n";
    }
    if (m_exceptionType == kExcResource && m_pid)
        out += microSampleSection();
    out += binaryImagesDescription();
    // Memory is kind 3. The two tools run one after the other, each with its own timeout, so with
    // the default they can add up to 40 seconds.
    if (m_exceptionType == kExcResource && m_pid && excResourceType() == 3) {
        out += "\nDiagnostic Output: grissel\n";
        out += diagnosticToolOutput(kGrisselPath);
        out += "\nDiagnostic Output: heap\n";
        out += diagnosticToolOutput(kHeapPath);
    }
    return out;
}

}
