#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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
};

}
