#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vyra {

// Symbols of code in ELF objects, and the shared library caches of the system. An object is known by its UUID,
// the first 16 bytes of its build ID, so that an address from a report's image list (the image's UUID and load
// address) resolves to the function it falls in:
//
//   SymbolResolver::registerObjectFile("/path/to/BrindlowTestApp");
//   auto symbol = SymbolResolver::symbolForAddress(uuid, loadAddress, pc);   // {"Spin", 0x1c}
//
// This system has no shared library caches; tests register fakes. Everything here is safe to call from any
// thread.
class SymbolResolver {
public:
    using Uuid = std::array<uint8_t, 16>;

    struct Symbol {
        std::string name;
        uint64_t offset = 0;
    };
    struct SharedCacheLibrary {
        uint64_t loadAddress = 0;
        std::optional<Uuid> uuid;
    };
    struct SharedCache {
        // The architecture family, for the report's heading.
        std::string architecture;
        Uuid uuid {};
        std::vector<SharedCacheLibrary> libraries;
    };

    // The object's UUID; none for a file that is no ELF object or has no build ID. Answers are kept per file
    // (device, inode, size and change time), as the same libraries are asked about for every process.
    static std::optional<Uuid> objectUuid(const std::filesystem::path& path);

    // Makes the object findable by its UUID.
    static bool registerObjectFile(const std::filesystem::path& path);
    static std::optional<std::filesystem::path> objectFileForUuid(const Uuid& uuid);

    // The function holding `address` in the object loaded at `loadAddress` (where its first segment starts).
    static std::optional<Symbol> symbolForAddress(
        const std::filesystem::path& object, uint64_t loadAddress, uint64_t address);
    static std::optional<Symbol> symbolForAddress(const Uuid& uuid, uint64_t loadAddress, uint64_t address);

    // The shared caches the system has now.
    static std::vector<SharedCache> sharedCaches();
    static void registerSharedCache(SharedCache cache);
    static void removeAllSharedCaches();

    // 32 lower-case hex digits; the upper-case hyphenated 8-4-4-4-12 form.
    static std::string hexText(const Uuid& uuid);
    static std::string uuidText(const Uuid& uuid);

    class TaskSymbolicator;
    class TaskMemoryCache;
    struct ProcessInfo;
    // The facts of a live process: none when it is gone or cannot be read.
    static std::optional<ProcessInfo> processInfo(pid_t pid);
};

// A live process's names and environment.
struct SymbolResolver::ProcessInfo {
    std::string name;
    // The kernel's short command name.
    std::string tableName;
    std::string executablePath;
    std::map<std::string, std::string> environment;
    // 7 (x86), 12 (ARM) or the ELF machine number otherwise; `is64Bit` tells the width.
    int32_t cpuType = 0;
    bool is64Bit = false;
};

// Another process's memory read a page at a time, each page once.
class SymbolResolver::TaskMemoryCache {
public:
    explicit TaskMemoryCache(pid_t pid)
        : m_pid(pid)
    {
    }
    // The bytes of [address, address + size); none when any page cannot be read.
    std::optional<std::vector<uint8_t>> read(uint64_t address, size_t size);

private:
    pid_t m_pid;
    std::map<uint64_t, std::vector<uint8_t>> m_pages;
};

// The loaded objects ("symbol owners") of a live process, their symbols and source lines, and its threads'
// stacks, on libdw:
//
//   auto symbolicator = SymbolResolver::TaskSymbolicator::create(pid);
//   for (auto& owner : symbolicator->symbolOwners()) ...
//   auto found = symbolicator->lookUp(pc);   // its owner, "main" + 0x1c, "main.c":12
//
// Reading stacks needs the process's threads stopped under the caller's trace (or attachable by it).
class SymbolResolver::TaskSymbolicator {
public:
    struct Segment {
        // "MACH_HEADER" for the mapping that holds the object's header, "__TEXT" for code, "__DATA" otherwise.
        std::string name;
        uint64_t start = 0;
        uint64_t size = 0;
    };
    struct SymbolOwner {
        std::string name;
        std::string path;
        std::optional<Uuid> uuid;
        std::string architecture;
        std::vector<Segment> segments;
        const void* module = nullptr;
    };
    struct SymbolInfo {
        std::string name;
        uint64_t address = 0;
    };
    struct AddressInfo {
        const SymbolOwner* owner = nullptr;
        std::optional<SymbolInfo> symbol;
        std::string sourceFile;
        uint32_t sourceLine = 0;
    };
    struct ThreadSample {
        pid_t tid = 0;
        std::string name;
        // Innermost first.
        std::vector<uint64_t> frames;
    };

    static std::unique_ptr<TaskSymbolicator> create(pid_t pid);
    ~TaskSymbolicator();
    TaskSymbolicator(const TaskSymbolicator&) = delete;
    TaskSymbolicator& operator=(const TaskSymbolicator&) = delete;

    pid_t pid() const { return m_pid; }
    const std::vector<SymbolOwner>& symbolOwners() const { return m_owners; }
    // Every symbol of the owner with exactly this name, in table order.
    std::vector<SymbolInfo> symbolsWithName(const SymbolOwner& owner, const std::string& name) const;
    std::optional<AddressInfo> lookUp(uint64_t address) const;
    // Every thread's stack once; empty when none can be read.
    std::vector<ThreadSample> sampleThreads();

private:
    TaskSymbolicator(pid_t pid, void* dwfl)
        : m_pid(pid)
        , m_dwfl(dwfl)
    {
    }
    pid_t m_pid;
    void* m_dwfl;
    std::vector<SymbolOwner> m_owners;
};

}
