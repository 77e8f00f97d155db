/*
 * Computes digests, runs one-shot symmetric encryption and decryption, and fetches random bytes.
 * Digests use the process's default OpenSSL context, while crypt() takes its ciphers from a
 * private context made at the first call that passes the argument checks. A test may set the
 * provider folder only before that moment; a flag under a mutex shared by both sides enforces it.
 * Random bytes come straight from the kernel and need none of this.
 */
#include "platform/security/DigestCipherLib.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <sys/random.h>

namespace vyra {

namespace {

// The facility's own library context with the legacy and default providers, made once.
struct CipherContext {
    OSSL_LIB_CTX* context = nullptr;
    bool legacy = false;
};

struct ContextSetup {
    std::mutex mutex;
    bool made = false;
    std::optional<std::string> searchPath;

    static ContextSetup& shared()
    {
        static ContextSetup setup;
        return setup;
    }
};

// Concurrent first callers wait until the context is ready. It is tried once only: a failed
// creation or a missing legacy module stays so for the life of the process, and nothing is
// unloaded.
const CipherContext& cipherContext()
{
    static CipherContext shared;
    static std::once_flag once;
    std::call_once(once, [] {
        auto& setup = ContextSetup::shared();
        std::lock_guard lock(setup.mutex);
        setup.made = true;
        shared.context = OSSL_LIB_CTX_new();
        if (!shared.context)
            return;
        // The path must be set before the loads below, which search it. If it is refused, `legacy`
        // stays false.
        if (setup.searchPath && OSSL_PROVIDER_set_default_search_path(shared.context, setup.searchPath->c_str()) != 1)
            return;
        shared.legacy = OSSL_PROVIDER_load(shared.context, "legacy") != nullptr;
        // Once a provider is loaded explicitly, OpenSSL no longer brings in the default one by
        // itself, and AES and triple DES come from there.
        OSSL_PROVIDER_load(shared.context, "default");
    });
    return shared;
}

const char* cipherName(DigestCipherLib::Algorithm algorithm, bool ecb)
{
    switch (algorithm) {
    case DigestCipherLib::Algorithm::DES:
        return ecb ? "DES-ECB" : "DES-CBC";
    case DigestCipherLib::Algorithm::TripleDES:
        return ecb ? "DES-EDE3-ECB" : "DES-EDE3-CBC";
    case DigestCipherLib::Algorithm::AES128:
        return ecb ? "AES-128-ECB" : "AES-128-CBC";
    case DigestCipherLib::Algorithm::RC4:
        return "RC4";
    }
    return "";
}

bool keySizeFits(DigestCipherLib::Algorithm algorithm, size_t size)
{
    switch (algorithm) {
    case DigestCipherLib::Algorithm::DES:
        return size == 8;
    case DigestCipherLib::Algorithm::TripleDES:
        return size == 24;
    case DigestCipherLib::Algorithm::AES128:
        return size == 16;
    case DigestCipherLib::Algorithm::RC4:
        return size >= 1 && size <= 256;
    }
    return false;
}

// Answers empty data on failure. A null pointer with size 0 is an empty input and gives its
// regular digest. The buffer has room for the largest digest and is then cut, for MD5 to 16 bytes.
Data digest(const char* name, const uint8_t* bytes, size_t size)
{
    Data out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md(EVP_MD_fetch(nullptr, name, nullptr), &EVP_MD_free);
    static const uint8_t empty = 0;
    if (!md || EVP_Digest(bytes ? bytes : &empty, size, out.data(), &length, md.get(), nullptr) != 1)
        return {};
    out.resize(length);
    return out;
}

}

Data DigestCipherLib::md5(const uint8_t* bytes, size_t size)
{
    return digest("MD5", bytes, size);
}

Data DigestCipherLib::sha1(const uint8_t* bytes, size_t size)
{
    return digest("SHA1", bytes, size);
}

Data DigestCipherLib::sha256(const uint8_t* bytes, size_t size)
{
    return digest("SHA256", bytes, size);
}

struct DigestCipherLib::RunningSha1::State {
    EVP_MD_CTX* context = nullptr;
    // Set by final(); from then on update() does nothing and a further final() answers empty data.
    bool ended = false;
};

DigestCipherLib::RunningSha1::RunningSha1()
    : m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (m_state->context)
        EVP_DigestInit_ex(m_state->context, EVP_sha1(), nullptr);
}

DigestCipherLib::RunningSha1::~RunningSha1()
{
    EVP_MD_CTX_free(m_state->context);
}

void DigestCipherLib::RunningSha1::update(const uint8_t* bytes, size_t size)
{
    if (!m_state->context || m_state->ended || !bytes)
        return;
    EVP_DigestUpdate(m_state->context, bytes, size);
}

// Without any update() before it, this gives the SHA-1 of an empty input.
Data DigestCipherLib::RunningSha1::final()
{
    if (!m_state->context || m_state->ended)
        return {};
    m_state->ended = true;
    Data out(kSHA1Length);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, out.data(), &length) != 1)
        return {};
    out.resize(length);
    return out;
}

size_t DigestCipherLib::blockSize(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::DES:
    case Algorithm::TripleDES:
        return 8;
    case Algorithm::AES128:
        return 16;
    case Algorithm::RC4:
        // With 1 the alignment check in crypt() passes for input of any length.
        return 1;
    }
    return 1;
}

// The argument checks run before the context is made, so a call they refuse leaves the provider
// folder still changeable. `moved` stays 0 unless the whole operation succeeds.
DigestCipherLib::Status DigestCipherLib::crypt(Operation operation, Algorithm algorithm, uint32_t options,
    const uint8_t* key, size_t keySize, const uint8_t* iv, const uint8_t* in, size_t inSize, uint8_t* out,
    size_t outAvailable, size_t& moved)
{
    moved = 0;
    if (!key || !keySizeFits(algorithm, keySize) || (!in && inSize) || (!out && outAvailable))
        return Status::kParamError;
    bool stream = algorithm == Algorithm::RC4;
    bool pad = !stream && (options & kPKCS7Padding);
    size_t block = blockSize(algorithm);
    if (!pad && inSize % block)
        return Status::kAlignmentError;
    // Padding always adds at least one byte: with AES, 20 bytes need 32 and 32 bytes need 48.
    // Decryption asks for room for the whole input, even though removing the padding makes the
    // result shorter.
    size_t needed = (pad && operation == Operation::Encrypt) ? (inSize / block + 1) * block : inSize;
    if (outAvailable < needed)
        return Status::kBufferTooSmall;

    auto& shared = cipherContext();
    if (!shared.context)
        return Status::kMemoryFailure;
    // Triple DES is absent here because the default provider has it.
    bool legacyOnly = algorithm == Algorithm::DES || algorithm == Algorithm::RC4;
    if (legacyOnly && !shared.legacy)
        return Status::kUnavailable;
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(shared.context, cipherName(algorithm, options & kECBMode), nullptr), &EVP_CIPHER_free);
    if (!cipher)
        return Status::kUnavailable;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return Status::kMemoryFailure;
    uint8_t zeroIv[EVP_MAX_IV_LENGTH] = {};
    int encrypt = operation == Operation::Encrypt ? 1 : 0;
    // The cipher is set first without a key, because RC4's key length has to be changed before the
    // key is read.
    if (EVP_CipherInit_ex2(context.get(), cipher.get(), nullptr, nullptr, encrypt, nullptr) != 1)
        return Status::kParamError;
    if (stream && EVP_CIPHER_CTX_set_key_length(context.get(), int(keySize)) != 1)
        return Status::kParamError;
    // In CBC mode `iv` must hold one block; ECB and RC4 take no vector.
    if (EVP_CipherInit_ex2(context.get(), nullptr, key, iv ? iv : zeroIv, encrypt, nullptr) != 1)
        return Status::kParamError;
    // EVP pads unless told otherwise, so it has to be switched off explicitly.
    EVP_CIPHER_CTX_set_padding(context.get(), pad ? 1 : 0);
    int written = 0;
    if (inSize && EVP_CipherUpdate(context.get(), out, &written, in, int(inSize)) != 1)
        return Status::kParamError;
    int last = 0;
    // Padding is written or checked here. For 20 padded AES bytes the update wrote 16 and this
    // adds 16, so `moved` is 32. In decryption, bad padding or an incomplete last block fails
    // here; without padding a wrong key goes unnoticed.
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return operation == Operation::Decrypt ? Status::kDecodeError : Status::kParamError;
    moved = size_t(written) + size_t(last);
    return Status::kSuccess;
}

bool DigestCipherLib::setProviderSearchPathForTesting(const std::string& folder)
{
    auto& setup = ContextSetup::shared();
    std::lock_guard lock(setup.mutex);
    if (setup.made)
        return false;
    setup.searchPath = folder;
    return true;
}

const char* DigestCipherLib::statusName(Status status)
{
    switch (status) {
    case Status::kSuccess:
        return "success";
    case Status::kParamError:
        return "parameter error";
    case Status::kBufferTooSmall:
        return "buffer too small";
    case Status::kMemoryFailure:
        return "memory failure";
    case Status::kAlignmentError:
        return "alignment error";
    case Status::kDecodeError:
        return "decode error";
    case Status::kUnavailable:
        return "cipher unavailable";
    }
    return "unknown status";
}

bool DigestCipherLib::randomBytes(uint8_t* out, size_t size)
{
    if (!size)
        return true;
    if (!out)
        return false;
    // The kernel's source rather than the library's: its generators are per thread and outlive a worker thread
    // that asked once.
    size_t filled = 0;
    // getrandom may deliver less than asked or be interrupted by a signal, so the loop goes on
    // from what is filled. On failure `out` may be partly written.
    while (filled < size) {
        ssize_t got = ::getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += size_t(got);
    }
    return true;
}

}
