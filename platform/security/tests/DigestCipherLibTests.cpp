/*
 * Checks the digests, ciphers, refusals and random bytes of DigestCipherLib, mostly through tables
 * of hex vectors. The hex() and bytes() helpers turn text into input, and crypt() wraps the
 * library's call with an output buffer of its own, so a test compares a status and the bytes
 * produced. The last test needs a process in which the library has not been used yet, since the
 * provider search path can be set only before first use.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/security/DigestCipherLib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using vyra::Data;
using vyra::DigestCipherLib;

namespace {

// Takes two digits at a time: "4b65" gives the bytes 0x4b and 0x65, and empty text gives no bytes.
// An odd last digit is dropped without notice, and std::stoi throws on a pair that does not start
// with a number, so the vectors must be well formed.
Data hex(const std::string& text)
{
    Data out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Data bytes(const std::string& text)
{
    return Data(text.begin(), text.end());
}

struct CryptResult {
    DigestCipherLib::Status status;
    Data out;
};

// An empty `iv` is passed on as a null pointer, which is how the ECB and RC4 cases say they have
// no vector.
CryptResult crypt(DigestCipherLib::Operation operation, DigestCipherLib::Algorithm algorithm, uint32_t options,
    const Data& key, const Data& in, const Data& iv = {})
{
    // The 32 spare bytes leave room for padding, which adds at most one block (16 bytes for AES).
    // Thus kBufferTooSmall does not get in the way of the status a test is after.
    Data out(in.size() + 32);
    size_t moved = 0;
    auto status = DigestCipherLib::crypt(operation, algorithm, options, key.data(), key.size(),
        iv.empty() ? nullptr : iv.data(), in.data(), in.size(), out.data(), out.size(), moved);
    // Cuts the buffer to what was written. `moved` starts at zero, so a call that leaves it alone
    // gives an empty result.
    out.resize(moved);
    return { status, out };
}

constexpr auto kEncrypt = DigestCipherLib::Operation::Encrypt;
constexpr auto kDecrypt = DigestCipherLib::Operation::Decrypt;
constexpr auto kECB = DigestCipherLib::kECBMode;

}

TEST(DigestCipherLibTest, DigestsMatchPublishedVectors)
{
    struct Case {
        const char* name;
        // The digests share one signature, so a row can name its function and a single loop serves
        // them all.
        Data (*digest)(const uint8_t*, size_t);
        std::string input;
        std::string expected;
    } cases[] = {
        { "md5 abc", &DigestCipherLib::md5, "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "md5 empty", &DigestCipherLib::md5, "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "sha1 abc", &DigestCipherLib::sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "sha256 abc", &DigestCipherLib::sha256, "abc",
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A named buffer, so that the pointer and the size in the call below belong to the same
        // live object.
        auto input = bytes(c.input);
        EXPECT_EQ(c.digest(input.data(), input.size()), hex(c.expected));
    }
}

TEST(DigestCipherLibTest, RunningSha1EqualsWholeDigest)
{
    DigestCipherLib::RunningSha1 running;
    auto first = bytes("ab"), second = bytes("c");
    // The message "abc" is split as "ab" and "c"; the expected value is the SHA-1 of "abc" in the
    // table above, so the split must not show.
    running.update(first.data(), first.size());
    running.update(second.data(), second.size());
    EXPECT_EQ(running.final(), hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // Ended: nothing more.
    EXPECT_TRUE(running.final().empty());
}

TEST(DigestCipherLibTest, CiphersMatchPublishedVectors)
{
    using Algorithm = DigestCipherLib::Algorithm;
    // Apart from the name, the texts are hex. Options of 0 select CBC for the block ciphers. The
    // AES-128 CBC row spans two blocks, so its second half also checks the chaining. RC4 is a
    // stream cipher, so its rows need no whole blocks: 9 bytes in, 9 bytes out.
    struct Case {
        const char* name;
        Algorithm algorithm;
        uint32_t options;
        std::string key;
        std::string iv;
        std::string plain;
        std::string cipher;
    } cases[] = {
        { "DES ECB", Algorithm::DES, kECB, "133457799bbcdff1", "", "0123456789abcdef", "85e813540f0ab405" },
        { "triple DES ECB", Algorithm::TripleDES, kECB, "0123456789abcdef23456789abcdef01456789abcdef0123", "",
            "54686520717566636b2062726f776e20666f78206a756d70", "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900" },
        // With an all-zero vector the first block of CBC is the ECB block.
        { "triple DES CBC", Algorithm::TripleDES, 0, "0123456789abcdef23456789abcdef01456789abcdef0123", "",
            "5468652071756663", "a826fd8ce53b855f" },
        { "AES-128 ECB", Algorithm::AES128, kECB, "000102030405060708090a0b0c0d0e0f", "",
            "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "AES-128 CBC", Algorithm::AES128, 0, "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
            "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2" },
        { "RC4 Key", Algorithm::RC4, 0, "4b6579", "", "506c61696e74657874", "bbf316e8d940af0ad3" },
        { "RC4 Secret", Algorithm::RC4, 0, "536563726574", "", "41747461636b206174206461776e",
            "45a01f645fc35b383552544b9bf5" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto encrypted = crypt(kEncrypt, c.algorithm, c.options, hex(c.key), hex(c.plain), hex(c.iv));
        // A fatal check: on a failed status the test stops here, and the remaining rows are not
        // run.
        ASSERT_EQ(encrypted.status, DigestCipherLib::Status::kSuccess);
        EXPECT_EQ(encrypted.out, hex(c.cipher));
        // Decrypts the published cipher text rather than the output above, so the two directions
        // are checked independently.
        auto decrypted = crypt(kDecrypt, c.algorithm, c.options, hex(c.key), hex(c.cipher), hex(c.iv));
        ASSERT_EQ(decrypted.status, DigestCipherLib::Status::kSuccess);
        EXPECT_EQ(decrypted.out, hex(c.plain));
    }
}

TEST(DigestCipherLibTest, PaddingAddsAWholeBlockAndComesOffAgain)
{
    auto key = hex("000102030405060708090a0b0c0d0e0f");
    auto plain = bytes("twelve bytes");
    // The 12 bytes get 4 bytes of padding, which fills one AES block of 16.
    auto encrypted
        = crypt(kEncrypt, DigestCipherLib::Algorithm::AES128, kECB | DigestCipherLib::kPKCS7Padding, key, plain);
    ASSERT_EQ(encrypted.status, DigestCipherLib::Status::kSuccess);
    EXPECT_EQ(encrypted.out.size(), 16u);
    auto decrypted = crypt(
        kDecrypt, DigestCipherLib::Algorithm::AES128, kECB | DigestCipherLib::kPKCS7Padding, key, encrypted.out);
    // The length matters as much as the content: `moved` must report 12 bytes, without the
    // padding, although 16 were decrypted.
    EXPECT_EQ(decrypted.out, plain);
}

TEST(DigestCipherLibTest, RefusalsHaveNames)
{
    // The refusals turn on lengths, so the buffers are just zero-filled to size. DES takes a key
    // of 8 bytes and triple DES one of 24, so the 16-byte two-key form is refused too. Without
    // padding, 12 bytes are not a whole number of AES blocks.
    struct Case {
        const char* name;
        DigestCipherLib::Algorithm algorithm;
        uint32_t options;
        Data key;
        Data in;
        DigestCipherLib::Status expected;
    } cases[] = {
        { "DES key of 7 bytes", DigestCipherLib::Algorithm::DES, kECB, Data(7), Data(8),
            DigestCipherLib::Status::kParamError },
        { "AES without padding over 12 bytes", DigestCipherLib::Algorithm::AES128, kECB, Data(16), Data(12),
            DigestCipherLib::Status::kAlignmentError },
        { "triple DES key of 16 bytes", DigestCipherLib::Algorithm::TripleDES, kECB, Data(16), Data(8),
            DigestCipherLib::Status::kParamError },
        { "RC4 without key", DigestCipherLib::Algorithm::RC4, 0, Data(), Data(4),
            DigestCipherLib::Status::kParamError },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crypt(kEncrypt, c.algorithm, c.options, c.key, c.in).status, c.expected);
    }
    EXPECT_STREQ(DigestCipherLib::statusName(DigestCipherLib::Status::kUnavailable), "cipher unavailable");
}

TEST(DigestCipherLibTest, TooSmallOutputIsRefused)
{
    // One AES block without padding needs 16 bytes of output, and 15 is one short. The library is
    // called directly because the crypt() helper would supply a buffer that is large enough.
    Data key(16), in(16), out(15);
    size_t moved = 0;
    EXPECT_EQ(DigestCipherLib::crypt(kEncrypt, DigestCipherLib::Algorithm::AES128, kECB, key.data(), key.size(),
                  nullptr, in.data(), in.size(), out.data(), out.size(), moved),
        DigestCipherLib::Status::kBufferTooSmall);
    // A refused call must report that nothing was written.
    EXPECT_EQ(moved, 0u);
}

TEST(DigestCipherLibTest, RandomBytesDiffer)
{
    // Both buffers start as zeros, so a call that reported success without writing would leave
    // them equal and fail the test. Two honest draws of 32 bytes agree with a chance of 1 in
    // 2^256.
    Data first(32), second(32);
    ASSERT_TRUE(DigestCipherLib::randomBytes(first.data(), first.size()));
    ASSERT_TRUE(DigestCipherLib::randomBytes(second.data(), second.size()));
    EXPECT_NE(first, second);
}

// The facility's context is made once per process, so the test runs in a process of its own (gtest's death-test
// child, started afresh).
TEST(DigestCipherLibDeathTest, WithoutTheLegacyModuleDesAndRc4AreUnavailableWhileTheRestWorks)
{
    // The "threadsafe" style runs the test binary again for the child. The "fast" style would only
    // fork, and the child would inherit a context that earlier tests had already made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The block runs in the child, where a failed EXPECT would not reach the parent. Problems are
    // therefore gathered as text, written to stderr, and turned into the exit code, with 0 for
    // none. The order matters: the search path is set before the first cipher call, and the second
    // attempt to set it comes after that, when it must be refused. The empty pattern accepts
    // whatever the child prints, so the exit code alone decides.
    EXPECT_EXIT(
        {
            using Algorithm = DigestCipherLib::Algorithm;
            std::string problems;
            vyra::testing::ScopedRoot noModules;
            if (!DigestCipherLib::setProviderSearchPathForTesting(noModules.path().string()))
                problems += "the search path was refused before first use; ";
            auto des = crypt(kEncrypt, Algorithm::DES, kECB, hex("133457799bbcdff1"), hex("0123456789abcdef"));
            if (des.status != DigestCipherLib::Status::kUnavailable)
                problems += std::string("DES: ") + DigestCipherLib::statusName(des.status) + "; ";
            auto rc4 = crypt(kEncrypt, Algorithm::RC4, 0, hex("4b6579"), hex("506c61696e74657874"));
            if (rc4.status != DigestCipherLib::Status::kUnavailable)
                problems += std::string("RC4: ") + DigestCipherLib::statusName(rc4.status) + "; ";
            auto aes = crypt(kEncrypt, Algorithm::AES128, kECB, hex("000102030405060708090a0b0c0d0e0f"),
                hex("00112233445566778899aabbccddeeff"));
            if (aes.status != DigestCipherLib::Status::kSuccess || aes.out != hex("69c4e0d86a7b0430d8cdb78070b4c55a"))
                problems += std::string("AES: ") + DigestCipherLib::statusName(aes.status) + "; ";
            auto digest = DigestCipherLib::sha256(nullptr, 0);
            if (digest != hex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"))
                problems += "SHA-256 of nothing is wrong; ";
            if (DigestCipherLib::setProviderSearchPathForTesting("/"))
                problems += "the search path was taken after first use; ";
            std::fputs(problems.c_str(), stderr);
            std::exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
