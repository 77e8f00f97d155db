/*
 * Exercises the property list codec in its XML and binary forms: values are written and read back,
 * and damaged or hand-made input must end in a parse error that carries an offset. The
 * PropertyListRoundTrip tests run once for each form, several of them on the shared sample values.
 * Hand-made binary inputs come from BinaryBuilder, which lays out objects, offset table and
 * trailer and lets a test falsify single fields. XML inputs are literal text turned into bytes by
 * bytesOf. expectParseError holds the common check for refused input.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/PropertyListXml.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace vyra;
using Format = PropertyListCodec::Format;

namespace {

Data bytesOf(std::string_view text)
{
    return Data(text.begin(), text.end());
}

// Control characters have no XML form; the binary form holds them.
Value sampleValue(Format format = Format::Xml)
{
    // 256 bytes cover every byte value and also need a length too big for the four length bits of
    // a binary marker, as do the containers of 20 and 17 entries below.
    Data allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.push_back(static_cast<uint8_t>(i));
    Array many;
    for (int i = 0; i < 20; ++i)
        many.emplace_back(i * 1000);
    Dictionary manyKeys;
    for (int i = 0; i < 17; ++i)
        manyKeys["key" + std::to_string(i)] = Value(i % 2 == 0);
    // The integers sit on both sides of the 1, 2 and 4 byte limits, such as 255 and 256, and at
    // both ends of int64. 4.9e-324 is the smallest double above zero. A width or digit count
    // chosen too small would show as an unequal value.
    Dictionary sample {
        { "string", "plain" },
        { "unicode", "h\xC3\xA9llo \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80" },
        { "markup", "<a href=\"x\">&amp; 'q'</a>" },
        { "whitespace", " \t\r\n " },
        { "long string over fifteen characters", std::string(300, 'x') },
        { "empty string", "" },
        { "ints",
            Array { 0, 1, 255, 256, 65535, 65536, 4294967295LL, 4294967296LL, -1, -256,
                std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max() } },
        { "reals", Array { 0.0, -1.5, 3.141592653589793, 1e300, -2.5e-300, 4.9e-324, 1e21 } },
        { "bools", Array { true, false } },
        { "date", Date::fromUnixTime(1700000000) },
        { "old date", Date::fromUnixTime(-1000000000) },
        { "data", allBytes },
        { "empty data", Data {} },
        { "empty array", Array {} },
        { "empty dict", Dictionary {} },
        { "many", many },
        { "many keys", manyKeys },
        { "nested", Array { Dictionary { { "inner", Array { Array { "deep", Dictionary { { "x", 1 } } } } } } } },
        { "", "empty key" },
        { "\xC3\xBC key", "non-ascii key" },
    };
    if (format == Format::Binary)
        sample.emplace("control", "bell\x07 and \x1F");
    return sample;
}

// ASSERT_FALSE returns from this helper alone, so the calling test carries on after a failure.
// That is why callers that look up the offset afterwards test result.ok() again before touching
// error().
void expectParseError(const Result<Value>& result, const std::string& what)
{
    ASSERT_FALSE(result.ok()) << what << " parsed as " << result.value();
    EXPECT_TRUE(result.error().is(kPlatformErrorDomain, kErrorParse)) << what << ": " << result.error();
    EXPECT_TRUE(result.error().details.contains(Error::kOffsetKey)) << what << ": " << result.error();
}

// Binary property lists written by hand: objects laid out in order, then the offset table and trailer.
struct BinaryBuilder {
    // An object's index here is the number by which other objects refer to it. References are
    // written by hand inside the bytes, high byte first.
    std::vector<Data> objects;
    uint8_t offsetSize = 1;
    // build() just records this in the trailer and leaves the objects alone, so a test that sets
    // it to 2 must also write two-byte references.
    uint8_t refSize = 1;
    // Unset means the true number of objects; a value set by a test goes into the trailer as it
    // is, even if no such number of objects exists.
    std::optional<uint64_t> count;
    uint64_t top = 0;
    std::optional<uint64_t> tableOffset;
    // Replaces offset table entries by index without moving the objects. Unset entries keep the
    // real offset, and overrides beyond the last object are ignored.
    std::vector<std::optional<uint64_t>> offsetOverrides;

    Data build() const
    {
        // The eight header bytes put object 0 at offset 8, which is where the error offsets
        // expected by the tests start counting.
        Data out = bytesOf("bplist00");
        std::vector<uint64_t> offsets;
        for (auto& object : objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        for (size_t i = 0; i < offsetOverrides.size() && i < offsets.size(); ++i) {
            if (offsetOverrides[i])
                offsets[i] = *offsetOverrides[i];
        }
        uint64_t table = out.size();
        // With one byte per offset, values above 255 lose their high bits, so larger inputs must
        // raise offsetSize. A size of 0 leaves the table empty.
        for (uint64_t offset : offsets)
            append(out, offset, offsetSize);
        // The trailer is 32 bytes: six zeros, the two sizes, then count, top and table offset as
        // 8-byte numbers. The reference size is therefore found at the file size minus 25.
        out.insert(out.end(), 6, 0);
        out.push_back(offsetSize);
        out.push_back(refSize);
        append(out, count.value_or(objects.size()), 8);
        append(out, top, 8);
        append(out, tableOffset.value_or(table), 8);
        return out;
    }

    static BinaryBuilder of(std::vector<Data> objects, const std::function<void(BinaryBuilder&)>& tweak = {})
    {
        BinaryBuilder builder;
        builder.objects = std::move(objects);
        // Calling an empty std::function throws, so the default tweak has to be skipped.
        if (tweak)
            tweak(builder);
        return builder;
    }

    static void append(Data& out, uint64_t value, unsigned size)
    {
        // The condition tests i and then lowers it, so i runs from size - 1 down to 0 and the high
        // byte goes first: 0x0102 in 2 bytes gives 01 02. Size must not exceed 8, or the shift
        // would pass the width of value.
        for (unsigned i = size; i-- > 0;)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

}

// Written as ::testing because vyra has a testing namespace too, and after using namespace vyra
// the unqualified name would be ambiguous.
class PropertyListRoundTrip : public ::testing::TestWithParam<Format> { };

TEST_P(PropertyListRoundTrip, EveryValueKindSurvives)
{
    Value original = sampleValue(GetParam());
    auto bytes = PropertyListCodec::serialize(original, GetParam());
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    Format detected {};
    // parse is not told the form. It reports what it found through detected, which must agree with
    // the form written.
    auto parsed = PropertyListCodec::parse(*bytes, &detected);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(detected, GetParam());
    EXPECT_EQ(*parsed, original);
}

TEST_P(PropertyListRoundTrip, TopLevelScalarsAndSpecialReals)
{
    // A scalar may be the root with no container round it. The NaN case can pass only if Value's
    // == treats two NaNs as equal, which == on plain doubles does not.
    for (Value value : { Value(42), Value("top"), Value(true), Value(Data { 1, 2, 3 }), Value(Date { 0 }),
             Value(std::numeric_limits<double>::infinity()), Value(-std::numeric_limits<double>::infinity()),
             Value(std::nan("")), Value(Array {}), Value(Dictionary {}) }) {
        auto bytes = PropertyListCodec::serialize(value, GetParam());
        ASSERT_TRUE(bytes.ok()) << value << ": " << bytes.error();
        auto parsed = PropertyListCodec::parse(*bytes);
        ASSERT_TRUE(parsed.ok()) << value << ": " << parsed.error();
        EXPECT_EQ(*parsed, value);
    }
}

TEST_P(PropertyListRoundTrip, NullIsRefusedWherever)
{
    // Null is tried as the root, inside an array and two dictionaries deep, so the writer has to
    // look through the whole tree before it reports success.
    for (Value value :
        { Value(), Value(Array { 1, Value() }), Value(Dictionary { { "a", Dictionary { { "b", Value() } } } }) }) {
        auto bytes = PropertyListCodec::serialize(value, GetParam());
        ASSERT_FALSE(bytes.ok()) << value;
        EXPECT_TRUE(bytes.error().is(kPlatformErrorDomain, kErrorInvalidArgument));
    }
}

TEST_P(PropertyListRoundTrip, InvalidUtf8IsRefused)
{
    // 0xC3 announces a two-byte sequence, but a space follows it.
    auto bytes = PropertyListCodec::serialize(Value(Array { std::string("bad \xC3 byte") }), GetParam());
    ASSERT_FALSE(bytes.ok());
    EXPECT_TRUE(bytes.error().is(kPlatformErrorDomain, kErrorInvalidArgument));
}

TEST_P(PropertyListRoundTrip, FilesAreWrittenAndRead)
{
    vyra::testing::ScopedRoot root;
    auto path = root.path() / "prefs" / "domain.plist";
    Value original = Dictionary { { "k", Array { 1, "two" } } };
    ASSERT_TRUE(PropertyListCodec::writeFile(original, path, GetParam()).ok());
    Format detected {};
    auto parsed = PropertyListCodec::readFile(path, &detected);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, original);
    EXPECT_EQ(detected, GetParam());
    EXPECT_FALSE(PropertyListCodec::readFile(root.path() / "missing.plist").ok());
}

TEST_P(PropertyListRoundTrip, NestingAtTheLimitRoundTripsAndDeeperIsRefused)
{
    auto nested = [](int depth) {
        // The depth counts the innermost empty array: nested(1) is [] and nested(3) is [[[]]],
        // which is why the loop starts at 1. 512 levels must pass in both directions, and 513 must
        // already fail in the writer.
        Value value = Array {};
        for (int i = 1; i < depth; ++i) {
            Array outer;
            outer.push_back(std::move(value));
            value = std::move(outer);
        }
        return value;
    };
    auto bytes = PropertyListCodec::serialize(nested(512), GetParam());
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto parsed = PropertyListCodec::parse(*bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, nested(512));
    EXPECT_FALSE(PropertyListCodec::serialize(nested(513), GetParam()).ok());
}

TEST_P(PropertyListRoundTrip, EveryTruncationIsAnError)
{
    auto bytes = PropertyListCodec::serialize(sampleValue(GetParam()), GetParam());
    ASSERT_TRUE(bytes.ok());
    // The XML form ends in "</plist>\n": dropping only the newline leaves a whole document.
    size_t last = GetParam() == Format::Xml ? bytes->size() - 1 : bytes->size();
    for (size_t length = 0; length < last; ++length) {
        // A binary list is read through the trailer at its end, so cutting even one byte shifts
        // the trailer fields. An XML prefix lacks at least the final > of the closing tag.
        Data truncated(bytes->begin(), bytes->begin() + static_cast<ptrdiff_t>(length));
        expectParseError(PropertyListCodec::parse(truncated), "prefix of " + std::to_string(length) + " bytes");
    }
}

TEST_P(PropertyListRoundTrip, CorruptedBytesNeverCrash)
{
    // Small, so every byte can be hit: one of each kind, containers past the short length form.
    Value compact = Dictionary {
        { "s", "text" },
        { "u", "\xC3\xA9" },
        { "i", Array { 1, 300, -1 } },
        { "r", 1.5 },
        { "b", true },
        { "t", Date { 60 } },
        { "d", Data { 1, 2, 3 } },
        { "many", Array { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 } },
        { "e", Dictionary {} },
    };
    auto bytes = PropertyListCodec::serialize(compact, GetParam());
    ASSERT_TRUE(bytes.ok());
    for (size_t i = 0; i < bytes->size(); ++i) {
        // A changed byte may still leave a valid list, such as 0x7F in place of a letter of text,
        // so success is accepted, while a failure must be a parse error. Each round starts from a
        // fresh copy so that one byte at most differs.
        for (uint8_t replacement : { uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x0F), uint8_t(0xAF) }) {
            Data corrupted = *bytes;
            corrupted[i] = replacement;
            auto parsed = PropertyListCodec::parse(corrupted);
            if (!parsed.ok()) {
                EXPECT_TRUE(parsed.error().is(kPlatformErrorDomain, kErrorParse)) << parsed.error();
            }
        }
    }
}

// The last argument names the instances, so a failure is listed under Xml or Binary instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Forms, PropertyListRoundTrip, ::testing::Values(Format::Xml, Format::Binary),
    [](const auto& info) { return info.param == Format::Xml ? "Xml" : "Binary"; });

TEST(PropertyListBinary, FractionalDatesKeepEverySecondFraction)
{
    // 0.125 is an exact binary fraction, so plain equality is right here. The XML form holds whole
    // seconds, so this check is for the binary form alone.
    Value date = Date { 123456789.125 };
    auto bytes = PropertyListCodec::serialize(date, Format::Binary);
    ASSERT_TRUE(bytes.ok());
    auto parsed = PropertyListCodec::parse(*bytes);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->ifDate()->seconds, 123456789.125);
}

TEST(PropertyListBinary, ManyObjectsUseWiderReferences)
{
    // 300 different integers and the array itself make 301 objects, more than one byte can number,
    // so references have to take 2 bytes.
    Array values;
    for (int i = 0; i < 300; ++i)
        values.emplace_back(i);
    auto bytes = PropertyListCodec::serialize(values, Format::Binary);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ((*bytes)[bytes->size() - 25], 2); // object reference size in the trailer
    auto parsed = PropertyListCodec::parse(*bytes);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, Value(values));
}

TEST(PropertyListBinary, WideIntegersReadWhenTheyFit)
{
    // 0x14 marks an integer of 2^4 = 16 bytes, given here as two halves. The value fits when the
    // high half merely extends the sign of the low one: all ones above the low half of -5 reads as
    // -5, while a zero high half above 2^63 exceeds int64.
    auto int128 = [](uint64_t high, uint64_t low) {
        Data object { 0x14 };
        BinaryBuilder::append(object, high, 8);
        BinaryBuilder::append(object, low, 8);
        return BinaryBuilder::of({ object }).build();
    };
    auto small = PropertyListCodec::parse(int128(0, 7));
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(*small, Value(7));
    auto negative = PropertyListCodec::parse(int128(UINT64_MAX, static_cast<uint64_t>(-5)));
    ASSERT_TRUE(negative.ok());
    EXPECT_EQ(*negative, Value(-5));
    expectParseError(PropertyListCodec::parse(int128(0, uint64_t(1) << 63)), "unsigned above int64");
    expectParseError(PropertyListCodec::parse(int128(1, 0)), "beyond 64 bits");

    // Four-byte integers are unsigned in this form, so four 0xFF bytes are 4294967295 and not -1.
    auto fourBytes = PropertyListCodec::parse(BinaryBuilder::of({ { 0x12, 0xFF, 0xFF, 0xFF, 0xFF } }).build());
    ASSERT_TRUE(fourBytes.ok());
    EXPECT_EQ(*fourBytes, Value(4294967295LL));
}

TEST(PropertyListBinary, SetsAndFloatsAndNullRead)
{
    // The set marker 0xC2 is followed by two references, to objects 1 and 2. The reader gives an
    // Array for a set, and a null Value for the null object, although the writer refuses null.
    Data set { 0xC2, 1, 2 };
    // 0x22 marks a real of 4 bytes. 1.5 is exact as a float, so it widens to the same double.
    Data single { 0x22 };
    BinaryBuilder::append(single, std::bit_cast<uint32_t>(1.5f), 4);
    auto parsed = PropertyListCodec::parse(BinaryBuilder::of({ set, single, { 0x00 } }).build());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, Value(Array { 1.5, Value() }));
}

TEST(PropertyListBinary, HostileInputsGiveErrors)
{
    // 0x5F is a string whose length does not fit the marker, so an integer object follows, here
    // 0x13 with 8 bytes. Adding a length near 2^63 to a position can overflow, and 2^40 array
    // entries would exhaust memory if space were reserved before comparing the count with the
    // input size.
    Data hugeLength { 0x5F, 0x13 };
    BinaryBuilder::append(hugeLength, uint64_t(INT64_MAX), 8);
    Data hugeArray { 0xAF, 0x13 };
    BinaryBuilder::append(hugeArray, uint64_t(1) << 40, 8);

    struct Case {
        const char* name;
        BinaryBuilder builder;
        // The byte the error must point at; left unset where the test asks just for some offset.
        std::optional<int64_t> offset;
    };
    // Object 0 starts at 8, so in { 0xA1, 0 } the marker is at 8 and the reference that closes the
    // cycle at 9. With a single object of two bytes the offset table starts at 10, where a bad
    // table entry is reported. In the 0x4F case the wrong length object is reported at its own
    // byte, 9.
    std::vector<Case> cases = {
        { "array holding itself", BinaryBuilder::of({ { 0xA1, 0 } }), 9 },
        { "two arrays holding each other", BinaryBuilder::of({ { 0xA1, 1 }, { 0xA1, 0 } }), {} },
        { "dictionary value holding the dictionary", BinaryBuilder::of({ { 0xD1, 1, 0 }, { 0x51, 'k' } }), {} },
        { "reference past the object count", BinaryBuilder::of({ { 0xA1, 5 } }), 9 },
        { "object offset past the table",
            BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.offsetOverrides = { 200 }; }), 10 },
        { "object offset inside the header",
            BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.offsetOverrides = { 3 }; }), 10 },
        { "top object out of range", BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.top = 1; }), {} },
        { "object count larger than the file",
            BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.count = uint64_t(1) << 60; }), {} },
        { "zero objects", BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.count = 0; }), {} },
        { "offset table past the trailer",
            BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.tableOffset = 1000; }), {} },
        { "offset table inside the header",
            BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.tableOffset = 2; }), {} },
        { "offset size zero", BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.offsetSize = 0; }), {} },
        { "reference size nine", BinaryBuilder::of({ { 0x10, 1 } }, [](BinaryBuilder& b) { b.refSize = 9; }), {} },
        { "string length near 2^63", BinaryBuilder::of({ hugeLength }), 8 },
        { "array count of 2^40", BinaryBuilder::of({ hugeArray }), 8 },
        { "length that is not an integer", BinaryBuilder::of({ { 0x4F, 0x51, 'x' } }), 9 },
        { "integer of 32 bytes", BinaryBuilder::of({ { 0x15, 0 } }), 8 },
        { "truncated double", BinaryBuilder::of({ { 0x23, 0, 0 } }), 8 },
        { "two-byte real", BinaryBuilder::of({ { 0x21, 0, 0 } }), 8 },
        { "unknown marker", BinaryBuilder::of({ { 0x70 } }), 8 },
        { "fill byte as object", BinaryBuilder::of({ { 0x0F } }), 8 },
        { "object identifier", BinaryBuilder::of({ { 0x80, 1 } }), 8 },
        { "dictionary key that is a number", BinaryBuilder::of({ { 0xD1, 1, 1 }, { 0x10, 3 } }), 9 },
    };
    for (auto& c : cases) {
        auto result = PropertyListCodec::parse(c.builder.build());
        expectParseError(result, c.name);
        if (c.offset && !result.ok()) {
            EXPECT_EQ(result.error().details.at(Error::kOffsetKey), Value(*c.offset))
                << c.name << ": " << result.error();
        }
    }
}

TEST(PropertyListBinary, DeepChainsAreRefusedWithoutExhaustingTheStack)
{
    BinaryBuilder builder;
    // The chain has 5000 indices and about 15000 bytes of objects, so neither references nor
    // offsets fit in one byte.
    builder.refSize = 2;
    builder.offsetSize = 2;
    constexpr int kDepth = 5000;
    for (int i = 0; i < kDepth; ++i) {
        // Object i refers to object i + 1 and the last one is an integer, so the chain holds no
        // cycle and depth alone has to be refused. Object 300, for example, is 0xA1 0x01 0x2D,
        // pointing at 301.
        int next = i + 1 < kDepth ? i + 1 : i;
        builder.objects.push_back(i + 1 < kDepth ? Data { 0xA1, uint8_t(next >> 8), uint8_t(next) } : Data { 0x10, 0 });
    }
    expectParseError(PropertyListCodec::parse(builder.build()), "deep chain");
}

TEST(PropertyListBinary, SharedObjectsCannotExpandWithoutLimit)
{
    // Each array holds the previous one twice: a few hundred bytes that would unfold to 2^60 values.
    BinaryBuilder builder;
    builder.objects.push_back({ 0x10, 1 });
    for (int i = 1; i <= 60; ++i)
        builder.objects.push_back({ 0xA2, uint8_t(i - 1), uint8_t(i - 1) });
    // The last array is the outermost, so it has to be the root. Its 60 levels stay far below the
    // 512 accepted elsewhere, so a nesting limit cannot be what refuses it: the reader needs a
    // bound on how much it expands in total.
    builder.top = 60;
    expectParseError(PropertyListCodec::parse(builder.build()), "doubling arrays");

    // Shared references within reason read normally.
    BinaryBuilder modest;
    // Object 1 is the one-character string s, referenced three times and read as three entries.
    modest.objects = { { 0xA3, 1, 1, 1 }, { 0x51, 's' } };
    auto parsed = PropertyListCodec::parse(modest.build());
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(*parsed, Value(Array { "s", "s", "s" }));
}

TEST(PropertyListBinary, UnpairedSurrogatesAndLatinBytesBecomeValidText)
{
    BinaryBuilder builder;
    // 0x62 is a UTF-16 string of two big-endian units: 0xD800, a high surrogate with no partner,
    // becomes U+FFFD, and 0x0041 stays A. 0x51 is a string of one byte, and 0xE9 is taken as
    // Latin-1, giving U+00E9.
    builder.objects = { { 0xA2, 1, 2 }, { 0x62, 0xD8, 0x00, 0x00, 'A' }, { 0x51, 0xE9 } };
    auto parsed = PropertyListCodec::parse(builder.build());
    ASSERT_TRUE(parsed.ok());
    // The literal is split because a hex escape runs on through following hex digits, and A is
    // one.
    EXPECT_EQ(*parsed,
        Value(Array { "\xEF\xBF\xBD"
                      "A",
            "\xC3\xA9" }));
}

TEST(PropertyListCodec, DetectsTheForm)
{
    expectParseError(PropertyListCodec::parse(Data {}), "empty");
    // The input is longer than header and trailer together, so its length alone cannot explain the
    // refusal.
    expectParseError(
        PropertyListCodec::parse(bytesOf("bplist01whatever-and-more-bytes-than-a-trailer-holds")), "version 01");
    auto xml = PropertyListCodec::parse(bytesOf("<plist><true/></plist>"));
    ASSERT_TRUE(xml.ok());
    EXPECT_EQ(*xml, Value(true));
}

TEST(PropertyListXml, ReadsHandWrittenDocuments)
{
    // Covers what hand-written files may bring: blanks round a number, hexadecimal, a leading
    // plus, CDATA joined with references into one string, and base64 broken over lines. A repeated
    // key keeps its last value. The date becomes 10 because Date counts seconds from the start of
    // 2001.
    auto parsed = PropertyListCodec::parse(bytesOf(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Other//DTD PLIST 1.0//EN" "http://example.invalid/PropertyList-1.0.dtd">
<!-- a comment -->
<plist version="1.0">
<dict>
    <key>Hex</key>  <integer> 0x1F </integer>
    <key>Negative</key><integer>-9223372036854775808</integer>
    <key>Real</key><real>+2.5e3</real>
    <key>Infinite</key><real>-Infinity</real>
    <key>Text</key><string><![CDATA[a<b]]> &amp; &#233;</string>
    <key>Space</key><string>  </string>
    <key>Data</key><data>
        AAEC
        Aw==
    </data>
    <key>When</key><date>2001-01-01T00:00:10Z</date>
    <key>Yes</key><true/>
    <key>Dup</key><integer>1</integer>
    <key>Dup</key><integer>2</integer>
</dict>
</plist>
)"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed,
        Value(Dictionary {
            { "Hex", 31 },
            { "Negative", std::numeric_limits<int64_t>::min() },
            { "Real", 2500.0 },
            { "Infinite", -std::numeric_limits<double>::infinity() },
            { "Text", "a<b & \xC3\xA9" },
            { "Space", "  " },
            { "Data", Data { 0, 1, 2, 3 } },
            { "When", Date { 10 } },
            { "Yes", true },
            { "Dup", 2 },
        }));
}

TEST(PropertyListXml, WritesTheHeaderAndIsoDates)
{
    // 978307200 is the start of 2001 in Unix time, so 86400 seconds more gives the second of
    // January.
    auto bytes
        = PropertyListCodec::serialize(Dictionary { { "d", Date::fromUnixTime(978307200 + 86400) } }, Format::Xml);
    ASSERT_TRUE(bytes.ok());
    std::string text(bytes->begin(), bytes->end());
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist", 0), 0u) << text;
    EXPECT_NE(
        text.find("<plist "
                  "version=\"1.0\">\n<dict>\n\t<key>d</key>\n\t<date>2001-01-02T00:00:00Z</date>\n</dict>\n</plist>\n"),
        std::string::npos)
        << text;
}

TEST(PropertyListXml, MalformedDocumentsGiveErrorsWithOffsets)
{
    struct Case {
        const char* text;
        int64_t offset;
    };
    // <plist> is 7 characters, so 7 is its first child, and 13 is the string that stands in a dict
    // where a key belongs. Stray text in an array and a second root value are reported at their
    // own start, 14. The unclosed input of 14 bytes is reported at its last byte, 13. The first
    // integer is one past the int64 maximum.
    const Case cases[] = {
        { "<plist><integer>9223372036854775808</integer></plist>", 7 },
        { "<plist><integer>12a</integer></plist>", 7 },
        { "<plist><real>one</real></plist>", 7 },
        { "<plist><date>yesterday</date></plist>", 7 },
        { "<plist><data>!!!!</data></plist>", 7 },
        { "<plist><dict><key>a</key></dict></plist>", 7 },
        { "<plist><dict><string>a</string></dict></plist>", 13 },
        { "<plist><array>text</array></plist>", 14 },
        { "<plist><unknown/></plist>", 7 },
        { "<plist><string><b/></string></plist>", 15 },
        { "<plist><true>x</true></plist>", 7 },
        { "<plist><true/><false/></plist>", 14 },
        { "<plist></plist>", 0 },
        { "<dict/>", 0 },
        { "", 0 },
        { "<plist><array>", 13 },
    };
    for (auto& c : cases) {
        auto result = PropertyListCodec::parse(bytesOf(c.text));
        expectParseError(result, c.text);
        if (!result.ok()) {
            EXPECT_EQ(result.error().details.at(Error::kOffsetKey), Value(c.offset))
                << c.text << ": " << result.error();
        }
    }
}

TEST(PropertyListXml, DeepDocumentsAreRefused)
{
    // 20000 levels are far past the 512 that the codec round-trips, and a parser recursing without
    // a check could run out of stack before it reached the end.
    std::string text = "<plist>";
    for (int i = 0; i < 20000; ++i)
        text += "<array>";
    text += "</plist>";
    expectParseError(PropertyListCodec::parse(bytesOf(text)), "deep document");
}

TEST(PropertyListXml, DatesWithoutACalendarFormAreRefused)
{
    // These values have no year, month and day to print, while the binary form stores the double
    // as it is and so takes them, NaN included.
    for (double seconds : { std::nan(""), 1e300, -1e300 }) {
        auto bytes = PropertyListCodec::serialize(Value(Date { seconds }), Format::Xml);
        EXPECT_FALSE(bytes.ok()) << seconds;
        EXPECT_TRUE(PropertyListCodec::serialize(Value(Date { seconds }), Format::Binary).ok());
    }
}

TEST(PropertyListXml, DatesAreReadInTheirExactFormsOnly)
{
    struct Case {
        const char* text;
        std::optional<double> unix; // seconds since 1970, or refused
    };
    // Accepted are a bare day and a day with minutes or seconds, the timed forms ending in Z;
    // 10:30 adds 37800 seconds. Fields need their full digits and a real calendar value: 2000 is a
    // leap year and 1900 is not, and second 60, hour 24 and year 0 are refused.
    const Case cases[] = {
        { "2001-01-01T00:00:00Z", 978307200 },
        { "2001-01-01", 978307200 },
        { "2001-01-01T10:30Z", 978307200 + 37800 },
        { "2000-02-29T00:00:00Z", 951782400 },
        { "9999-12-31T23:59:59Z", 253402300799 },
        { "0001-01-01T00:00:00Z", -62135596800 },
        { "2001-02-31T00:00:00Z", std::nullopt },
        { "1900-02-29", std::nullopt },
        { "2001-04-31", std::nullopt },
        { "2001-01-01x", std::nullopt },
        { "2001-01-01T00:00:00Zjunk", std::nullopt },
        { "2001-01-01T00:00:00", std::nullopt },
        { "2001-01-01T00:00", std::nullopt },
        { "2001-01-01T00:00:60Z", std::nullopt },
        { "2001-01-01T24:00:00Z", std::nullopt },
        { "2001-13-01", std::nullopt },
        { "0000-01-01T00:00:00Z", std::nullopt },
        { "-001-01-01T00:00:00Z", std::nullopt },
        { "999-06-01T00:00:00Z", std::nullopt },
        { "2001-1-01", std::nullopt },
        { "+2001-01-01", std::nullopt },
        { "2001-01-01T0:00:00Z", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Date date;
        // The date is compared below only after a true return. The same text then goes through the
        // XML reader, which has to agree on what counts as a date.
        ASSERT_EQ(Date::parseIso8601(c.text, date), c.unix.has_value());
        if (c.unix) {
            EXPECT_EQ(date.unixTime(), *c.unix);
        }
        auto parsed = PropertyListCodec::parse(bytesOf(std::string("<plist><date>") + c.text + "</date></plist>"));
        EXPECT_EQ(parsed.ok(), c.unix.has_value());
    }
}

TEST(PropertyListXml, DatesAreWrittenWithFourDigitYearsAndTheirOwnSecond)
{
    struct Case {
        double seconds; // since 2001
        const char* text;
    };
    // Years before 1000 are padded to four digits. Near 8484060000 doubles are about 1e-6 apart,
    // but past 2^33, where the sum with 978307200 lands, they are about 2e-6 apart, so .999999
    // cannot survive that addition.
    const Case cases[] = {
        { Date::fromUnixTime(-32535216000).seconds, "0939-01-01T00:00:00Z" },
        { Date::fromUnixTime(-30610224000).seconds, "1000-01-01T00:00:00Z" },
        { Date::fromUnixTime(-31209753600).seconds, "0981-01-01T00:00:00Z" },
        { Date::fromUnixTime(-62135596800).seconds, "0001-01-01T00:00:00Z" },
        { Date::fromUnixTime(-30628713600).seconds, "0999-06-01T00:00:00Z" },
        // The sum with the epoch offset rounds up to the next second; the date's own second is floored first.
        { 8484060000.999999, "2269-11-07T03:20:00Z" },
        { -0.5, "2000-12-31T23:59:59Z" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Date date { c.seconds };
        EXPECT_EQ(date.iso8601(), c.text);
        auto bytes = PropertyListCodec::serialize(Value(date), Format::Xml);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        auto parsed = PropertyListCodec::parse(*bytes);
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        // The written second is rounded down and not toward zero: -0.5 comes back as -1, the last
        // second before 2001.
        EXPECT_EQ(parsed->ifDate()->seconds, std::floor(c.seconds));
    }
}

TEST(PropertyListXml, ContainersHoldingOnlyBlanksAreEmpty)
{
    struct Case {
        const char* text;
        Value expected;
    };
    // Blanks and comments between elements are dropped, but inside a string a lone newline is
    // content and must be kept.
    const Case cases[] = {
        { "<plist><array>\n</array></plist>", Array {} },
        { "<plist><dict>\n\t</dict></plist>", Dictionary {} },
        { "<plist>\n<array> <!-- none --> </array>\n</plist>", Array {} },
        { "<plist><dict>\n\t<key>a</key>\n\t<array>\n\t</array>\n</dict></plist>", Dictionary { { "a", Array {} } } },
        { "<plist><string>\n</string></plist>", "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = PropertyListCodec::parse(bytesOf(c.text));
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        EXPECT_EQ(*parsed, c.expected);
    }
    expectParseError(PropertyListCodec::parse(bytesOf("<plist><array>\n x </array></plist>")), "text in an array");
}

TEST(PropertyListXml, ReferencesToCharactersXmlCannotHoldAreRefused)
{
    // Refused are code point 0, the surrogate 0xD800, numbers past 0x10FFFF, references without
    // digits, names XML does not predefine such as nbsp, and a bare ampersand. 99999999999 does
    // not even fit 32 bits, so the reader must notice the excess before its number overflows.
    for (const char* text : { "<plist><string>ab&#0;cd</string></plist>", "<plist><string>&#x0;</string></plist>",
             "<plist><dict><key>k&#0;</key><true/></dict></plist>", "<plist><string>&#xD800;</string></plist>",
             "<plist><string>&#x110000;</string></plist>", "<plist><string>&#99999999999;</string></plist>",
             "<plist><string>&#;</string></plist>", "<plist><string>&#x;</string></plist>",
             "<plist><string>&nbsp;</string></plist>", "<plist><string>a & b</string></plist>" }) {
        SCOPED_TRACE(text);
        expectParseError(PropertyListCodec::parse(bytesOf(text)), text);
    }
    auto parsed = PropertyListCodec::parse(
        bytesOf("<plist><string>&#65;&#x42;&amp;&lt;&gt;&quot;&apos;&#x1F600;<![CDATA[&#0;]]></string></plist>"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    // References inside CDATA are not decoded, so the last &#0; stays as four ordinary characters
    // and is allowed.
    EXPECT_EQ(*parsed, Value("AB&<>\"'\xF0\x9F\x98\x80&#0;"));
}

TEST(PropertyListXml, CharactersTheWriterRefusesAreRefusedOnReading)
{
    // Found by fuzzing: these were read, and writing what was read then failed.
    for (std::string text :
        { std::string("<plist><string>&#1;</string></plist>"), std::string("<plist><string>&#x1F;</string></plist>"),
            std::string("<plist><string>&#xFFFE;</string></plist>"),
            std::string("<plist><string>&#65535;</string></plist>"),
            std::string("<plist><string>a\x01z</string></plist>"),
            std::string("<plist><dict><key>form\x0C"
                        "feed</key><true/></dict></plist>"),
            std::string("<plist><string>not\xEF\xBF\xBE"
                        "a character</string></plist>"),
            std::string("<plist><string><![CDATA[\x1B]]></string></plist>") }) {
        // The refusal has to cover references, raw bytes, keys and CDATA alike. The bytes EF BF BE
        // are U+FFFE, and &#65535; is U+FFFF; neither is a character in XML.
        SCOPED_TRACE(text);
        expectParseError(PropertyListCodec::parse(bytesOf(text)), text);
    }
    // What XML holds reads and writes again: tab, newline and carriage return, raw or as references.
    auto parsed
        = PropertyListCodec::parse(bytesOf("<plist><string>&#9;&#10;&#13;&#xD;\t\x7F&#xFFFD;</string></plist>"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, Value(std::string("\t\n\r\r\t\x7F\xEF\xBF\xBD")));
    // Both carriage returns have to survive the rewrite, so the writer must not let them come back
    // as newlines.
    auto written = PropertyListCodec::serialize(*parsed, Format::Xml);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(*PropertyListCodec::parse(*written), *parsed);
}

TEST(PropertyListXml, NothingButBlanksCommentsAndInstructionsStandsBesideTheRoot)
{
    // Found by fuzzing: a second <plist> was dropped without a word, and so was text after the first.
    struct Case {
        const char* text;
        int64_t offset;
    };
    // <plist><true/></plist> is 22 characters, so 22 is the first byte after the root and 23 the
    // tag that follows the newline. Text before the root is reported at 0.
    const Case cases[] = {
        { "<plist><true/></plist><plist><false/></plist>", 22 },
        { "<plist><true/></plist>trailing", 22 },
        { "<plist><true/></plist>\n<other/>", 23 },
        { "text<plist><true/></plist>", 0 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto result = PropertyListCodec::parse(bytesOf(c.text));
        expectParseError(result, c.text);
        if (!result.ok()) {
            EXPECT_EQ(result.error().details.at(Error::kOffsetKey), Value(c.offset)) << result.error();
        }
    }
    auto parsed = PropertyListCodec::parse(
        bytesOf("<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<plist><true/></plist>\n<!-- end -->\n<?done?>\n"));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, Value(true));
}

TEST(PropertyListXml, InvalidUtf8IsAParseError)
{
    // Found by fuzzing: a byte that starts no UTF-8 sequence came through into a key.
    for (const char* text : { "<plist><dict><key>www\xD9vyra</key><string>v</string></dict></plist>",
             "<plist><string>caf\xC3</string></plist>", "<plist><string>\xED\xA0\x80</string></plist>",
             "<plist><array><string>\xFF</string></array></plist>" }) {
        // 0xD9 and 0xC3 start two-byte sequences that are not continued, ED A0 80 encodes the
        // surrogate U+D800, and 0xFF never occurs in UTF-8.
        SCOPED_TRACE(text);
        expectParseError(PropertyListCodec::parse(bytesOf(text)), text);
    }
    // Under a declared encoding a lone high byte is legal: 0xE9 is U+00E9 in ISO-8859-1 and comes
    // out as two UTF-8 bytes, so decoding has to come before the UTF-8 check.
    auto latin = PropertyListCodec::parse(
        bytesOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>"));
    ASSERT_TRUE(latin.ok()) << latin.error();
    EXPECT_EQ(*latin, Value("caf\xC3\xA9"));
}

TEST(PropertyListXml, StringsXmlCannotHoldAreRefusedByTheWriter)
{
    // The literals are split where the next letter would be read as part of the hex escape. The
    // one with a zero byte is given its length, 4, because construction from a plain C string
    // would stop at the zero.
    for (std::string text : { std::string("form\x0C"
                                          "feed"),
             std::string("nul\0", 4), std::string("\x01"), std::string("\x1F"),
             std::string("not\xEF\xBF\xBE"
                         "a character"),
             std::string("\xEF\xBF\xBF") }) {
        SCOPED_TRACE(text);
        auto asString = PropertyListCodec::serialize(Value(text), Format::Xml);
        ASSERT_FALSE(asString.ok());
        EXPECT_TRUE(asString.error().is(kPlatformErrorDomain, kErrorInvalidArgument));
        // Keys are held to the same rule as values.
        EXPECT_FALSE(PropertyListCodec::serialize(Value(Dictionary { { text, 1 } }), Format::Xml).ok());
        // The binary form stores text by length and without markup, so the same strings pass there
        // unchanged.
        auto binary = PropertyListCodec::serialize(Value(text), Format::Binary);
        ASSERT_TRUE(binary.ok());
        EXPECT_EQ(*PropertyListCodec::parse(*binary), Value(text));
    }
    // What XML does hold survives: tab, newline, carriage return, DEL, U+FFFD.
    Value held(std::string("\t\n\r\x7F\xEF\xBF\xBD"));
    auto bytes = PropertyListCodec::serialize(held, Format::Xml);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*PropertyListCodec::parse(*bytes), held);
}

TEST(PropertyListBinary, RealsAreSharedOnlyWhenTheirBitsAgree)
{
    const double quiet = std::numeric_limits<double>::quiet_NaN();
    const double payload = std::bit_cast<double>(std::bit_cast<uint64_t>(quiet) | 0x1234);
    const double negative = -quiet;
    // A writer that stores equal values once must compare bits: == would merge 0.0 with -0.0 and
    // lose a sign. The three NaNs differ in payload or sign and have to stay apart, while the two
    // 1.5 may share an object. The zero dates have the same bits as the zero reals, so the type
    // has to count as well.
    Array values { quiet, payload, negative, 0.0, -0.0, 1.5, 1.5, Date { -0.0 }, Date { 0.0 } };
    auto bytes = PropertyListCodec::serialize(Value(values), Format::Binary);
    ASSERT_TRUE(bytes.ok());
    auto parsed = PropertyListCodec::parse(*bytes);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_EQ(parsed->array().size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // The array holds just reals and dates, so what is not a real is read as a date.
        auto bitsOf
            = [](const Value& v) { return std::bit_cast<uint64_t>(v.ifReal() ? *v.ifReal() : v.ifDate()->seconds); };
        EXPECT_EQ(parsed->array()[i].type(), values[i].type());
        EXPECT_EQ(bitsOf(parsed->array()[i]), bitsOf(values[i]));
    }
}

TEST(PropertyListXml, OrderedDictionaryKeepsTheCallersKeyOrder)
{
    auto written = PropertyListXml::serializeOrderedDictionary(
        { { "b", Value("two") }, { "a", Value(int64_t(1)) }, { "c", Value(Data { 1, 2 }) } });
    ASSERT_TRUE(written);
    std::string text(written->begin(), written->end());
    auto b = text.find("<key>b</key>"), a = text.find("<key>a</key>"), c = text.find("<key>c</key>");
    // Checking c is enough: find returns npos, the largest value, for a missing key, so a missing
    // b or a would fail one of the comparisons below.
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(b, a);
    EXPECT_LT(a, c);
    auto read = PropertyListCodec::parse(*written);
    ASSERT_TRUE(read);
    // The order was judged on the text above; this compares the contents after parsing.
    EXPECT_EQ(
        *read, Value(Dictionary { { "a", Value(int64_t(1)) }, { "b", Value("two") }, { "c", Value(Data { 1, 2 }) } }));
    auto empty = PropertyListXml::serializeOrderedDictionary({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(*PropertyListCodec::parse(*empty), Value(Dictionary {}));
}
