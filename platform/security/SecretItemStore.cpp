#include "platform/security/SecretItemStore.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace {

constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;
const char* kPrimaryKeys[] = { SecretItemStore::kClass, SecretItemStore::kService, SecretItemStore::kAccount,
    SecretItemStore::kAccessGroup, SecretItemStore::kApplicationTag };

bool matches(const Dictionary& item, const Dictionary& query)
{
    for (auto& [key, value] : query) {
        auto found = item.find(key);
        if (found == item.end() || !(found->second == value))
            return false;
    }
    return true;
}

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

std::optional<Data> readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside and renamed over, readable by the user only.
bool writePrivately(const std::filesystem::path& path, const Data& bytes)
{
    auto temporary = path;
    temporary += ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool written = ::fchmod(fd, 0600) == 0;
    size_t offset = 0;
    while (written && offset < bytes.size()) {
        auto n = ::write(fd, bytes.data() + offset, bytes.size() - offset);
        written = n > 0;
        offset += written ? static_cast<size_t>(n) : 0;
    }
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::optional<Data> seal(const Data& key, const Data& plain)
{
    Data sealed(kIvSize);
    if (RAND_bytes(sealed.data(), kIvSize) != 1)
        return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int length = 0;
    sealed.resize(kIvSize + plain.size() + kTagSize);
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1
        || EVP_EncryptUpdate(context.get(), sealed.data() + kIvSize, &length, plain.data(), int(plain.size())) != 1)
        return std::nullopt;
    int last = 0;
    if (EVP_EncryptFinal_ex(context.get(), sealed.data() + kIvSize + length, &last) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, sealed.data() + kIvSize + plain.size())
            != 1)
        return std::nullopt;
    return sealed;
}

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
    if (EVP_DecryptFinal_ex(context.get(), plain.data() + length, &last) != 1)
        return std::nullopt;
    return plain;
}

}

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

Result<Data> SecretItemStore::key(bool create)
{
    auto path = m_folder / "key";
    if (auto existing = readAll(path)) {
        if (existing->size() == kKeySize)
            return *existing;
        return Error(kPlatformErrorDomain, kErrorParse);
    }
    if (!create)
        return Error(kPlatformErrorDomain, kErrorNotFound);
    Data fresh(kKeySize);
    std::error_code ignored;
    std::filesystem::create_directories(m_folder, ignored);
    ::chmod(m_folder.c_str(), 0700);
    if (RAND_bytes(fresh.data(), int(kKeySize)) != 1 || !writePrivately(path, fresh))
        return Error(kPlatformErrorDomain, kErrorIO);
    return fresh;
}

int32_t SecretItemStore::load(Array& items)
{
    items.clear();
    auto sealed = readAll(m_folder / "items");
    if (!sealed)
        return kSuccess;
    auto secret = key(false);
    if (!secret)
        return kDecode;
    auto plain = open(*secret, *sealed);
    if (!plain)
        return kDecode;
    auto parsed = PropertyListCodec::parse(*plain);
    if (!parsed || !parsed->isArray())
        return kDecode;
    items = parsed->array();
    return kSuccess;
}

int32_t SecretItemStore::save(const Array& items)
{
    auto secret = key(true);
    if (!secret)
        return kIO;
    auto plain = PropertyListCodec::serialize(Value(items), PropertyListCodec::Format::Binary);
    if (!plain)
        return kIO;
    auto sealed = seal(*secret, *plain);
    return sealed && writePrivately(m_folder / "items", *sealed) ? kSuccess : kIO;
}

int32_t SecretItemStore::add(const Dictionary& given)
{
    auto itemClass = given.find(kClass);
    if (itemClass == given.end() || !itemClass->second.isString())
        return kParam;
    Dictionary attributes = given;
    if (auto status = prepareItem(attributes); status != kSuccess)
        return status;
    std::lock_guard guard(m_lock);
    Array items;
    if (auto status = load(items); status != kSuccess)
        return status;
    for (auto& item : items) {
        if (sameIdentity(item.dictionary(), attributes) && !distinctCertificates(item.dictionary(), attributes))
            return kDuplicateItem;
    }
    items.push_back(Value(attributes));
    return save(items);
}

int32_t SecretItemStore::copyMatching(
    const Dictionary& query, const ReturnOptions& options, std::vector<Dictionary>& results)
{
    results.clear();
    std::lock_guard guard(m_lock);
    Array items;
    if (auto status = load(items); status != kSuccess)
        return status;
    for (auto& item : items) {
        auto& attributes = item.dictionary();
        if (!matches(attributes, query))
            continue;
        Dictionary result;
        for (auto& [name, value] : attributes) {
            if (name == kData ? options.data : options.attributes)
                result[name] = value;
        }
        addReferences(attributes, options, result);
        results.push_back(std::move(result));
        if (!options.all)
            break;
    }
    return results.empty() ? kItemNotFound : kSuccess;
}

int32_t SecretItemStore::update(const Dictionary& query, const Dictionary& changes)
{
    std::lock_guard guard(m_lock);
    Array items;
    if (auto status = load(items); status != kSuccess)
        return status;
    bool any = false;
    for (auto& item : items) {
        if (!matches(item.dictionary(), query))
            continue;
        any = true;
        for (auto& [name, value] : changes)
            (*item.ifDictionary())[name] = value;
    }
    if (!any)
        return kItemNotFound;
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j) {
            if (sameIdentity(items[i].dictionary(), items[j].dictionary()))
                return kDuplicateItem;
        }
    }
    return save(items);
}

int32_t SecretItemStore::remove(const Dictionary& query)
{
    std::lock_guard guard(m_lock);
    Array items;
    if (auto status = load(items); status != kSuccess)
        return status;
    auto before = items.size();
    std::erase_if(items, [&](const Value& item) { return matches(item.dictionary(), query); });
    if (items.size() == before)
        return kItemNotFound;
    return save(items);
}

}
