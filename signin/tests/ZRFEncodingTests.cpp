/*
 * Checks the text encodings, the digests and the random filler on which obscured strings are
 * built. The functions take pointers, so a missing input (null) can be told from an empty one, and
 * the tests pin down both. Encoders and decoders differ in what they make of empty input, so a
 * rule seen in one can't be carried over to another.
 */
#include "SigninTestSupport.h"

#include "signin/Framework/SubProjects/Foundation/Sources/ZRFEncoding.h"

#include <set>

namespace {

vyra::Data bytes(const std::string& text)
{
    return vyra::Data(text.begin(), text.end());
}

}

TEST_F(SigninTest, Base64Encoding)
{
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = { { "abc", "YWJj" }, { "ab", "YWI=" }, { "a", "YQ==" }, { "abcd", "YWJjZA==" } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.plain);
        auto input = bytes(c.plain);
        EXPECT_EQ(ZRFEncodeBase64(&input), std::optional<std::string>(c.encoded));
    }
    vyra::Data empty;
    // Empty input is refused just like null, but with a log line of its own. Decoding is not
    // symmetrical: there an empty text gives empty data.
    EXPECT_EQ(ZRFEncodeBase64(&empty), std::nullopt);
    EXPECT_TRUE(logged("Failed to encode!"));
    EXPECT_EQ(ZRFEncodeBase64(nullptr), std::nullopt);
    EXPECT_TRUE(logged("Invalid parameter!"));
}

TEST_F(SigninTest, Base64DecodingIsLenient)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> plain;
    } cases[] = {
        { "plain group", "YWJj", "abc" },
        { "a blank inside", "YW Jj", "abc" },
        { "padding inside", "YW=Jj", "abc" },
        { "padded pair", "YWI=", "ab" },
        { "leftover bits not zero", "YWJ=", std::nullopt },
        { "final group of 2 with zero bits", "YWJjZA=", "abcd" },
        { "final group of 1 padded", "YWJjZ=", std::nullopt },
        { "final single character dropped", "YWJjZ", "abc" },
        { "padding after a whole group", "YWJj=", std::nullopt },
        { "empty", "", "" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = ZRFDecodeBase64(&c.text);
        if (!c.plain) {
            EXPECT_EQ(decoded, std::nullopt);
            continue;
        }
        EXPECT_EQ(decoded, bytes(*c.plain));
    }
    EXPECT_EQ(ZRFDecodeBase64(nullptr), std::nullopt);
}

TEST_F(SigninTest, Base16)
{
    // An unpaired digit becomes the high half of a last byte, so "0a1" ends in 0x10. In "0x-a" the
    // x and the dash are skipped, and the remaining 0 and a form one byte.
    struct Case {
        const char* name;
        std::string text;
        vyra::Data decoded;
    } cases[] = {
        { "unpaired digit", "0a1", { 0x0a, 0x10 } },
        { "upper case", "0A", { 0x0a } },
        { "other characters skipped", "0x-a", { 0x0a } },
        { "empty", "", {} },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZRFDecodeBase16(&c.text), c.decoded);
    }
    vyra::Data input { 0x0a, 0xff }, empty;
    EXPECT_EQ(ZRFEncodeBase16(&input), std::optional<std::string>("0aff"));
    // Unlike base64, base16 turns empty data into an empty string. Its digits are lower case,
    // those of the digest strings below upper case.
    EXPECT_EQ(ZRFEncodeBase16(&empty), std::optional<std::string>(""));
    EXPECT_EQ(ZRFEncodeBase16(nullptr), std::nullopt);
}

TEST_F(SigninTest, DigestsOfTextsCountUtf16Units)
{
    // Plain ASCII has as many UTF-16 units as bytes, so these texts give the usual digests.
    std::string abc = "abc";
    EXPECT_EQ(ZRFMD5AsString(&abc), std::optional<std::string>("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(ZRFSHA1AsString(&abc), std::optional<std::string>("A9993E364706816ABA3E25717850C26C9CD0D89D"));
    auto abcBytes = bytes("abc");
    EXPECT_EQ(ZRFSHA256AsString(&abcBytes),
        std::optional<std::string>("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    // "é" is one UTF-16 unit and two UTF-8 bytes: only the first byte is digested.
    std::string accented = "\xC3\xA9";
    auto firstByte = vyra::DigestCipherLib::md5(reinterpret_cast<const uint8_t*>("\xC3"), 1);
    EXPECT_EQ(ZRFMD5(&accented), firstByte);
    // A password of two characters, one outside the basic plane: 3 units over 5 bytes.
    std::string mixed = "a\xF0\x9F\x98\x80";
    // The "a" counts 1 and the surrogate pair 2, so only the first 3 of the 5 bytes go into the
    // digest.
    EXPECT_EQ(ZRFUTF16Length(mixed), 3u);
    EXPECT_EQ(ZRFSHA1(&mixed), vyra::DigestCipherLib::sha1(reinterpret_cast<const uint8_t*>(mixed.data()), 3));
    EXPECT_EQ(ZRFMD5(nullptr), std::nullopt);
}

TEST_F(SigninTest, RunningSha1)
{
    auto state = ZRFSHA1Init();
    auto a = bytes("a"), bc = bytes("bc");
    ZRFSHA1Update(state.get(), &a);
    ZRFSHA1Update(state.get(), &bc);
    // The null state is logged and ignored. The real state is untouched, as the final digest still
    // equals that of "abc".
    ZRFSHA1Update(nullptr, &a);
    EXPECT_TRUE(logged("Invalid parameters!"));
    std::string abc = "abc";
    EXPECT_EQ(ZRFSHA1Final(state.get()), ZRFSHA1(&abc));
    EXPECT_EQ(ZRFSHA1Final(nullptr), std::nullopt);
}

TEST_F(SigninTest, RandomFillerUsesItsAlphabet)
{
    // The filler writes a terminator after the characters, so a buffer needs one byte more than
    // the size passed.
    char buffer[5] = { 'x', 'x', 'x', 'x', 'x' };
    ZRFMakeRandomString(buffer, 4);
    EXPECT_EQ(buffer[4], '\0');
    std::string big(4001, 'x');
    ZRFMakeRandomString(big.data(), 4000);
    std::set<char> seen(big.begin(), big.begin() + 4000);
    for (char c : seen) {
        EXPECT_GE(c, 46);
        EXPECT_LE(c, 85);
        EXPECT_NE(c, ':');
    }
    // 46 to 85 are 40 values, and without the colon 39 remain. With about 100 draws for each
    // value, a missing character is practically impossible.
    EXPECT_EQ(seen.size(), 39u);
    // ";" stands for two values of r.
    EXPECT_GT(std::count(big.begin(), big.end(), ';'), std::count(big.begin(), big.end(), 'A'));
    ZRFMakeRandomString(buffer, 0);
}
