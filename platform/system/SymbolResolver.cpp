/*
 * Reads build IDs with libelf and resolves addresses with libdwfl, around one registry shared by
 * the process. Registering a file obtains its UUID through objectUuid and stores the path under
 * it; the lookup by UUID fetches that path and hands it to the lookup by file, which opens a
 * libdwfl session for the one call. The registry's mutex is not recursive, so a method must not
 * hold it while calling another one that locks.
 */
#include "platform/system/SymbolResolver.h"

#include "platform/foundation/FileDescriptor.h"

#include <cstring>
#include <elfutils/libdwelf.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace vyra {

namespace {

using FileKey = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t>;

struct Registry {
    std::mutex mutex;
    // An empty optional records a file without a UUID, so that answer is cached as well.
    std::map<FileKey, std::optional<SymbolResolver::Uuid>> uuids;
    std::map<SymbolResolver::Uuid, std::filesystem::path> objects;
    std::vector<SymbolResolver::SharedCache> caches;
};

Registry& registry()
{
    // Allocated once and not deleted, so calls made during static destruction still find it alive.
    static Registry* shared = new Registry;
    return *shared;
}

std::optional<SymbolResolver::Uuid> readUuid(int fd)
{
    static std::once_flag versioned;
    // libelf refuses elf_begin until elf_version has been called; call_once keeps concurrent first
    // readers from racing here.
    std::call_once(versioned, [] { elf_version(EV_CURRENT); });
    Elf* elf = elf_begin(fd, ELF_C_READ_MMAP, nullptr);
    if (!elf)
        return std::nullopt;
    std::optional<SymbolResolver::Uuid> uuid;
    const void* id = nullptr;
    ssize_t length = elf_kind(elf) == ELF_K_ELF ? dwelf_elf_gnu_build_id(elf, &id) : -1;
    if (length > 0 && id) {
        SymbolResolver::Uuid bytes {};
        // A longer ID is cut and a shorter one padded with zeros: a 20-byte ID keeps its first 16
        // bytes, an 8-byte one ends in 8 zero bytes.
        std::memcpy(bytes.data(), id, std::min(static_cast<size_t>(length), bytes.size()));
        uuid = bytes;
    }
    elf_end(elf);
    return uuid;
}

}

std::optional<SymbolResolver::Uuid> SymbolResolver::objectUuid(const std::filesystem::path& path)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Taken from the open descriptor rather than the path, so the key describes the very file that
    // readUuid reads, even if the path is replaced meanwhile.
    FileKey key { status.st_dev, status.st_ino, status.st_size, status.st_ctim.tv_sec, status.st_ctim.tv_nsec };
    auto& shared = registry();
    {
        std::lock_guard guard(shared.mutex);
        auto known = shared.uuids.find(key);
        if (known != shared.uuids.end())
            return known->second;
    }
    // Read without the lock so that slow files do not hold up other callers. Two threads may both
    // read a new file; they then store the same answer.
    auto uuid = readUuid(fd.get());
    std::lock_guard guard(shared.mutex);
    shared.uuids[key] = uuid;
    return uuid;
}

bool SymbolResolver::registerObjectFile(const std::filesystem::path& path)
{
    auto uuid = objectUuid(path);
    if (!uuid)
        return false;
    auto& shared = registry();
    std::lock_guard guard(shared.mutex);
    // A later file with the same UUID replaces the earlier path.
    shared.objects[*uuid] = path;
    return true;
}

std::optional<std::filesystem::path> SymbolResolver::objectFileForUuid(const Uuid& uuid)
{
    auto& shared = registry();
    std::lock_guard guard(shared.mutex);
    auto found = shared.objects.find(uuid);
    if (found == shared.objects.end())
        return std::nullopt;
    return found->second;
}

std::optional<SymbolResolver::Symbol> SymbolResolver::symbolForAddress(
    const std::filesystem::path& object, uint64_t loadAddress, uint64_t address)
{
    static const Dwfl_Callbacks callbacks = {
        dwfl_build_id_find_elf,
        dwfl_standard_find_debuginfo,
        dwfl_offline_section_address,
        nullptr,
    };
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl)
        return std::nullopt;
    std::optional<Symbol> symbol;
    std::string name = object.filename().string();
    // With -1 libdwfl opens the file itself; false keeps the first segment's own address from
    // being added to loadAddress.
    Dwfl_Module* module = dwfl_report_elf(dwfl, name.c_str(), object.c_str(), -1, loadAddress, false);
    // Modules can be queried only after reporting has ended.
    dwfl_report_end(dwfl, nullptr, nullptr);
    if (module) {
        GElf_Off offset = 0;
        GElf_Sym sym;
        const char* found = dwfl_module_addrinfo(module, address, &offset, &sym, nullptr, nullptr, nullptr);
        // The name is copied into the string here, since the text belongs to the session that
        // dwfl_end frees.
        if (found)
            symbol = Symbol { found, offset };
    }
    dwfl_end(dwfl);
    return symbol;
}

std::optional<SymbolResolver::Symbol> SymbolResolver::symbolForAddress(
    const Uuid& uuid, uint64_t loadAddress, uint64_t address)
{
    auto object = objectFileForUuid(uuid);
    if (!object)
        return std::nullopt;
    return symbolForAddress(*object, loadAddress, address);
}

std::vector<SymbolResolver::SharedCache> SymbolResolver::sharedCaches()
{
    auto& shared = registry();
    std::lock_guard guard(shared.mutex);
    // A copy made under the lock, so the caller can walk it while others register or clear caches.
    return shared.caches;
}

void SymbolResolver::registerSharedCache(SharedCache cache)
{
    auto& shared = registry();
    std::lock_guard guard(shared.mutex);
    shared.caches.push_back(std::move(cache));
}

void SymbolResolver::removeAllSharedCaches()
{
    auto& shared = registry();
    std::lock_guard guard(shared.mutex);
    shared.caches.clear();
}

std::string SymbolResolver::hexText(const Uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (uint8_t byte : uuid) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string SymbolResolver::uuidText(const Uuid& uuid)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < uuid.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 hyphens, the 36 reserved.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(kDigits[uuid[i] >> 4]);
        text.push_back(kDigits[uuid[i] & 0x0F]);
    }
    return text;
}

}
