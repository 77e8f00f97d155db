/*
 * Checks the ciphers from the bottom up: the named DES, AES and RC4 functions against known
 * vectors, then the obscured string layout, then the ZRC functions that encrypt data and strings.
 * The ZRC results depend on the caller's key and also on a shared key read from the deployment
 * values, which the last test swaps. Refusals are checked twice, by the empty optional and by the
 * line in the system log that SigninTest clears before each test.
 */
#include "SigninTestSupport.h"

#include "signin/Framework/SubProjects/Foundation/Sources/ZRCCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFCrypt.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

using vyra::Data;

namespace {

// Takes two digits per byte and drops an unpaired last one, so "0a1" would give the single byte
// 0x0a. A pair that does not start with a hex digit makes std::stoi throw.
Data hex(const std::string& text)
{
    Data out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Gives bytes that rise by one and wrap after 255: counting(3, 40) is 40, 41, 42. No two
// neighbours are equal, so swapped or shifted bytes show up in a comparison.
Data counting(size_t size, uint8_t start = 1)
{
    Data out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = uint8_t(start + i);
    return out;
}

}

TEST_F(SigninTest, NamedCipherVariantsMatchPublishedVectors)
{
    EXPECT_EQ(ZRFDES_ECB_Encrypt(hex("0123456789abcdef"), hex("133457799bbcdff1")), hex("85e813540f0ab405"));
    EXPECT_EQ(ZRFDES_ECB_Decrypt(hex("85e813540f0ab405"), hex("133457799bbcdff1")), hex("0123456789abcdef"));
    EXPECT_EQ(
        ZRFAES128_ECB_Encrypt(hex("00112233445566778899aabbccddeeff"), hex("009e604a6e419cd6a010ed980eea3d8a"), false),
        hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    auto tripleKey = hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    // The text is exactly one block of 8 bytes, so it can go without padding.
    EXPECT_EQ(ZRF3DES_CBC_Encrypt(hex("5468652071756663"), tripleKey, false), hex("a826fd8ce53b855f"));
    // Four bytes of text are filled up to a block with four bytes of value 4. The decrypting
    // function takes no padding flag, so its caller has to strip them.
    auto padded = ZRF3DES_CBC_Encrypt(hex("54686520"), tripleKey, true);
    ASSERT_TRUE(padded);
    auto decrypted = ZRF3DES_CBC_Decrypt(*padded, tripleKey);
    // The padding stays in the result.
    EXPECT_EQ(decrypted, hex("5468652004040404"));
    auto aesKey = hex("009e604a6e419cd6a010ed980eea3d8a");
    // 32 bytes are two whole AES blocks, which is why this round trip works with padding off.
    auto cbc = ZRFAES128_CBC_Encrypt(Data(32, 9), aesKey, false);
    ASSERT_TRUE(cbc);
    EXPECT_EQ(ZRFAES128_CBC_Decrypt(*cbc, aesKey), Data(32, 9));
    // RC4 is a stream cipher: 9 bytes go in and 9 come out, with no block size to respect.
    EXPECT_EQ(ZRFRC4Encode(hex("506c61696e74657874"), hex("4b6579")), hex("bbf316e8d940af0ad3"));
}

TEST_F(SigninTest, CipherRefusals)
{
    // The calls run while the array is being built, so all log lines exist before the loop starts.
    // logged() therefore shows that a line was written, but not by which case.
    struct Case {
        const char* name;
        std::optional<Data> result;
        const char* line;
    } cases[] = {
        { "DES of 12 bytes", ZRFDES_ECB_Encrypt(Data(12), Data(8)), "Attempt to encrypt data with incorrect size" },
        { "DES of nothing", ZRFDES_ECB_Decrypt(Data(), Data(8)), "Attempt to decrypt data with zero size" },
        { "DES with a short key", ZRFDES_ECB_Encrypt(Data(8), Data(7)), "Attempt to encrypt data with incorrect key" },
        { "AES decrypt of bad padding", ZRFAES128_ECB_Decrypt(Data(16, 0), Data(16), true),
            "has been occured during decryption process" },
        { "RC4 without key", ZRFRC4Encode(Data(4), Data()), "RC4 encoding failed" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, std::nullopt);
        EXPECT_TRUE(logged(c.line));
    }
    // With the flag set on both sides, AES pads 12 bytes to 16 and takes the padding off again,
    // unlike the triple DES pair above.
    auto padded = ZRFAES128_ECB_Encrypt(Data(12, 1), Data(16), true);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->size(), 16u);
    EXPECT_EQ(ZRFAES128_ECB_Decrypt(*padded, Data(16), true), Data(12, 1));
}

TEST_F(SigninTest, ObscuredLayout)
{
    auto obscured = ZRFEncodeObscuredString("hello", 16);
    ASSERT_TRUE(obscured);
    ASSERT_EQ(obscured->size(), 16u);
    const char* text = "hello";
    for (size_t p = 0; p < 16; ++p) {
        SCOPED_TRACE(p);
        uint8_t byte = (*obscured)[p];
        // Text and filler alternate. With 16 bytes, "hello" sits at positions 0, 2, 4, 6 and 8,
        // positions 10, 12 and 14 are zero, and each odd position holds a random character from 46
        // to 85 other than the colon.
        if (p % 2) {
            EXPECT_GE(byte, 46);
            EXPECT_LE(byte, 85);
            EXPECT_NE(byte, ':');
        } else if (p / 2 < 5) {
            EXPECT_EQ(byte, uint8_t(text[p / 2]));
        } else {
            EXPECT_EQ(byte, 0);
        }
    }
    EXPECT_EQ(ZRFDecodeObscuredString(*obscured), std::optional<std::string>("hello"));
    // Never shorter than twice the text.
    EXPECT_EQ(ZRFEncodeObscuredString("hello", 4)->size(), 10u);
    // Empty text still gives a result, one of no bytes. It has to, as the arrow on an empty
    // optional would be undefined.
    EXPECT_EQ(ZRFEncodeObscuredString("", 0)->size(), 0u);
    // A lone byte lacks its filler partner. In the next case the text bytes are 0xC3 and 0x28,
    // which is not valid UTF-8 because 0x28 cannot continue a sequence.
    EXPECT_EQ(ZRFDecodeObscuredString(Data { 'a' }), std::nullopt);
    EXPECT_EQ(ZRFDecodeObscuredString(Data { 0xC3, '.', 0x28, '.' }), std::nullopt);
}

TEST_F(SigninTest, SharedKeyBufferIsFilledAndWiped)
{
    Data buffer;
    ASSERT_TRUE(ZRCFillSharedKey(buffer));
    EXPECT_EQ(buffer.size(), 8u);
    ZRCClearSharedKey(buffer);
    EXPECT_TRUE(buffer.empty());
    // Nine bytes are not the size that the filling function produces, and such a buffer is left as
    // it was.
    Data nine(9, 7);
    ZRCClearSharedKey(nine);
    EXPECT_EQ(nine, Data(9, 7));
}

TEST_F(SigninTest, DecryptDataUndoesEncryptData)
{
    auto key = counting(16, 40);
    // The sizes go up in steps of 8 and pass the 16 bytes of the key, so texts shorter and longer
    // than the key are both covered.
    for (size_t size = 8; size <= 64; size += 8) {
        SCOPED_TRACE(size);
        auto plain = counting(size);
        auto encrypted = ZRCEncryptData(plain, key);
        ASSERT_TRUE(encrypted);
        EXPECT_NE(*encrypted, plain);
        EXPECT_EQ(ZRCDecryptData(*encrypted, key), plain);
    }
    // Only the first 16 bytes of a longer key count.
    auto longKey = key;
    longKey.insert(longKey.end(), { 1, 2, 3, 4 });
    EXPECT_EQ(ZRCEncryptData(counting(8), longKey), ZRCEncryptData(counting(8), key));
    EXPECT_EQ(ZRCEncryptData(counting(8), counting(15)), std::nullopt);
    EXPECT_TRUE(logged("Wrong size of the key data."));
}

TEST_F(SigninTest, StringEncryptionSizesAndRoundTrip)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<size_t> size;
    } cases[] = {
        { "5 bytes", "hello", 16 },
        { "8 bytes", "12345678", 16 },
        { "9 bytes", "123456789", 32 },
        { "empty", "", std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a line from an earlier case could satisfy the log checks of the empty one.
        vyra::SystemConsoleLog::clearRecentLines();
        auto encrypted = ZRCEncryptStringAsData(c.text, "secret");
        if (!c.size) {
            EXPECT_EQ(encrypted, std::nullopt);
            EXPECT_TRUE(logged("First step is failed"));
            EXPECT_TRUE(logged("Failed to encrypt data"));
            continue;
        }
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->size(), *c.size);
        auto text = ZRCEncryptString(c.text, "secret");
        ASSERT_TRUE(text);
        EXPECT_EQ(ZRCDecryptString(*text, "secret"), std::optional<std::string>(c.text));
        // A wrong password may fail or may give some other text, and the comparison accepts both.
        EXPECT_NE(ZRCDecryptString(*text, "other"), std::optional<std::string>(c.text));
    }
}

TEST_F(SigninTest, SharedKeyComesFromTheDeploymentAndIsNeverLogged)
{
    auto key = ZRFDeployment::stringForKey(ZRFDeployment::kSharedKeyKey);
    // An empty key would be found at position 0 of every line, so the search below only means
    // something once this holds.
    ASSERT_FALSE(key.empty());
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(5));
    auto encrypted = ZRCEncryptString("hello", "secret");
    ASSERT_TRUE(encrypted);
    for (auto& line : logLines())
        EXPECT_EQ(line.find(key), std::string::npos) << line;
    // Another key in the override domain gives another cipher text; a key of the wrong size none.
    auto overrides = vyra::PrefsDomainStore::forDomain(ZRFDeployment::kOverrideDomain);
    ASSERT_TRUE(overrides->setObjectForKey(vyra::Value("AQIDBAUGBwg="), ZRFDeployment::kSharedKeyKey).ok());
    auto other = ZRCEncryptData(counting(8), counting(16));
    // Putting the first key back makes the shared key the only difference between the two
    // encryptions. There is no reset in between, so a changed override must take effect on the
    // next call.
    ASSERT_TRUE(overrides->setObjectForKey(vyra::Value(key), ZRFDeployment::kSharedKeyKey).ok());
    EXPECT_NE(other, ZRCEncryptData(counting(8), counting(16)));
    ASSERT_TRUE(overrides->setObjectForKey(vyra::Value("AQID"), ZRFDeployment::kSharedKeyKey).ok());
    EXPECT_EQ(ZRCEncryptData(counting(8), counting(16)), std::nullopt);
    EXPECT_TRUE(logged("Second step is failed"));
}
