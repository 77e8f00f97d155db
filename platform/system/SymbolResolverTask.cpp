/*
 * Describes a live process from its /proc entries and through libdwfl: its names, environment,
 * memory, loaded objects, symbols and stacks. For a symbolicator, create opens one libdwfl
 * session, reports the modules, attaches for stack reading and fills the owner list; the lookups
 * and the thread sampling then work on that session until the destructor ends it. The module
 * pointers in the owners belong to the session, so an owner copied out is of no use to
 * symbolsWithName once its symbolicator is gone.
 */
#include "platform/system/ProcessInspector.h"
#include "platform/system/SymbolResolver.h"

#include <cstddef>
#include <cstring>
#include <elf.h>
#include <elfutils/libdwfl.h>
#include <fstream>
#include <gelf.h>
#include <sstream>
#include <unistd.h>

namespace vyra {

namespace {

// Entries such as comm end in a newline, which would otherwise become part of the name.
std::string trimmedLine(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::string architectureName(unsigned machine)
{
    switch (machine) {
    case EM_X86_64:
        return "x86_64";
    case EM_386:
        return "i386";
    case EM_AARCH64:
        return "arm64";
    case EM_ARM:
        return "arm";
    default:
        return "unknown";
    }
}

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t offset = 0;
    bool executable = false;
    std::string path;
};

std::vector<Mapping> mappings(pid_t pid)
{
    std::vector<Mapping> all;
    auto maps = ProcessInspector::readProcEntry(pid, "maps");
    if (!maps)
        return all;
    std::istringstream lines(*maps);
    for (std::string line; std::getline(lines, line);) {
        Mapping mapping;
        // Seven characters and the terminator, matching the %7s below.
        char permissions[8] = {};
        unsigned long long start = 0, end = 0, offset = 0;
        int pathAt = 0;
        // For "1000-2000 r-xp 00001000 08:01 42 /usr/bin/app" the device and inode are skipped and
        // %n records where the path starts. Neither adds to the result of sscanf, so 4 means that
        // the range, permissions and offset were read.
        if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*s %n", &start, &end, permissions, &offset, &pathAt) < 4)
            continue;
        mapping.start = start;
        mapping.end = end;
        mapping.offset = offset;
        // Permissions read like "r-xp", with the execute flag third.
        mapping.executable = permissions[2] == 'x';
        // An anonymous mapping has nothing after its inode, so pathAt is 0 or the end of the line
        // and the path stays empty.
        if (pathAt > 0 && static_cast<size_t>(pathAt) < line.size())
            mapping.path = line.substr(static_cast<size_t>(pathAt));
        all.push_back(std::move(mapping));
    }
    return all;
}

Dwfl* asDwfl(void* dwfl)
{
    return static_cast<Dwfl*>(dwfl);
}

// SymbolOwner keeps the module as a const void*, while the libdwfl calls take a non-const module.
Dwfl_Module* asModule(const void* module)
{
    return static_cast<Dwfl_Module*>(const_cast<void*>(module));
}

}

// Only comm is required. When the executable or the environment cannot be read, the fields taken
// from it stay empty or zero and the rest is still returned.
std::optional<SymbolResolver::ProcessInfo> SymbolResolver::processInfo(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    auto comm = ProcessInspector::readProcEntry(pid, "comm");
    if (!comm)
        return std::nullopt;
    ProcessInfo info;
    info.tableName = trimmedLine(*comm);
    char path[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    ssize_t length = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), path, sizeof path - 1);
    if (length > 0)
        info.executablePath.assign(path, static_cast<size_t>(length));
    // The kernel cuts comm to 15 characters, so the file name of the executable is preferred and
    // comm is the fallback.
    info.name
        = info.executablePath.empty() ? info.tableName : std::filesystem::path(info.executablePath).filename().string();
    if (auto environ = ProcessInspector::readProcEntry(pid, "environ")) {
        // The entries are separated by NUL bytes, and the last one may lack its NUL. Each is split
        // at its first equals sign, so "A=b=c" gives A the value "b=c"; one without an equals sign
        // is skipped, and emplace keeps the first of two entries with the same name.
        for (size_t at = 0; at < environ->size();) {
            size_t end = environ->find('\0', at);
            if (end == std::string::npos)
                end = environ->size();
            std::string entry = environ->substr(at, end - at);
            auto equals = entry.find('=');
            if (equals != std::string::npos)
                info.environment.emplace(entry.substr(0, equals), entry.substr(equals + 1));
            at = end + 1;
        }
    }
    // The 32-bit header serves for both widths, because the identification bytes and e_machine lie
    // at the same offsets in the 64-bit one.
    unsigned char header[sizeof(Elf32_Ehdr)] = {};
    std::ifstream exe("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
    if (exe.read(reinterpret_cast<char*>(header), sizeof header)) {
        if (std::memcmp(header, ELFMAG, SELFMAG) == 0) {
            info.is64Bit = header[EI_CLASS] == ELFCLASS64;
            uint16_t machine = 0;
            std::memcpy(&machine, header + offsetof(Elf32_Ehdr, e_machine), sizeof machine);
            if (machine == EM_X86_64 || machine == EM_386)
                info.cpuType = 7;
            else if (machine == EM_ARM || machine == EM_AARCH64)
                info.cpuType = 12;
            else
                info.cpuType = machine;
        }
    }
    return info;
}

// Gathers the range page by page, going to the process only for pages not yet in m_pages. A cached
// page is not refreshed, so later writes by the process are seen only through a new cache.
std::optional<std::vector<uint8_t>> SymbolResolver::TaskMemoryCache::read(uint64_t address, size_t size)
{
    const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    // The second test refuses a range that wraps past the end of the 64-bit address space.
    if (size == 0 || address + size < address)
        return std::nullopt;
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    // Starts at the page holding address; the mask works because page sizes are powers of two.
    // With 4096-byte pages, 0x20 bytes at 0x1ff0 touch the pages 0x1000 and 0x2000 and take 0x10
    // bytes from each.
    for (uint64_t at = address & ~(page - 1); at < address + size; at += page) {
        auto cached = m_pages.find(at);
        if (cached == m_pages.end()) {
            std::vector<uint8_t> contents(page);
            // A partly read page counts as a failure and is not stored, so a later call tries it
            // again. Pages stored before it stay cached.
            if (ProcessInspector::readMemory(m_pid, at, contents.data(), contents.size()) != page)
                return std::nullopt;
            cached = m_pages.emplace(at, std::move(contents)).first;
        }
        uint64_t from = std::max(at, address);
        uint64_t to = std::min(at + page, address + size);
        bytes.insert(bytes.end(), cached->second.begin() + static_cast<ptrdiff_t>(from - at),
            cached->second.begin() + static_cast<ptrdiff_t>(to - at));
    }
    return bytes;
}

// Returns null when the pid is not positive, the session cannot start or the modules cannot be
// reported. A failed attach is not an error here: symbols and lines still work without stacks.
std::unique_ptr<SymbolResolver::TaskSymbolicator> SymbolResolver::TaskSymbolicator::create(pid_t pid)
{
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf,
        dwfl_standard_find_debuginfo,
        nullptr,
        nullptr,
    };
    if (pid <= 0)
        return nullptr;
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl)
        return nullptr;
    if (dwfl_linux_proc_report(dwfl, pid) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        // Nothing owns the session yet, so it is ended by hand; once the symbolicator exists, its
        // destructor does this.
        dwfl_end(dwfl);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<TaskSymbolicator> symbolicator(new TaskSymbolicator(pid, dwfl));
    // A process the caller holds stopped is read as it is; any other is attached to for the stacks only.
    dwfl_linux_proc_attach(dwfl, pid, ProcessInspector::isTracedByCaller(pid));

    auto maps = mappings(pid);
    // dwfl_getmodules takes a plain function pointer, so the lambda below cannot capture; this
    // carries the owner list and the mappings through its void pointer argument.
    struct Walk {
        std::vector<SymbolOwner>* owners;
        const std::vector<Mapping>* maps;
    } walk { &symbolicator->m_owners, &maps };
    dwfl_getmodules(
        dwfl,
        [](Dwfl_Module* module, void**, const char* name, Dwarf_Addr, void* argument) -> int {
            auto& walk = *static_cast<Walk*>(argument);
            SymbolOwner owner;
            owner.module = module;
            owner.path = name ? name : "";
            owner.name = std::filesystem::path(owner.path).filename().string();
            // The build ID is known once the object's ELF is found.
            GElf_Addr bias = 0;
            if (Elf* elf = dwfl_module_getelf(module, &bias)) {
                GElf_Ehdr header;
                if (gelf_getehdr(elf, &header))
                    owner.architecture = architectureName(header.e_machine);
            }
            const unsigned char* bits = nullptr;
            GElf_Addr vaddr = 0;
            int length = dwfl_module_build_id(module, &bits, &vaddr);
            if (length > 0 && bits) {
                Uuid uuid {};
                // Cut or padded to 16 bytes just as objectUuid does it, so the result can be given
                // to objectFileForUuid.
                std::memcpy(uuid.data(), bits, std::min(static_cast<size_t>(length), uuid.size()));
                owner.uuid = uuid;
            }
            // Mappings belong to an owner by exact path, so a module whose name does not appear in
            // maps gets no segments.
            for (const auto& mapping : *walk.maps) {
                if (mapping.path != owner.path)
                    continue;
                // A read-only mapping at offset 0 holds the header, "r-xp" at any offset is code,
                // and "r--p" at 0x5000 falls to "__DATA". An executable mapping at offset 0 counts
                // as code, not as the header.
                const char* kind = mapping.offset == 0 && !mapping.executable ? "MACH_HEADER"
                    : mapping.executable                                      ? "__TEXT"
                                                                              : "__DATA";
                owner.segments.push_back(Segment { kind, mapping.start, mapping.end - mapping.start });
            }
            walk.owners->push_back(std::move(owner));
            return DWARF_CB_OK;
        },
        &walk, 0);
    return symbolicator;
}

SymbolResolver::TaskSymbolicator::~TaskSymbolicator()
{
    // This also frees the modules that the owners point to.
    dwfl_end(asDwfl(m_dwfl));
}

std::vector<SymbolResolver::TaskSymbolicator::SymbolInfo> SymbolResolver::TaskSymbolicator::symbolsWithName(
    const SymbolOwner& owner, const std::string& name) const
{
    std::vector<SymbolInfo> found;
    Dwfl_Module* module = asModule(owner.module);
    // On failure the count is -1, so the loop does not run and the result is empty.
    int count = dwfl_module_getsymtab(module);
    for (int i = 0; i < count; ++i) {
        GElf_Sym symbol;
        GElf_Addr address = 0;
        // The address comes back adjusted to where the module is loaded, unlike st_value in the
        // symbol itself.
        const char* symbolName = dwfl_module_getsym_info(module, i, &symbol, &address, nullptr, nullptr, nullptr);
        // Undefined entries only refer to symbols of other objects and have no address in this
        // one.
        if (symbolName && name == symbolName && symbol.st_shndx != SHN_UNDEF)
            found.push_back(SymbolInfo { symbolName, address });
    }
    return found;
}

// Empty only when no module covers the address. The symbol and the source line are found
// independently, so either can be missing; the owner pointer leads into m_owners and must not
// outlive the symbolicator.
std::optional<SymbolResolver::TaskSymbolicator::AddressInfo> SymbolResolver::TaskSymbolicator::lookUp(
    uint64_t address) const
{
    Dwfl_Module* module = dwfl_addrmodule(asDwfl(m_dwfl), address);
    if (!module)
        return std::nullopt;
    AddressInfo info;
    for (const auto& owner : m_owners) {
        if (owner.module == module)
            info.owner = &owner;
    }
    GElf_Off offset = 0;
    GElf_Sym symbol;
    // The offset is the distance from the symbol's start: address 0x40111c with offset 0x1c gives
    // 0x401100.
    if (const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr))
        info.symbol = SymbolInfo { name, address - offset };
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        int number = 0;
        if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
            info.sourceFile = std::filesystem::path(file).filename().string();
            info.sourceLine = static_cast<uint32_t>(number);
        }
    }
    return info;
}

std::vector<SymbolResolver::TaskSymbolicator::ThreadSample> SymbolResolver::TaskSymbolicator::sampleThreads()
{
    std::vector<ThreadSample> samples;
    // The result is not looked at, so threads gathered before a failure are still returned.
    dwfl_getthreads(
        asDwfl(m_dwfl),
        [](Dwfl_Thread* thread, void* argument) -> int {
            auto& samples = *static_cast<std::vector<ThreadSample>*>(argument);
            ThreadSample sample;
            sample.tid = dwfl_thread_tid(thread);
            pid_t pid = dwfl_pid(dwfl_thread_dwfl(thread));
            // A thread that has ended in the meantime keeps an empty name.
            if (auto comm = ProcessInspector::readProcEntry(pid, "task/" + std::to_string(sample.tid) + "/comm"))
                sample.name = trimmedLine(*comm);
            dwfl_thread_getframes(
                thread,
                [](Dwfl_Frame* frame, void* argument) -> int {
                    Dwarf_Addr pc = 0;
                    bool activation = false;
                    // Ends only this thread's walk; the frames found so far are kept.
                    if (!dwfl_frame_pc(frame, &pc, &activation))
                        return DWARF_CB_ABORT;
                    auto& frames = *static_cast<std::vector<uint64_t>*>(argument);
                    // For the outer frames this is the return address, the instruction after the
                    // call.
                    frames.push_back(pc);
                    // Limits a stack to 512 frames, which also ends an unwind that goes round in
                    // circles.
                    return frames.size() < 512 ? DWARF_CB_OK : DWARF_CB_ABORT;
                },
                &sample.frames);
            samples.push_back(std::move(sample));
            return DWARF_CB_OK;
        },
        &samples);
    return samples;
}

}
