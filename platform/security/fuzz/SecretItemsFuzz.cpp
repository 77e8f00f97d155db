// The secret item store's items, as its file holds them once opened: whatever property list the sealed file
// holds, every call answers one of its statuses without a crash, and a call that succeeds leaves a file that reads
// again. The input is the items' plain bytes; the target seals them with the folder's key as the store does.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/security/SecretItemStore.h"

#include <openssl/evp.h>

using namespace vyra;

namespace {

constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;
const Data kKey(32, 0x5A);

// AES-256-GCM: the IV, the sealed bytes, the tag (a fixed IV: the target needs no secrecy, only the form).
std::string sealed(std::string_view plain)
{
    std::string out(kIvSize, '\x01');
    out.resize(kIvSize + plain.size() + kTagSize);
    auto* context = EVP_CIPHER_CTX_new();
    int length = 0, last = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    bool ok = EVP_EncryptInit_ex(context, EVP_aes_256_gcm(), nullptr, kKey.data(), bytes) == 1
        && EVP_EncryptUpdate(context, bytes + kIvSize, &length, reinterpret_cast<const unsigned char*>(plain.data()),
               int(plain.size()))
            == 1
        && EVP_EncryptFinal_ex(context, bytes + kIvSize + length, &last) == 1
        && EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_GET_TAG, kTagSize, bytes + kIvSize + plain.size()) == 1;
    EVP_CIPHER_CTX_free(context);
    return ok ? out : std::string();
}

bool isStatus(int32_t status)
{
    for (int32_t known : { SecretItemStore::kSuccess, SecretItemStore::kParam, SecretItemStore::kIO,
             SecretItemStore::kDecode, SecretItemStore::kItemNotFound, SecretItemStore::kDuplicateItem }) {
        if (status == known)
            return true;
    }
    return false;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vyra::testing::ScopedRoot root;
    auto folder = root.path() / "secrets";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (!fuzz::writeFile(folder / "key", fuzz::bytesText(kKey))
        || !fuzz::writeFile(folder / "items", sealed(fuzz::textOf(data, size))))
        return 0;
    SecretItemStore store(folder);
    Dictionary password { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) } };
    Dictionary token { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
        { SecretItemStore::kService, Value("com.vyra.account") }, { SecretItemStore::kAccount, Value("token") } };
    std::vector<Dictionary> results;
    for (bool all : { false, true }) {
        auto copied = store.copyMatching(password, { .data = true, .attributes = true, .all = all }, results);
        VYRA_FUZZ_CHECK(isStatus(copied));
    }
    VYRA_FUZZ_CHECK(isStatus(store.copyMatching(token, { .data = true }, results)));
    auto updated = store.update(token, { { SecretItemStore::kData, Value(Data { 4, 5, 6 }) } });
    VYRA_FUZZ_CHECK(isStatus(updated));
    auto added = store.add({ { SecretItemStore::kClass, Value(SecretItemStore::kClassKey) },
        { SecretItemStore::kData, Value(Data { 7 }) } });
    VYRA_FUZZ_CHECK(isStatus(added));
    auto removed = store.remove(password);
    VYRA_FUZZ_CHECK(isStatus(removed));
    // A call that wrote leaves items that read again.
    if (updated == SecretItemStore::kSuccess || added == SecretItemStore::kSuccess
        || removed == SecretItemStore::kSuccess)
        VYRA_FUZZ_CHECK(
            store.copyMatching({}, { .attributes = true, .all = true }, results) != SecretItemStore::kDecode);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // What the store writes (its items in the binary form), and the same in the XML one.
    Array items {
        Value(Dictionary { { SecretItemStore::kClass, Value(SecretItemStore::kClassGenericPassword) },
            { SecretItemStore::kService, Value("com.vyra.account") }, { SecretItemStore::kAccount, Value("token") },
            { SecretItemStore::kLabel, Value("Account token") }, { SecretItemStore::kData, Value(Data { 1, 2, 3 }) } }),
        Value(Dictionary { { SecretItemStore::kClass, Value(SecretItemStore::kClassInternetPassword) },
            { SecretItemStore::kAccount, Value("me") }, { SecretItemStore::kAccessGroup, Value("com.vyra.shared") },
            { SecretItemStore::kData, Value(Data {}) } }),
        Value(Dictionary { { SecretItemStore::kClass, Value(SecretItemStore::kClassKey) },
            { SecretItemStore::kApplicationTag, Value(Data { 9, 9 }) }, { SecretItemStore::kKeyType, Value(42) } }),
    };
    std::vector<std::string> result;
    for (auto format : { PropertyListCodec::Format::Binary, PropertyListCodec::Format::Xml }) {
        if (auto bytes = PropertyListCodec::serialize(Value(items), format))
            result.push_back(fuzz::bytesText(*bytes));
    }
    return result;
}
