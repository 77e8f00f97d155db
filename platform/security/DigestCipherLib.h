#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vyra {

// Digests, symmetric ciphers and secure random bytes on OpenSSL 3.
//
// DES and RC4 live in OpenSSL's legacy provider. The facility loads it (with the default provider) once per
// process into a library context of its own and fetches every cipher there, so neither the process's global
// context nor any "openssl.cnf" is touched. Without the legacy module, DES and RC4 answer kUnavailable.
//
//   size_t moved = 0;
//   auto status = DigestCipherLib::crypt(DigestCipherLib::Operation::Encrypt, DigestCipherLib::Algorithm::AES128,
//       DigestCipherLib::kECBMode | DigestCipherLib::kPKCS7Padding, key.data(), key.size(), nullptr,
//       plain.data(), plain.size(), out.data(), out.size(), moved);
class DigestCipherLib {
public:
    static constexpr size_t kMD5Length = 16;
    static constexpr size_t kSHA1Length = 20;
    static constexpr size_t kSHA256Length = 32;

    enum class Status : int32_t {
        kSuccess = 0,
        kParamError = -4300,
        kBufferTooSmall = -4301,
        kMemoryFailure = -4302,
        kAlignmentError = -4303,
        kDecodeError = -4304,
        // The cipher is not available in this process (its provider module is missing).
        kUnavailable = -4305,
    };
    enum class Operation { Encrypt, Decrypt };
    enum class Algorithm { DES, TripleDES, AES128, RC4 };
    // Options of crypt(); CBC with the given (or an all-zero) vector when kECBMode is not set.
    static constexpr uint32_t kPKCS7Padding = 1;
    static constexpr uint32_t kECBMode = 2;

    static Data md5(const uint8_t* bytes, size_t size);
    static Data sha1(const uint8_t* bytes, size_t size);
    static Data sha256(const uint8_t* bytes, size_t size);

    // A SHA-1 that takes its input in pieces; final() ends it and answers the digest.
    class RunningSha1 {
    public:
        RunningSha1();
        ~RunningSha1();
        RunningSha1(const RunningSha1&) = delete;
        RunningSha1& operator=(const RunningSha1&) = delete;
        void update(const uint8_t* bytes, size_t size);
        Data final();

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    // One whole encryption or decryption. The key size must suit the algorithm (DES 8, triple DES 24, AES-128 16,
    // RC4 1 to 256 bytes); `iv` may be null (all zero); `moved` receives the bytes written to `out`.
    static Status crypt(Operation operation, Algorithm algorithm, uint32_t options, const uint8_t* key, size_t keySize,
        const uint8_t* iv, const uint8_t* in, size_t inSize, uint8_t* out, size_t outAvailable, size_t& moved);
    // The block size of an algorithm (1 for the stream cipher RC4).
    static size_t blockSize(Algorithm algorithm);
    static const char* statusName(Status status);

    // Tests: the folder the facility's own library context looks for provider modules in, in place of
    // OpenSSL's; a folder without the legacy module leaves DES and RC4 unavailable. Only before the context is
    // made (the first cipher call): false after.
    static bool setProviderSearchPathForTesting(const std::string& folder);

    // Bytes from the system's secure random source; false when it fails.
    static bool randomBytes(uint8_t* out, size_t size);
};

}
