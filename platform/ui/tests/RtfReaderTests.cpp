#include "platform/ui/RtfReader.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

std::string textOf(std::string_view document)
{
    auto read = RtfReader::read(document);
    EXPECT_TRUE(read) << document << ": " << (read ? "" : read.error().description());
    return read ? read->string() : std::string();
}

}

TEST(RtfReaderTest, TextOfTheSubset)
{
    struct Case {
        const char* name;
        const char* document;
        const char* text;
    };
    const Case cases[] = {
        { "font table skipped, paragraphs", R"({\rtf1\ansi\deff0{\fonttbl{\f0 Helvetica;}}\f0 One\par Two\par})",
            "One\nTwo\n" },
        { "line breaks in the source are no text", "{\\rtf1 a\r\nb}", "ab" },
        { "escaped symbols", R"({\rtf1 \{x\} \\ y})", "{x} \\ y" },
        { "one space after a word is its end", R"({\rtf1\b  two spaces})", " two spaces" },
        { "tabs and lines", R"({\rtf1 a\tab b\line c})", "a\tb\nc" },
        { "hex in the Windows Latin page", R"({\rtf1 caf\'e9 \'80})", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "unicode with its replacement skipped", R"({\rtf1 \u8364?x})",
            "\xE2\x82\xAC"
            "x" },
        { "negative unicode units", R"({\rtf1 \u-4064?})", "\xEF\x80\xA0" },
        { "a surrogate pair and two replacements", R"({\rtf1\uc2 \u-10179??\u-8704??!})", "\xF0\x9F\x98\x80!" },
        { "a lone low surrogate", R"({\rtf1 \u-8704?})", "\xEF\xBF\xBD" },
        { "replacement count per group", R"({\rtf1 {\uc0 \u233}x})", "\xC3\xA9x" },
        { "unknown optional destination", R"({\rtf1 a{\*\generatorx Writer 1;}b})", "ab" },
        { "style sheet and information", R"({\rtf1{\stylesheet{\s0 Normal;}}{\info{\title T}}body})", "body" },
        { "unknown words are ignored", R"({\rtf1\pard\sa200\qc Centered})", "Centered" },
        { "raw UTF-8 kept", "{\\rtf1 na\xC3\xAFve}", "na\xC3\xAFve" },
        { "a stray high byte reads as Latin", "{\\rtf1 a\xE9z}", "a\xC3\xA9z" },
        { "blank space after the document", "{\\rtf1 x}\n\n", "x" },
        { "a long number is clamped", R"({\rtf1\fs99999999999999999999 x})", "x" },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textOf(c.document), c.text);
    }
}

TEST(RtfReaderTest, BoldItalicSizeAndColourRuns)
{
    auto read = RtfReader::read(
        R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}plain \b bold\b0  {\i italic} \fs36 big \cf2 blue\cf9 none\plain  reset})");
    ASSERT_TRUE(read) << read.error().description();
    auto at = [&](const std::string& word) {
        auto found = read->string().find(word);
        EXPECT_NE(found, std::string::npos) << word;
        return read->attributesAt(found);
    };
    EXPECT_EQ(at("plain").font, Font::systemFont(RtfReader::kDefaultPointSize));
    EXPECT_FALSE(at("plain").foregroundColor);
    EXPECT_EQ(at("bold").font->weight(), Font::Weight::Bold);
    EXPECT_TRUE(at("italic").font->italic());
    EXPECT_EQ(at("italic").font->weight(), Font::Weight::Regular);
    // The group ended the italic.
    EXPECT_FALSE(at(" big").font->italic());
    EXPECT_EQ(at("big").font->pointSize(), 18);
    EXPECT_EQ(at("blue").foregroundColor, Color::rgb255(0, 0, 255));
    // An index past the table is the default colour.
    EXPECT_FALSE(at("none").foregroundColor);
    EXPECT_EQ(at("reset").font, Font::systemFont(RtfReader::kDefaultPointSize));
    size_t next = 0;
    for (auto& run : read->runs()) {
        EXPECT_EQ(run.range.location, next);
        next = run.range.end();
    }
    EXPECT_EQ(next, read->length());
}

TEST(RtfReaderTest, MalformedDocumentsAreErrors)
{
    std::string deep = "{\\rtf1 ";
    for (int i = 0; i < RtfReader::kMaxNesting + 1; ++i)
        deep += "{";
    const std::pair<const char*, std::string> cases[] = {
        { "empty", "" },
        { "no RTF header", "{\\html x}" },
        { "plain text", "hello" },
        { "unclosed group", "{\\rtf1 {\\b x}" },
        { "closed twice", "{\\rtf1 x}}" },
        { "text after the end", "{\\rtf1 x} more" },
        { "a cut hex escape", "{\\rtf1 \\'e" },
        { "a hex escape that is no hex", "{\\rtf1 \\'zz}" },
        { "a backslash at the end", "{\\rtf1 \\" },
        { "nesting too deep", deep },
    };
    for (auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        auto read = RtfReader::read(document);
        ASSERT_FALSE(read);
        EXPECT_FALSE(read.error().description().empty());
    }
}
