/*
 * Keeps secret items as one encrypted property list in a folder, next to the key that seals it and
 * a lock file. Each operation goes through withItems(), which locks out other threads and
 * processes, loads and decrypts the whole list, lets a callback read or edit it, and writes it
 * back only if the callback succeeded and reported a change. Files that can be read but not
 * understood are moved aside and the store starts again empty, while other read errors are
 * returned and leave the files in place.
 */
#include "platform/security/SecretItemStore.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/security/DigestCipherLib.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace {

constexpr const char* kItemsFileName = "items";
constexpr const char* kKeyFileName = "key";
constexpr const char* kLockFileName = "lock";
constexpr const char* kLogSubsystem = "SecretItemStore";
constexpr size_t kKeySize = 32;
// Sealed data is the vector, then the ciphertext, then the tag, so 100 plain bytes become 12 + 100
// + 16 = 128.
constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;
const char* kPrimaryKeys[] = { SecretItemStore::kClass, SecretItemStore::kService, SecretItemStore::kAccount,
    SecretItemStore::kAccessGroup, SecretItemStore::kApplicationTag };

// The item may hold more than the query asks for. An empty query therefore matches every item, and
// remove() with one empties the store.
bool matches(const Dictionary& item, const Dictionary& query)
{
    for (auto& [key, value] : query) {
        auto found = item.find(key);
        if (found == item.end() || !(found->second == value))
            return false;
    }
    return true;
}

// A key absent on both sides counts as equal, one absent on a single side as different: two items
// without a service can be the same, but one with a service never equals one without.
bool sameIdentity(const Dictionary& a, const Dictionary& b)
{
    for (auto* key : kPrimaryKeys) {
        auto left = a.find(key);
        auto right = b.find(key);
        bool hasLeft = left != a.end(), hasRight = right != b.end();
        if (hasLeft != hasRight || (hasLeft && !(left->second == right->second)))
            return false;
    }
    return true;
}

std::optional<Data> seal(const Data& key, const Data& plain)
{
    // A new random vector for each sealing: GCM loses its protection when one is used twice with
    // the same key.
    Data sealed(kIvSize);
    if (!DigestCipherLib::randomBytes(sealed.data(), kIvSize))
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    // Resized before any pointer into it is passed on, since growing may move the buffer. The
    // vector at the front is kept.
    sealed.resize(kIvSize + plain.size() + kTagSize);
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1
        || EVP_EncryptUpdate(context.get(), sealed.data() + kIvSize, &length, plain.data(), int(plain.size())) != 1)
        return std::nullopt;
    int last = 0;
    // GCM ciphertext is as long as the plain text, so the tag goes right behind it.
    if (EVP_EncryptFinal_ex(context.get(), sealed.data() + kIvSize + length, &last) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed.data() + kIvSize + plain.size())
            != 1)
        return std::nullopt;
    return sealed;
}

// Answers nullopt for a wrong key, changed bytes or too short an input. Exactly 28 bytes are
// allowed and hold an empty text.
std::optional<Data> open(const Data& key, const Data& sealed)
{
    if (sealed.size() < kIvSize + kTagSize)
        return std::nullopt;
    size_t size = sealed.size() - kIvSize - kTagSize;
    Data plain(size);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    Data tag(sealed.end() - kTagSize, sealed.end());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1
        || EVP_DecryptUpdate(context.get(), plain.data(), &length, sealed.data() + kIvSize, int(size)) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1)
        return std::nullopt;
    int last = 0;
    // The tag is checked only here; until this succeeds the bytes in `plain` are unverified and
    // must not be used.
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + length, &last) != 1)
        return std::nullopt;
    return plain;
}

}

// A returned reference lasts until a call after a change of root replaces the store.
SecretItemStore& SecretItemStore::shared()
{
    // Made again when the root changes (each test runs under its own).
    static std::mutex lock;
    static std::unique_ptr<SecretItemStore> store;
    std::lock_guard guard(lock);
    auto folder = ContainerPaths::root() / "var/vyra/secrets";
    if (!store || store->m_folder != folder)
        store = std::make_unique<SecretItemStore>(folder);
    return *store;
}

SecretItemStore::SecretItemStore(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

// Renames each file to a name with the current time, such as "key.unreadable-1700000000", then
// with "-2", "-3" and so on while the name is taken. A file that does not exist is passed over, so
// callers may list one that could be missing.
void SecretItemStore::moveAside(const std::vector<std::filesystem::path>& paths, const std::string& what)
{
    std::string kept;
    for (auto& path : paths) {
        auto stem = path;
        stem += ".unreadable-" + std::to_string(static_cast<int64_t>(Clock::currentDate().unixTime()));
        // Never over an earlier one.
        auto aside = stem;
        // symlink_status does not follow links, so a dangling link also counts as a taken name.
        for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside)); ++n)
            aside = stem.string() + "-" + std::to_string(n);
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            kept += (kept.empty() ? "" : ", ") + aside.string();
            continue;
        }
        if (errno == ENOENT)
            continue;
        // Left in place it would fail every call from now on.
        SystemConsoleLog::log(LogLevel::Error, kLogSubsystem,
            "cannot move " + path.string() + " aside (" + std::strerror(errno) + "); removing it");
        ::unlink(path.c_str());
    }
    SystemConsoleLog::log(LogLevel::Error, kLogSubsystem, what + (kept.empty() ? std::string() : "; kept as " + kept));
}

// Answers kErrorParse for a key file of the wrong size and kErrorNotFound for a missing one unless
// `create` is set. load() tells damage from absence by these codes.
Result<Data> SecretItemStore::key(bool create)
{
    auto path = m_folder / kKeyFileName;
    auto existing = FileUtilities::readFile(path);
    if (existing && existing->size() == kKeySize)
        return *existing;
    if (existing)
        return Error(kPlatformErrorDomain, kErrorParse);
    // Only a missing file may lead to a new key. Making one after some other read error could
    // replace the key that the stored items need.
    if (existing.error().code != kErrorNotFound)
        return existing.error();
    if (!create)
        return existing.error();
    Data fresh(kKeySize);
    if (!DigestCipherLib::randomBytes(fresh.data(), kKeySize))
        return Error(kPlatformErrorDomain, kErrorIO);
    // Written whole beside, then linked into place: the name appears only with the whole key behind it, and
    // of two processes making one, the second finds the first's and uses it.
    auto temporary = path;
    // The process id keeps two processes from writing the same temporary file.
    temporary += ".new." + std::to_string(::getpid());
    if (auto written = FileUtilities::writeFileAtomically(temporary, fresh, 0600); !written.ok())
        return written.error();
    // link() fails with EEXIST if the name is taken, where a rename would overwrite the other
    // process's key.
    int linked = ::link(temporary.c_str(), path.c_str());
    // Saved at once, because the unlink below may change errno.
    int err = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && err != EEXIST)
        return FileUtilities::ioError(path, "cannot create", err);
    // Only EEXIST gets here: another process was first, and `fresh` is dropped in favour of its
    // key.
    if (linked != 0) {
        auto winner = FileUtilities::readFile(path);
        if (!winner)
            return winner.error();
        if (winner->size() != kKeySize)
            return Error(kPlatformErrorDomain, kErrorParse);
        return *winner;
    }
    return fresh;
}

// Success with an empty list means either that nothing was stored or that what was stored could
// not be read and was moved aside. kIO leaves the files as they are, so a later call can try
// again.
int32_t SecretItemStore::load(Array& items)
{
    items.clear();
    auto itemsPath = m_folder / kItemsFileName;
    auto sealed = FileUtilities::readFile(itemsPath);
    if (!sealed) {
        if (sealed.error().code != kErrorNotFound)
            return kIO;
        // No items: a key that cannot be read seals nothing yet, and a new one takes its place.
        if (auto secret = key(false); !secret && secret.error().code == kErrorParse)
            moveAside({ m_folder / kKeyFileName },
                "the secret items key in " + m_folder.string()
                    + " is damaged; it sealed nothing, a new one replaces it");
        return kSuccess;
    }
    auto secret = key(false);
    // A missing or damaged key goes on to the recovery below; other errors may pass and must not
    // cost the items.
    if (!secret && secret.error().code != kErrorNotFound && secret.error().code != kErrorParse)
        return kIO;
    std::optional<Data> plain = secret ? open(*secret, *sealed) : std::nullopt;
    std::optional<Value> parsed;
    if (plain) {
        // A list that decrypts but is not an array at the top is treated as unreadable too.
        if (auto value = PropertyListCodec::parse(*plain); value && value->isArray())
            parsed = *value;
    }
    if (!parsed) {
        // Nothing of it can be read, now or later: keep the files for whoever looks, and begin again.
        std::string why = !secret
            ? (secret.error().code == kErrorNotFound ? "their key is missing" : "their key file is damaged")
            : (plain ? "the items file does not decode" : "the items file does not open with the key");
        // The key goes along with the items, so the next save() makes a new one.
        moveAside(
            { itemsPath, m_folder / kKeyFileName }, "the secret items in " + m_folder.string() + " are lost: " + why);
        return kSuccess;
    }
    items = parsed->array();
    return kSuccess;
}

// Seals the whole list anew, making the key on first use.
int32_t SecretItemStore::save(const Array& items)
{
    auto secret = key(true);
    if (!secret)
        return kIO;
    auto plain = PropertyListCodec::serialize(Value(items), PropertyListCodec::Format::Binary);
    if (!plain)
        return kIO;
    auto sealed = seal(*secret, *plain);
    return sealed && FileUtilities::writeFileAtomically(m_folder / kItemsFileName, *sealed, 0600).ok() ? kSuccess : kIO;
}

// `body` must not call another operation of a store on this folder: it would open the lock file a
// second time and wait forever for the lock held here.
int32_t SecretItemStore::withItems(const std::function<int32_t(Array& items, bool& changed)>& body)
{
    std::lock_guard guard(m_lock);
    std::error_code ignored;
    // An error is ignored here because opening the lock file then fails and gives kIO.
    std::filesystem::create_directories(m_folder, ignored);
    ::chmod(m_folder.c_str(), 0700);
    // Another process's read-modify-write runs wholly before or after this one.
    FileDescriptor lock(::open((m_folder / kLockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        return kIO;
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return kIO;
    }
    Array items;
    if (auto status = load(items); status != kSuccess)
        return status;
    bool changed = false;
    auto status = body(items, changed);
    // On failure the edited list is simply dropped, so `body` may change items first and reject
    // the result afterwards.
    if (status != kSuccess || !changed)
        return status;
    return save(items);
}

int32_t SecretItemStore::add(const Dictionary& given)
{
    auto itemClass = given.find(kClass);
    if (itemClass == given.end() || !itemClass->second.isString())
        return kParam;
    Dictionary attributes = given;
    // Works on the copy and runs before the lock is taken, so a refused item touches no file.
    if (auto status = prepareItem(attributes); status != kSuccess)
        return status;
    return withItems([&](Array& items, bool& changed) {
        for (auto& item : items) {
            if (sameIdentity(item.dictionary(), attributes) && !distinctCertificates(item.dictionary(), attributes))
                return int32_t(kDuplicateItem);
        }
        items.push_back(Value(attributes));
        changed = true;
        return int32_t(kSuccess);
    });
}

// Without options.all only the first match in stored order is returned. `changed` is never set, so
// nothing is saved.
int32_t SecretItemStore::copyMatching(
    const Dictionary& query, const ReturnOptions& options, std::vector<Dictionary>& results)
{
    results.clear();
    return withItems([&](Array& items, bool&) {
        for (auto& item : items) {
            auto& attributes = item.dictionary();
            if (!matches(attributes, query))
                continue;
            Dictionary result;
            for (auto& [name, value] : attributes) {
                // options.data governs the kData entry and options.attributes all others. With
                // neither set the result is still added, so the status tells whether an item
                // exists.
                if (name == kData ? options.data : options.attributes)
                    result[name] = value;
            }
            addReferences(attributes, options, result);
            results.push_back(std::move(result));
            if (!options.all)
                break;
        }
        return int32_t(results.empty() ? kItemNotFound : kSuccess);
    });
}

// The changes are made first and the whole list is checked afterwards. If two matching items get
// the same account and agree in the other primary keys, the answer is kDuplicateItem and the
// stored list stays as it was.
int32_t SecretItemStore::update(const Dictionary& query, const Dictionary& changes)
{
    return withItems([&](Array& items, bool& changed) {
        bool any = false;
        for (auto& item : items) {
            if (!matches(item.dictionary(), query))
                continue;
            any = true;
            for (auto& [name, value] : changes)
                (*item.ifDictionary())[name] = value;
        }
        if (!any)
            return int32_t(kItemNotFound);
        for (size_t i = 0; i < items.size(); ++i) {
            for (size_t j = i + 1; j < items.size(); ++j) {
                if (sameIdentity(items[i].dictionary(), items[j].dictionary()))
                    return int32_t(kDuplicateItem);
            }
        }
        changed = true;
        return int32_t(kSuccess);
    });
}

// Removes all matches, not just the first, and an unchanged count means there were none.
int32_t SecretItemStore::remove(const Dictionary& query)
{
    return withItems([&](Array& items, bool& changed) {
        auto before = items.size();
        std::erase_if(items, [&](const Value& item) { return matches(item.dictionary(), query); });
        if (items.size() == before)
            return int32_t(kItemNotFound);
        changed = true;
        return int32_t(kSuccess);
    });
}

}
