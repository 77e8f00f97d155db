/*
 * Checks how .strings text, UTF-16 data and property lists become key-to-text tables, and how a
 * bundle's language folders are searched for a key. The parser tests call StringTables::parse
 * directly; the lookup tests write lproj folders under a temporary root, point a StringTables at
 * the bundle folder and vary the preferred languages. Those languages are process-wide state, so
 * the tests that set them hold a LocaleReset. Bad input has to come back as an error with a domain
 * and code, while a plain lookup carries on to the next language.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/StringTables.h"
#include "platform/foundation/tests/GuardedBytes.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Puts the locale defaults back when the scope ends, even when a failed ASSERT leaves the test
// early, so one test's languages do not reach the next.
class LocaleReset {
public:
    ~LocaleReset() { LocaleServices::resetToDefaults(); }
};

// The lproj folders do not exist yet when this is called, so the write is relied on to create
// them. A failed ASSERT returns from this helper only; the calling test is marked failed but runs
// on.
void writeText(const std::filesystem::path& path, std::string_view text)
{
    ASSERT_TRUE(FileUtilities::writeFileAtomically(path, text).ok());
}

}

TEST(StringTables, ParsesEntriesCommentsAndEscapes)
{
    // The raw string keeps the backslashes as typed, so the escapes are decoded by the parser and
    // not by the C++ compiler.
    auto table = StringTables::parse(std::string_view(R"(
/* A block comment
   over lines */
"TITLE" = "My Watch";   // trailing comment
"QUOTE" = "say \"hi\" \\ done";
"LINES" = "one\ntwo\tend";
"UNICODE" = "caf\U00E9 \U2014";
"PAIR" = "\UD83D\UDE00";
BARE_KEY = "bare";
"SAME";
"EMPTY" = "";
)"));
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->at("TITLE"), "My Watch");
    EXPECT_EQ(table->at("QUOTE"), "say \"hi\" \\ done");
    EXPECT_EQ(table->at("LINES"), "one\ntwo\tend");
    // Escapes come out as UTF-8: U+00E9 takes two bytes (C3 A9) and U+2014 takes three (E2 80 94).
    EXPECT_EQ(table->at("UNICODE"), "caf\xC3\xA9 \xE2\x80\x94");
    // The two escapes are one surrogate pair and must be joined before encoding: 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, four bytes in UTF-8. Encoding each half alone would give invalid
    // UTF-8.
    EXPECT_EQ(table->at("PAIR"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(table->at("BARE_KEY"), "bare");
    // A key without a value stands for itself, unlike the explicitly empty value checked next.
    EXPECT_EQ(table->at("SAME"), "SAME");
    EXPECT_EQ(table->at("EMPTY"), "");
    EXPECT_EQ(table->size(), 8u);
}

TEST(StringTables, MalformedInputIsAParseError)
{
    const char* cases[] = {
        "\"KEY\" = \"value\"", // no semicolon
        "\"KEY\" \"value\";", // no equals sign
        "\"KEY\" = \"unterminated;", // open string
        "/* never closed", // open comment
        "\"KEY\" = ;", // no value
        "\"KEY\" = \"\\U12\";", // short escape
        "= \"value\";", // no key
        "\"KEY\" = \"a\" \"b\";", // two values
    };
    for (const char* text : cases) {
        auto table = StringTables::parse(std::string_view(text));
        ASSERT_FALSE(table.ok()) << text;
        EXPECT_TRUE(table.error().is(kPlatformErrorDomain, kErrorParse)) << text;
        // Only the presence of the offset is checked, not its value.
        EXPECT_TRUE(table.error().details.contains(Error::kOffsetKey)) << text;
    }
}

TEST(StringTables, EveryTruncationIsAParseError)
{
    // Each cut ends right before an inaccessible page: "k=" once read the byte after the "=".
    const std::string_view text = "\"KEY\" = \"value \\\" \\U00E9\"; BARE = word; k=v; \"ALONE\";";
    ASSERT_TRUE(StringTables::parse(text).ok());
    // The full text is checked above and the empty one is left out, so lengths run from 1 to size
    // - 1.
    for (size_t length = 1; length < text.size(); ++length) {
        std::string_view cut = text.substr(0, length);
        SCOPED_TRACE(std::string(cut));
        vyra::testing::GuardedBytes input(cut);
        ASSERT_NE(input.data(), nullptr);
        auto table = StringTables::parse(input.view());
        // A cut between two whole entries is a whole table.
        bool whole = cut.ends_with(";") || cut.ends_with("; ");
        // Looking at the suffix is enough because no quoted value in the text contains a
        // semicolon. A cut after "k=v;" is a whole table, one after "k=v" is not.
        EXPECT_EQ(table.ok(), whole);
        if (!table.ok()) {
            EXPECT_TRUE(table.error().is(kPlatformErrorDomain, kErrorParse));
        }
    }
    // Here no finished entry precedes the cut, and the data also ends in places the loop above
    // does not reach, such as after a tab or after a backslash that opens a string.
    for (std::string_view cut : { "k=", "\"k\" =", "k = \t", "k=\"", "k=\"\\", "k" }) {
        SCOPED_TRACE(std::string(cut));
        vyra::testing::GuardedBytes input(cut);
        EXPECT_FALSE(StringTables::parse(input.view()).ok());
    }
}

TEST(StringTables, ReadsUtf16AndPropertyListTables)
{
    // UTF-16 little-endian with its byte-order mark.
    std::u16string text = u"\"HELLO\" = \"h\u00E9llo\";";
    // The byte-order mark comes first, then each unit with its low byte first: U+00E9 is stored as
    // E9 00.
    Data utf16 { 0xFF, 0xFE };
    for (char16_t unit : text) {
        utf16.push_back(static_cast<uint8_t>(unit & 0xFF));
        utf16.push_back(static_cast<uint8_t>(unit >> 8));
    }
    auto fromUtf16 = StringTables::parse(utf16);
    ASSERT_TRUE(fromUtf16.ok()) << fromUtf16.error();
    EXPECT_EQ(fromUtf16->at("HELLO"), "h\xC3\xA9llo");

    // parse receives bytes alone, with no word on their format, so it has to tell a property list
    // from .strings text by the content.
    auto plist = PropertyListCodec::serialize(Value(Dictionary { { "K", "v" } }), PropertyListCodec::Format::Binary);
    ASSERT_TRUE(plist.ok());
    auto fromPlist = StringTables::parse(*plist);
    ASSERT_TRUE(fromPlist.ok()) << fromPlist.error();
    EXPECT_EQ(fromPlist->at("K"), "v");

    // The list itself is well formed, but its value is an integer; the table is refused rather
    // than the 3 being turned into text.
    auto notStrings = PropertyListCodec::serialize(Value(Dictionary { { "K", 3 } }), PropertyListCodec::Format::Xml);
    ASSERT_TRUE(notStrings.ok());
    EXPECT_FALSE(StringTables::parse(*notStrings).ok());
}

TEST(StringTables, LookupFallsBackFromPreferredToEnglishToBaseToKey)
{
    vyra::testing::ScopedRoot root;
    LocaleReset reset;
    auto folder = root.path() / "Thing.bundle";
    writeText(folder / "fr.lproj/Localizable.strings", "\"HELLO\" = \"Bonjour\";");
    writeText(folder / "en.lproj/Localizable.strings", "\"HELLO\" = \"Hello\"; \"ONLY_EN\" = \"English only\";");
    writeText(folder / "Base.lproj/Localizable.strings", "\"ONLY_BASE\" = \"From base\";");
    writeText(folder / "fr.lproj/Settings.strings", "\"TITLE\" = \"Réglages\";");
    StringTables tables(folder);

    // There is no fr-CA folder, so the fr folder has to serve that language.
    LocaleServices::setPreferredLanguages({ "fr-CA", "en" });
    EXPECT_EQ(tables.localizedString("HELLO"), "Bonjour");
    EXPECT_EQ(tables.localizedString("ONLY_EN"), "English only");
    EXPECT_EQ(tables.localizedString("ONLY_BASE"), "From base");
    EXPECT_EQ(tables.localizedString("MISSING"), "MISSING");
    // The second argument replaces the key as the last resort; it matters only when no folder has
    // the entry.
    EXPECT_EQ(tables.localizedString("MISSING", "fallback text"), "fallback text");
    EXPECT_EQ(tables.localizedString("TITLE", {}, "Settings"), "Réglages");
    EXPECT_EQ(tables.localizedString("TITLE", {}, "NoSuchTable"), "TITLE");

    LocaleServices::setPreferredLanguages({ "de" });
    // No folder matches "de", so English is used although it is not in the preferred list. The
    // same object follows the new languages without being invalidated.
    EXPECT_EQ(tables.localizedString("HELLO"), "Hello");
    EXPECT_EQ((tables.searchOrder()), (std::vector<std::string> { "en", "Base" }));
    // An explicit language list wins over the phone's.
    EXPECT_EQ(tables.localizedString("HELLO", {}, {}, { "fr" }), "Bonjour");
    // This lists the folders on disk in sorted order, whatever languages are preferred.
    EXPECT_EQ((tables.localizations()), (std::vector<std::string> { "Base", "en", "fr" }));
}

TEST(StringTables, LanguageFoldersAreListedOnceUntilInvalidated)
{
    vyra::testing::ScopedRoot root;
    LocaleReset reset;
    auto folder = root.path() / "Thing.bundle";
    writeText(folder / "en.lproj/Localizable.strings", "\"HELLO\" = \"Hello\";");
    StringTables tables(folder);
    LocaleServices::setPreferredLanguages({ "fr" });
    // This lookup makes the object list the language folders; the checks below depend on that list
    // being kept.
    EXPECT_EQ(tables.localizedString("HELLO"), "Hello");

    // A language added afterwards, like a changed table, shows once the tables are invalidated.
    writeText(folder / "fr.lproj/Localizable.strings", "\"HELLO\" = \"Bonjour\";");
    // fr.lproj is on disk by now and French is preferred, yet the kept list still holds only "en",
    // so the lookup stays English.
    EXPECT_EQ((tables.localizations()), (std::vector<std::string> { "en" }));
    EXPECT_EQ(tables.localizedString("HELLO"), "Hello");
    tables.invalidate();
    EXPECT_EQ((tables.localizations()), (std::vector<std::string> { "en", "fr" }));
    EXPECT_EQ(tables.localizedString("HELLO"), "Bonjour");
}

TEST(StringTables, RegionalFoldersMatchMostSpecificFirst)
{
    std::vector<std::string> available { "en", "en_GB", "zh-Hant", "pt" };
    // Hyphen and underscore count as the same separator, so "en-GB" finds "en_GB". Otherwise parts
    // are dropped from the end: "en-AU" becomes "en", and "zh-Hant-TW" loses only its region.
    EXPECT_EQ(StringTables::bestLocalization(available, "en-GB"), "en_GB");
    EXPECT_EQ(StringTables::bestLocalization(available, "en-AU"), "en");
    EXPECT_EQ(StringTables::bestLocalization(available, "zh-Hant-TW"), "zh-Hant");
    EXPECT_EQ(StringTables::bestLocalization(available, "pt_BR"), "pt");
    // No match gives nullopt rather than a default; falling back to English belongs to the lookup.
    EXPECT_EQ(StringTables::bestLocalization(available, "ja"), std::nullopt);
}

TEST(StringTables, MalformedTableFallsThroughAndReportsItsError)
{
    vyra::testing::ScopedRoot root;
    LocaleReset reset;
    auto folder = root.path() / "Broken.bundle";
    // The missing semicolon at the end is what breaks this table.
    writeText(folder / "fr.lproj/Localizable.strings", "\"HELLO\" = \"Bonjour\"");
    writeText(folder / "en.lproj/Localizable.strings", "\"HELLO\" = \"Hello\";");
    StringTables tables(folder);
    LocaleServices::setPreferredLanguages({ "fr" });
    // The lookup passes over the broken French table without reporting it; table() is the way to
    // see the error.
    EXPECT_EQ(tables.localizedString("HELLO"), "Hello");
    auto broken = tables.table("Localizable", "fr");
    ASSERT_FALSE(broken.ok());
    EXPECT_TRUE(broken.error().is(kPlatformErrorDomain, kErrorParse));
    EXPECT_TRUE(tables.table("Localizable", "de").error().is(kPlatformErrorDomain, kErrorNotFound));
    // Table names never leave the bundle.
    EXPECT_TRUE(tables.table("../../etc", "en").error().is(kPlatformErrorDomain, kErrorInvalidArgument));
}

TEST(LocaleServices, RegionAndHourCycle)
{
    LocaleReset reset;
    // The reset above acts only when the test ends, so these checks count on earlier tests having
    // left the defaults in place.
    EXPECT_EQ(LocaleServices::preferredLanguages(), (std::vector<std::string> { "en" }));
    EXPECT_EQ(LocaleServices::currentLocaleIdentifier(), "en_US");
    EXPECT_EQ(LocaleServices::regionCode(), "US");
    EXPECT_FALSE(LocaleServices::uses24HourTime());

    // The part after "@" must not end up in the region code.
    LocaleServices::setCurrentLocaleIdentifier("de_DE@calendar=gregorian");
    EXPECT_EQ(LocaleServices::regionCode(), "DE");
    EXPECT_EQ(LocaleServices::languageCode(), "de");
    EXPECT_TRUE(LocaleServices::uses24HourTime());
    // The override has three states: true and false win over the region, and nullopt hands the
    // choice back to it.
    LocaleServices::setForced24HourTime(false);
    EXPECT_FALSE(LocaleServices::uses24HourTime());
    LocaleServices::setForced24HourTime(std::nullopt);
    EXPECT_TRUE(LocaleServices::uses24HourTime());

    // "Hant" is a script, so the region is the part after it; a region may also be digits, as in
    // "es_419".
    EXPECT_EQ(LocaleServices::regionCodeOfIdentifier("zh-Hant_TW"), "TW");
    EXPECT_EQ(LocaleServices::regionCodeOfIdentifier("es_419"), "419");
    EXPECT_EQ(LocaleServices::languageCodeOfIdentifier("zh-Hant_TW"), "zh");
    EXPECT_EQ(LocaleServices::regionCodeOfIdentifier("fr"), "");

    // An empty list reads back as English rather than as no language.
    LocaleServices::setPreferredLanguages({});
    EXPECT_EQ(LocaleServices::preferredLanguages(), (std::vector<std::string> { "en" }));
}
