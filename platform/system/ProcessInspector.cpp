/*
 * Answers questions about other processes from /proc text, ptrace and direct memory reads. Small
 * helpers build the path and read an entry either in one bounded read or whole; the public methods
 * then pick out the fields they need. Nothing is cached, so a method that reads several entries
 * may see the process change or exit between them. Failure comes back as an empty optional, false,
 * 0 bytes or an error number, depending on the method.
 */
#include "platform/system/ProcessInspector.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/system/SymbolResolver.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace vyra {

namespace {

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    char buffer[512];
    ssize_t n;
    // A signal may interrupt the read before any data arrives, so it is retried. An empty entry
    // counts as a failure here, whereas readWholeFile answers an empty string.
    do {
        n = ::read(fd.get(), buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    // Reads to the end of the stream instead of asking for the size first, since /proc entries
    // commonly report a size of 0.
    text << in.rdbuf();
    return text.str();
}

// The fields of /proc/<pid>/stat after the command name, from the state (field 3) on.
std::vector<std::string> statFields(pid_t pid)
{
    auto stat = readWholeFile(procPath(pid, "stat"));
    std::vector<std::string> fields;
    if (!stat)
        return fields;
    // The command name may itself contain spaces and parentheses, so splitting starts after the
    // last ')'. For "42 (a) b) S 1 ..." the result begins "S", "1", which puts field n at index n
    // - 3.
    auto close = stat->rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(stat->substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

template <typename T> bool readValue(pid_t pid, uint64_t address, T& value)
{
    // A partial read counts as failure, so callers never use a half-filled value.
    return ProcessInspector::readMemory(pid, address, &value, sizeof value) == sizeof value;
}

}

std::optional<std::string> ProcessInspector::processName(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    auto read = readSmallFile(procPath(pid, "comm"));
    if (!read)
        return std::nullopt;
    std::string name = std::move(*read);
    // The kernel ends comm with a newline, which is not part of the name.
    if (!name.empty() && name.back() == '\n')
        name.pop_back();
    if (name.empty())
        return std::nullopt;
    // The kernel keeps names shorter than this; the cap holds whatever it keeps.
    if (name.size() > kMaxNameLength)
        name.resize(kMaxNameLength);
    return name;
}

bool ProcessInspector::isAlive(pid_t pid)
{
    if (pid <= 0)
        return false;
    // The bounded read may cut off the end of the line, but the name and state stand near its
    // start and the later fields are numbers, so the last ')' found is still the right one.
    auto stat = readSmallFile(procPath(pid, "stat"));
    if (!stat)
        return false;
    // "<pid> (<comm>) <state> ...": the name may hold anything, so the state follows its last ')'.
    auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size())
        return false;
    // Skips the parenthesis and the space: in "7 (sh) S" the ')' is at 5 and the state at 7. Z is
    // a zombie not yet reaped; X and x mean dead.
    char state = (*stat)[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

}

namespace vyra {

std::optional<pid_t> ProcessInspector::pidForTask(int task)
{
    if (task <= 0 || !isAlive(task))
        return std::nullopt;
    return task;
}

std::optional<int> ProcessInspector::taskForPid(pid_t pid)
{
    if (pid <= 0 || !isAlive(pid)) {
        // Set explicitly, because the checks above need not leave a meaningful errno for the
        // caller.
        errno = ESRCH;
        return std::nullopt;
    }
    return pid;
}

int ProcessInspector::attachAsDebugger(pid_t pid)
{
    if (::ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0)
        return 0;
    return errno;
}

bool ProcessInspector::isTracedByCaller(pid_t pid)
{
    auto status = readWholeFile(procPath(pid, "status"));
    if (!status)
        return false;
    auto found = status->find("TracerPid:");
    if (found == std::string::npos)
        return false;
    // The label is 10 characters long and atoi skips the tab after it. An untraced process shows
    // 0, which is never the caller's pid.
    return std::atoi(status->c_str() + found + 10) == ::getpid();
}

std::optional<ProcessInspector::ProcessRecord> ProcessInspector::processRecord(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    auto fields = statFields(pid);
    auto status = readWholeFile(procPath(pid, "status"));
    // Field 4 is the parent, field 22 the start in clock ticks since boot.
    if (fields.size() < 20 || !status)
        return std::nullopt;
    ProcessRecord record;
    // The list starts at field 3, so index 1 is the parent (field 4) and index 19 the start time
    // (field 22), which is why at least 20 entries are required.
    record.parentPid = static_cast<pid_t>(std::atoi(fields[1].c_str()));
    auto uid = status->find("Uid:");
    if (uid != std::string::npos) {
        // The line lists the real user ID first and the effective one second, so both are read to
        // reach the second.
        std::istringstream line(status->substr(uid + 4));
        unsigned real = 0, effective = 0;
        line >> real >> effective;
        record.effectiveUid = effective;
    }
    char ident[EI_NIDENT] = {};
    FileDescriptor exe(::open(procPath(pid, "exe").c_str(), O_RDONLY | O_CLOEXEC));
    // The ELF header's class byte tells 64-bit from 32-bit. If the executable cannot be opened or
    // is too short, is64Bit stays false and the rest of the record is still filled.
    if (exe.get() >= 0 && ::read(exe.get(), ident, sizeof ident) == static_cast<ssize_t>(sizeof ident))
        record.is64Bit = std::memcmp(ident, ELFMAG, SELFMAG) == 0 && ident[EI_CLASS] == ELFCLASS64;
    auto systemStat = readWholeFile("/proc/stat");
    // The leading newline ties the match to the start of a line; the 7 added below skips the whole
    // pattern.
    auto btime = systemStat ? systemStat->find("\nbtime ") : std::string::npos;
    if (btime != std::string::npos) {
        long long bootSeconds = std::atoll(systemStat->c_str() + btime + 7);
        long long ticks = std::atoll(fields[19].c_str());
        long hz = ::sysconf(_SC_CLK_TCK);
        if (hz > 0) {
            // Boot time plus whole seconds of ticks gives the start, and the remainder becomes
            // microseconds. At 100 ticks a second, 12345 ticks are 123 seconds and 450000
            // microseconds.
            record.startSeconds = static_cast<int32_t>(bootSeconds + ticks / hz);
            record.startMicroseconds = static_cast<int32_t>((ticks % hz) * 1000000 / hz);
        }
    }
    return record;
}

std::optional<std::array<uint8_t, 16>> ProcessInspector::executableUuid(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The exe link leads to the file being run, even if another file has since taken its path.
    return SymbolResolver::objectUuid(procPath(pid, "exe"));
}

std::optional<ProcessInspector::ThreadState> ProcessInspector::threadState(pid_t tid)
{
    user_regs_struct registers {};
    iovec vector { &registers, sizeof registers };
    if (::ptrace(PTRACE_GETREGSET, tid, reinterpret_cast<void*>(NT_PRSTATUS), &vector) != 0)
        return std::nullopt;
    ThreadState state;
    // The kernel sets iov_len to the bytes it filled in, so the word count follows the real
    // register set: 216 bytes on x86-64 give 54 words.
    state.words.resize(vector.iov_len / sizeof(uint32_t));
    std::memcpy(state.words.data(), &registers, state.words.size() * sizeof(uint32_t));
    return state;
}

std::optional<uint32_t> ProcessInspector::dirtyFlags(pid_t)
{
    errno = ENOTSUP;
    return std::nullopt;
}

std::optional<uint32_t> ProcessInspector::codeSigningStatus(pid_t)
{
    errno = ENOTSUP;
    return std::nullopt;
}

std::string ProcessInspector::hardwareMachineName()
{
    utsname names {};
    if (::uname(&names) != 0)
        return {};
    return names.machine;
}

std::optional<ProcessInspector::LinkerInformation> ProcessInspector::linkerInformation(pid_t pid)
{
    auto auxv = readWholeFile(procPath(pid, "auxv"));
    if (!auxv) {
        errno = ESRCH;
        return std::nullopt;
    }
    // The auxiliary vector gives the address and number of the program headers in the process's
    // memory. If either is missing the count or the reads fail, and the search ends in ENOENT.
    uint64_t phdr = 0, phnum = 0;
    for (size_t at = 0; at + sizeof(Elf64_auxv_t) <= auxv->size(); at += sizeof(Elf64_auxv_t)) {
        Elf64_auxv_t entry;
        std::memcpy(&entry, auxv->data() + at, sizeof entry);
        if (entry.a_type == AT_PHDR)
            phdr = entry.a_un.a_val;
        else if (entry.a_type == AT_PHNUM)
            phnum = entry.a_un.a_val;
    }
    // The executable's dynamic section names the linker's record (DT_DEBUG) once the linker has run.
    uint64_t bias = 0, dynamic = 0;
    for (uint64_t i = 0; i < phnum && i < 256; ++i) {
        Elf64_Phdr header;
        if (!readValue(pid, phdr + i * sizeof header, header))
            break;
        // The header table's real address minus its linked address is the load offset:
        // 0x555555554040 - 0x40 gives 0x555555554000. Without a PT_PHDR entry the offset stays 0.
        if (header.p_type == PT_PHDR)
            bias = phdr - header.p_vaddr;
        else if (header.p_type == PT_DYNAMIC)
            dynamic = header.p_vaddr;
    }
    if (dynamic) {
        // The count limits the walk, since the table comes from another process's memory and may
        // lack its DT_NULL end mark.
        for (uint64_t at = bias + dynamic, i = 0; i < 1024; ++i, at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            if (!readValue(pid, at, entry) || entry.d_tag == DT_NULL)
                break;
            // The entry holds 0 until the linker fills it in; the walk then passes over it and the
            // call fails with ENOENT.
            if (entry.d_tag == DT_DEBUG && entry.d_un.d_ptr)
                return LinkerInformation { entry.d_un.d_ptr, 40, 1 };
        }
    }
    errno = ENOENT;
    return std::nullopt;
}

std::optional<std::string> ProcessInspector::readProcEntry(pid_t pid, const std::string& entry)
{
    return readWholeFile(procPath(pid, entry.c_str()));
}

size_t ProcessInspector::readMemory(pid_t pid, uint64_t address, void* buffer, size_t size)
{
    iovec local { buffer, size };
    iovec remote { reinterpret_cast<void*>(address), size };
    ssize_t read = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    // An error (-1) becomes 0 bytes, so callers compare the result with the size they asked for.
    return read > 0 ? static_cast<size_t>(read) : 0;
}

}
