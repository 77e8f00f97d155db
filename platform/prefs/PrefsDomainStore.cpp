/*
 * Keeps the preference values of a domain in memory and in a property-list file, handing out one
 * shared object per file from a process-wide registry. The first read loads the file; later ones
 * answer from memory, then from the registered defaults. A change to some keys enters memory and a
 * pending queue first, then the queue is merged into what the file holds now, under a lock on its
 * folder. Replacing the whole domain changes memory only after the file is written. Each object's
 * mutex is taken before the folder lock, and the private helpers expect their caller to hold it.
 */
#include "platform/prefs/PrefsDomainStore.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/ResourceBundle.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace vyra {

namespace fs = std::filesystem;

namespace {

// The limit covers the extension too: ".plist" takes 6 bytes, so a domain name may have at most
// 249.
constexpr size_t kMaxFileNameLength = 255;
constexpr const char* kExtension = ".plist";

// One mutex guards both the map and the application domain. The map owns its stores and no entry
// is ever taken out, so a store keeps its defaults and pending changes even when no caller holds
// it.
struct StoreRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<PrefsDomainStore>, std::less<>> stores;
    std::string applicationDomain;
};

// The typed getters answer a copy of the value when it has their type, and nothing otherwise.
template <typename T> std::optional<T> copyOf(const T* value)
{
    if (value)
        return *value;
    return std::nullopt;
}

StoreRegistry& registry()
{
    static StoreRegistry r;
    return r;
}

Error badName(std::string_view what, std::string_view name)
{
    return Error(PrefsDomainStore::kErrorDomain, PrefsDomainStore::kErrorBadName,
        Dictionary { { Error::kDescriptionKey, std::string("bad ") + std::string(what) + " name" },
            { "name", std::string(name) } });
}

// A name from outside that becomes one path component.
bool isSafeName(std::string_view name)
{
    // The ".." test matches anywhere, so "a..b" is refused as well as "..". A NUL would cut the
    // path short in the C file calls.
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos
        && name.find("..") == std::string_view::npos;
}

// Searches to any depth and counts the value itself. Writers call it before they store anything,
// because a null in a pending change means that the key is removed.
bool containsNull(const Value& value)
{
    if (value.isNull())
        return true;
    if (auto array = value.ifArray()) {
        for (auto& element : *array) {
            if (containsNull(element))
                return true;
        }
    }
    if (auto dictionary = value.ifDictionary()) {
        for (auto& [key, element] : *dictionary) {
            if (containsNull(element))
                return true;
        }
    }
    return false;
}

// The error number comes in as an argument, so it is read at the call, before the string building
// here can change errno.
Error ioError(const fs::path& path, const char* what, int err)
{
    return Error(kPlatformErrorDomain, kErrorIO,
        Dictionary { { Error::kDescriptionKey, std::string(what) + ": " + std::strerror(err) },
            { Error::kPathKey, path.string() } });
}

// An exclusive lock on the folder of the domain files, shared by every process and thread of the root, so a
// read-merge-write of one process never interleaves with another's.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
    {
        // The result is not checked here: if the folder could not be made, the open below fails
        // and reports it.
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The folder is locked rather than the file, because a rename replaces the file and a lock
        // would stay with the old one. Each FolderLock opens its own descriptor, so flock also
        // keeps threads of one process apart. O_CLOEXEC keeps the descriptor, and the lock with
        // it, out of programs started by exec.
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = ioError(folder, "cannot open preferences folder", errno);
            return;
        }
        // A signal can interrupt the wait, which is then started again. Any other failure is kept
        // in m_error, so callers must look at error() before they touch the file.
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            m_error = ioError(folder, "cannot lock preferences folder", errno);
            return;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    const std::optional<Error>& error() const { return m_error; }

private:
    int m_fd = -1;
    std::optional<Error> m_error;
};

// The file's values; a missing file is an empty domain. A file that cannot be read as a dictionary counts as
// empty too (the next write replaces it) and is reported.
Dictionary readDomainFile(const fs::path& path, std::optional<Error>* failure)
{
    std::error_code ec;
    if (!fs::exists(path, ec))
        return {};
    auto value = PropertyListCodec::readFile(path);
    if (!value) {
        // Set only on failure, so the caller passes in an empty optional. Null means that the
        // caller does not want the report.
        if (failure)
            *failure = value.error();
        return {};
    }
    if (!value->isDictionary()) {
        if (failure)
            *failure = Error(kPlatformErrorDomain, kErrorParse,
                Dictionary { { Error::kDescriptionKey, "preferences file is not a dictionary" },
                    { Error::kPathKey, path.string() } });
        return {};
    }
    return value->dictionary();
}

// Temporary files of writers that died before their rename; they hold nothing anyone will read.
void removeStaleTemporaries(const fs::path& path)
{
    std::string prefix = path.filename().string() + FileUtilities::kAtomicWriteTemporaryMarker;
    std::error_code ec;
    for (auto it = fs::directory_iterator(path.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        std::string rest = name.substr(prefix.size());
        // The writer's process ID follows the marker, and strtol stops at the first character that
        // is no digit: "412.x" gives 412. A name without a number gives 0 and is removed.
        pid_t pid = static_cast<pid_t>(std::strtol(rest.c_str(), nullptr, 10));
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH means it is gone;
        // another error such as EPERM means it lives under another user, so its file stays.
        if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
            std::error_code removeError;
            fs::remove(it->path(), removeError);
        }
    }
}

std::shared_ptr<PrefsDomainStore> storeFor(std::string_view domain, fs::path path, bool valid)
{
    // A store that is not valid has no path, so its key is the domain name after a newline, which
    // keeps it apart from the paths: "a/b" becomes "\na/b". Invalid stores of the same name are
    // therefore shared too, with their registered defaults.
    std::string key = valid ? path.string() : std::string("\n") + std::string(domain);
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.stores.find(key);
    if (it != r.stores.end())
        return it->second;
    // Built under the registry lock, so two threads asking for the same file get the same object.
    // The constructor reads no file, which keeps the lock short.
    auto store = std::make_shared<PrefsDomainStore>(std::string(domain), std::move(path), valid);
    r.stores.emplace(std::move(key), store);
    return store;
}

}

Status PrefsDomainStore::validateDomainName(std::string_view domain)
{
    if (!isSafeName(domain) || domain.size() + std::strlen(kExtension) > kMaxFileNameLength)
        return badName("domain", domain);
    return Status::success();
}

std::shared_ptr<PrefsDomainStore> PrefsDomainStore::forDomain(std::string_view domain, std::string_view user, Host host)
{
    if (domain.starts_with('/')) {
        // "/var/x/com.y" gives the name "com.y". A path that ends in "/" gives an empty name and
        // so an invalid store.
        auto slash = domain.rfind('/');
        auto name = domain.substr(slash + 1);
        if (!validateDomainName(name))
            return storeFor(domain, {}, false);
        return storeFor(domain, ContainerPaths::resolve(std::string(domain) + kExtension), true);
    }
    bool valid = validateDomainName(domain).ok();
    fs::path folder;
    // The two special names are compared first because both would pass isSafeName: "*" would
    // otherwise become a folder of that name under /var.
    if (user == kAnyUser)
        folder = ContainerPaths::resolve("/Library/Preferences");
    else if (user.empty() || user == kCurrentUser)
        folder = ContainerPaths::preferencesDirectory();
    else if (isSafeName(user) && user.size() <= kMaxFileNameLength)
        folder = ContainerPaths::resolve("/var/" + std::string(user)) / "Library" / "Preferences";
    else
        valid = false;
    // After a bad user name the folder is just "ByHost" here, but it goes unused: the check below
    // answers with an invalid store and an empty path.
    if (host == Host::Current)
        folder /= "ByHost";
    if (!valid)
        return storeFor(domain, {}, false);
    return storeFor(domain, folder / (std::string(domain) + kExtension), true);
}

std::shared_ptr<PrefsDomainStore> PrefsDomainStore::forDomainInDirectory(
    std::string_view domain, const fs::path& hostDirectory)
{
    if (!validateDomainName(domain) || hostDirectory.empty())
        return storeFor(domain, {}, false);
    // The path is the registry key, so it is made absolute and normalized: "/a/b/../c" and "/a/c"
    // reach the same store instead of two that hold separate values.
    return storeFor(domain, fs::absolute(hostDirectory).lexically_normal() / (std::string(domain) + kExtension), true);
}

std::string PrefsDomainStore::applicationDomain()
{
    {
        auto& r = registry();
        // Held only for this block, so the bundle lookup below runs without the registry lock.
        std::lock_guard lock(r.mutex);
        if (!r.applicationDomain.empty())
            return r.applicationDomain;
    }
    if (auto identifier = ResourceBundle::mainBundle()->bundleIdentifier(); !identifier.empty())
        return identifier;
    return program_invocation_short_name;
}

void PrefsDomainStore::setApplicationDomain(std::string domain)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.applicationDomain = std::move(domain);
}

std::shared_ptr<PrefsDomainStore> PrefsDomainStore::standard()
{
    // The domain is looked up on each call: setApplicationDomain changes what later calls get,
    // while stores already handed out keep their file.
    return forDomain(applicationDomain());
}

PrefsDomainStore::PrefsDomainStore(std::string domain, fs::path path, bool valid)
    : m_domain(std::move(domain))
    , m_path(std::move(path))
    , m_valid(valid)
{
}

void PrefsDomainStore::loadIfNeeded() const
{
    if (m_loaded)
        return;
    // Set before the read and whatever its result, so an unreadable file counts as empty and is
    // not tried again on each lookup; synchronize() reads it anew.
    m_loaded = true;
    if (m_valid)
        m_values = readDomainFile(m_path, nullptr);
}

// The pointer leads into m_values or m_defaults, so it holds only while the caller keeps m_mutex.
// objectForKey copies the value before it lets go.
const Value* PrefsDomainStore::lookup(std::string_view key) const
{
    loadIfNeeded();
    if (auto it = m_values.find(key); it != m_values.end())
        return &it->second;
    if (auto it = m_defaults.find(key); it != m_defaults.end())
        return &it->second;
    return nullptr;
}

Value PrefsDomainStore::objectForKey(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const Value* value = lookup(key);
    return value ? *value : Value();
}

bool PrefsDomainStore::boolForKey(std::string_view key, bool* exists) const
{
    Value value = objectForKey(key);
    // A value that converts gives the same answer whatever the fallback.
    bool converted = !value.isNull() && value.toBool(false) == value.toBool(true);
    if (exists)
        *exists = converted;
    return converted && value.toBool(false);
}

int64_t PrefsDomainStore::integerForKey(std::string_view key, bool* exists) const
{
    Value value = objectForKey(key);
    // A value with no integer form hands back the fallback, 0 and then 1, and the two differ. A
    // stored 5 gives 5 both times and counts as converted.
    bool converted = !value.isNull() && value.toInteger(0) == value.toInteger(1);
    if (exists)
        *exists = converted;
    return converted ? value.toInteger(0) : 0;
}

double PrefsDomainStore::doubleForKey(std::string_view key, bool* exists) const
{
    Value value = objectForKey(key);
    bool converted = !value.isNull() && value.toReal(0) == value.toReal(1);
    if (exists)
        *exists = converted;
    return converted ? value.toReal(0) : 0;
}

std::optional<std::string> PrefsDomainStore::stringForKey(std::string_view key) const
{
    // The pointer leads into the temporary that objectForKey returns, which lives to the end of
    // this statement; copyOf takes its copy before that.
    return copyOf(objectForKey(key).ifString());
}

std::optional<Data> PrefsDomainStore::dataForKey(std::string_view key) const
{
    return copyOf(objectForKey(key).ifData());
}

std::optional<Array> PrefsDomainStore::arrayForKey(std::string_view key) const
{
    return copyOf(objectForKey(key).ifArray());
}

std::optional<Dictionary> PrefsDomainStore::dictionaryForKey(std::string_view key) const
{
    return copyOf(objectForKey(key).ifDictionary());
}

// Merges the changes into the file as it is now. The caller holds m_mutex and has checked m_valid.
// The values and the pending queue are left alone; `merged`, when given, is filled only on
// success, and the caller decides what to adopt.
Status PrefsDomainStore::writeChanges(const std::vector<Pending>& changes, bool replaceAll, Dictionary* merged)
{
    FolderLock lock(m_path.parent_path());
    if (lock.error())
        return *lock.error();
    // Done once per store, on its first write, and under the folder lock.
    if (!m_temporariesChecked) {
        m_temporariesChecked = true;
        removeStaleTemporaries(m_path);
    }
    std::error_code ec;
    bool present = fs::exists(m_path, ec);
    std::optional<Error> unreadable;
    Dictionary onDisk = present ? readDomainFile(m_path, &unreadable) : Dictionary();
    // With {a: 1, b: 2} on disk, the changes a = 3 and b = null give {a: 3}. When replacing, the
    // merge starts empty and onDisk serves only the comparison below.
    Dictionary values = replaceAll ? Dictionary() : onDisk;
    for (auto& change : changes) {
        if (change.value.isNull())
            values.erase(change.key);
        else
            values.insert_or_assign(change.key, change.value);
    }
    // A write that leaves every value as the file holds it touches nothing: no new file, no sync, no flash worn
    // by a caller that sets the same value on every screen. A missing or unreadable file is always written.
    bool unchanged = present && !unreadable && values == onDisk;
    if (!unchanged) {
        auto status = PropertyListCodec::writeFile(Value(values), m_path, PropertyListCodec::Format::Xml);
        if (!status)
            return status;
    }
    // Filled even when nothing was written, so the caller also gets what other processes have
    // stored.
    if (merged)
        *merged = std::move(values);
    return Status::success();
}

Status PrefsDomainStore::setObjectForKey(const Value& value, std::string_view key)
{
    // Sent as a removed key, because setObjectsForKeys refuses a null among its values.
    if (value.isNull())
        return setObjectsForKeys({}, { std::string(key) });
    return setObjectsForKeys(Dictionary { { std::string(key), value } });
}

Status PrefsDomainStore::setObjectsForKeys(const Dictionary& values, const std::vector<std::string>& removedKeys)
{
    if (!m_valid)
        return badName("domain", m_domain);
    // Every value is checked before the first change, so a refused call leaves memory, queue and
    // file as they were.
    for (auto& [key, value] : values) {
        if (containsNull(value))
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "a preference value cannot hold a null inside an array or dictionary");
    }
    std::lock_guard lock(m_mutex);
    // The file must be loaded before the changes are recorded: a later first read would otherwise
    // load it over them.
    loadIfNeeded();
    auto record = [&](const std::string& key, const Value& value) {
        if (value.isNull())
            m_values.erase(key);
        else
            m_values.insert_or_assign(key, value);
        // Keeps one entry per key, the newest: if writing a = 1 failed and a = 2 follows, only a =
        // 2 is left to write.
        std::erase_if(m_pending, [&](const Pending& p) { return p.key == key; });
        m_pending.push_back({ key, value });
    };
    for (auto& [key, value] : values)
        record(key, value);
    // Removals come last, so a key found in both arguments ends up removed.
    for (auto& key : removedKeys)
        record(key, Value());
    // Writes the whole queue, with any changes left by an earlier failure. If it fails again the
    // queue stays, and reads in this process already show the new values.
    auto status = writeChanges(m_pending, false, nullptr);
    if (status)
        m_pending.clear();
    return status;
}

Status PrefsDomainStore::synchronize()
{
    if (!m_valid)
        return badName("domain", m_domain);
    std::lock_guard lock(m_mutex);
    // Writing the queue also reads the file under the folder lock and adopts the merged result, so
    // no second read is needed.
    if (!m_pending.empty())
        return writeAndAdoptChanges(m_pending, false);
    std::optional<Error> failure;
    m_values = readDomainFile(m_path, &failure);
    m_loaded = true;
    if (failure)
        return *failure;
    return Status::success();
}

Dictionary PrefsDomainStore::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    // The domain's values are laid over the defaults: defaults {a: 1, b: 2} and values {b: 3} give
    // {a: 1, b: 3}.
    Dictionary all = m_defaults;
    for (auto& [key, value] : m_values)
        all.insert_or_assign(key, value);
    return all;
}

Dictionary PrefsDomainStore::persistentDomain() const
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    return m_values;
}

std::vector<std::string> PrefsDomainStore::allKeys() const
{
    std::lock_guard lock(m_mutex);
    loadIfNeeded();
    std::vector<std::string> keys;
    keys.reserve(m_values.size());
    for (auto& [key, value] : m_values)
        keys.push_back(key);
    return keys;
}

Status PrefsDomainStore::setPersistentDomain(const Dictionary& values)
{
    if (!m_valid)
        return badName("domain", m_domain);
    for (auto& [key, value] : values) {
        if (containsNull(value))
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "a preference value cannot be null");
    }
    std::lock_guard lock(m_mutex);
    std::vector<Pending> all;
    for (auto& [key, value] : values)
        all.push_back({ key, value });
    return writeAndAdoptChanges(all, true);
}

// The changes may be m_pending itself, as synchronize() passes it, so the queue is cleared only
// after writeChanges is done with it. On failure nothing in memory changes.
Status PrefsDomainStore::writeAndAdoptChanges(const std::vector<Pending>& changes, bool replaceAll)
{
    Dictionary merged;
    auto status = writeChanges(changes, replaceAll, &merged);
    if (!status)
        return status;
    m_pending.clear();
    m_values = std::move(merged);
    m_loaded = true;
    return Status::success();
}

Status PrefsDomainStore::removePersistentDomain()
{
    if (!m_valid)
        return badName("domain", m_domain);
    std::lock_guard lock(m_mutex);
    // Without the folder lock, another process between its read and its write could put the old
    // values back after the removal.
    FolderLock folderLock(m_path.parent_path());
    if (folderLock.error())
        return *folderLock.error();
    // A file that is already gone counts as removed.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return ioError(m_path, "cannot remove", errno);
    // Dropped as well, or the next write would bring back changes made before the removal.
    // Registered defaults stay.
    m_pending.clear();
    m_values.clear();
    m_loaded = true;
    return Status::success();
}

void PrefsDomainStore::registerDefaults(const Dictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto& [key, value] : defaults)
        m_defaults.insert_or_assign(key, value);
}

Dictionary PrefsDomainStore::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_defaults;
}

}
