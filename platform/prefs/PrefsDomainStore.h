#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyra {

// The preference values of one domain for one user and host, kept in a property-list file
// (<home>/Library/Preferences/<domain>.plist for the phone's user and any host). One store per file and process.
//
// Every change is written through at once (atomically: temporary file, fsync, rename, under a lock shared by
// the processes of the root), merged into what is on disk, so no change is lost when a process forgets to
// synchronize or dies. A change whose keys already hold equal values in the file (Value equality: a bool is
// no integer) leaves the file as it is and syncs nothing. Values written by other processes show after
// synchronize(). A change that could not be written stays pending and synchronize() tries it again. Registered
// defaults live in this process only and answer where the domain has no value. All operations are thread-safe.
class PrefsDomainStore : public Object {
public:
    // The phone's user; its home is ContainerPaths::homeDirectory().
    static constexpr const char* kCurrentUser = "user";
    // Values shared by every user ("/Library/Preferences").
    static constexpr const char* kAnyUser = "*";
    // The domain that every application sees.
    static constexpr const char* kGlobalDomain = ".GlobalPreferences";
    enum class Host { Any, Current };

    static constexpr const char* kErrorDomain = "PrefsDomainStore";
    enum ErrorCode : int64_t {
        // A domain or user name that could leave the preferences folder.
        kErrorBadName = 1,
    };

    // The store of a domain. A name that is empty, holds "/", ".." or NUL, or is too long for a file name gives a
    // store that is not valid(): it reads only registered defaults and refuses every write. A domain given as an
    // absolute device path ("/var/containers/.../Library/Preferences/com.quelm.x") is the file at that path with
    // ".plist" appended, for any user and host; its last component is checked as a name is.
    static std::shared_ptr<PrefsDomainStore> forDomain(
        std::string_view domain, std::string_view user = kCurrentUser, Host host = Host::Any);
    // The store of a domain kept in a folder of its own (an app container, a watch's pairing store).
    static std::shared_ptr<PrefsDomainStore> forDomainInDirectory(
        std::string_view domain, const std::filesystem::path& hostDirectory);
    // The running application's own domain (standard defaults).
    static std::shared_ptr<PrefsDomainStore> standard();
    // The application's domain: the one set, else the main bundle's identifier, else the program name.
    static std::string applicationDomain();
    static void setApplicationDomain(std::string domain);

    static Status validateDomainName(std::string_view domain);

    std::string className() const override { return "PrefsDomainStore"; }
    const std::string& domain() const { return m_domain; }
    const std::filesystem::path& filePath() const { return m_path; }
    bool valid() const { return m_valid; }

    // Typed reads. The value of the domain, else the registered default, else none. `exists` (when given) says
    // whether a value was there and could be read as the type asked for; otherwise the result is the zero value.
    Value objectForKey(std::string_view key) const;
    bool boolForKey(std::string_view key, bool* exists = nullptr) const;
    int64_t integerForKey(std::string_view key, bool* exists = nullptr) const;
    double doubleForKey(std::string_view key, bool* exists = nullptr) const;
    std::optional<std::string> stringForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    bool hasValueForKey(std::string_view key) const { return !objectForKey(key).isNull(); }

    // Setting a null value removes the key.
    Status setObjectForKey(const Value& value, std::string_view key);
    Status setBoolForKey(bool value, std::string_view key) { return setObjectForKey(Value(value), key); }
    Status setIntegerForKey(int64_t value, std::string_view key) { return setObjectForKey(Value(value), key); }
    Status setDoubleForKey(double value, std::string_view key) { return setObjectForKey(Value(value), key); }
    Status removeObjectForKey(std::string_view key) { return setObjectForKey(Value(), key); }
    // Several changes in one write: `values` set, then `removedKeys` removed.
    Status setObjectsForKeys(const Dictionary& values, const std::vector<std::string>& removedKeys = {});

    // Writes what is pending, then re-reads the file: keys not changed here take the file's values.
    Status synchronize();

    // Registered defaults merged under the domain's values.
    Dictionary dictionaryRepresentation() const;
    // The domain's own values (no defaults).
    Dictionary persistentDomain() const;
    std::vector<std::string> allKeys() const;
    // Replaces every value of the domain; an empty dictionary empties it.
    Status setPersistentDomain(const Dictionary& values);
    // Removes the file and every value.
    Status removePersistentDomain();

    // In-memory answers for keys the domain does not hold; later registrations win per key.
    void registerDefaults(const Dictionary& defaults);
    Dictionary registeredDefaults() const;

    PrefsDomainStore(std::string domain, std::filesystem::path path, bool valid);

private:
    struct Pending {
        std::string key;
        Value value; // null: removed
    };

    void loadIfNeeded() const;
    Status writeChanges(const std::vector<Pending>& changes, bool replaceAll, Dictionary* merged);
    // Writes the changes and, once they are on disk, takes the file's new values as the domain's, nothing pending.
    Status writeAndAdoptChanges(const std::vector<Pending>& changes, bool replaceAll);
    const Value* lookup(std::string_view key) const;

    std::string m_domain;
    std::filesystem::path m_path;
    bool m_valid;

    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable Dictionary m_values;
    Dictionary m_defaults;
    std::vector<Pending> m_pending;
    bool m_temporariesChecked = false;
};

using PrefsDomainStorePtr = std::shared_ptr<PrefsDomainStore>;

}
