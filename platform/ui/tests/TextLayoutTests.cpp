/*
 * Checks text measurement, line breaking and attributed runs, mostly by comparing a layout with
 * the font's own metrics instead of fixed pixel values. A TextLayout takes an attributed string
 * and options and produces lines made of fragments, each line with a frame. Text without a font
 * attribute is expected to use the default Font, so many expected values come from Font(). Sizes
 * exist in two forms, exact and rounded up to whole units, and the checks must pick the matching
 * one.
 */
#include "platform/ui/AttributedString.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontCache.h"
#include "platform/ui/TextLayout.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A line has a fragment for each run on it, so its text has to be joined before it can be
// compared.
std::string lineText(const TextLayout::Line& line)
{
    std::string text;
    for (auto& f : line.fragments)
        text += f.text;
    return text;
}

// Passing 0 for lines means no limit. The width always applies, so a single long line needs a wide
// box.
TextLayout layoutOf(const std::string& text, double width, int lines, LineBreakMode mode)
{
    TextLayout::Options o;
    o.width = width;
    o.numberOfLines = lines;
    o.lineBreakMode = mode;
    return TextLayout(AttributedString(text), o);
}

}

TEST(TextMetrics, SystemFontUsesDejaVuSansAdvances)
{
    // The expected width of "Hello" is the sum of its advances, 5191 units, scaled to the size:
    // 5191 * 17 / 2048, about 43.09.
    Font font = Font::systemFont(17);
    EXPECT_NE(FontCache::fontFile(font).find("DejaVuSans.ttf"), std::string::npos);
    // DejaVu Sans advances in font units of 2048: H 1540, e 1260, l 569, o 1253.
    EXPECT_NEAR(font.measure("Hello").width, (1540 + 1260 + 569 + 569 + 1253) * 17.0 / 2048, 0.01);
    EXPECT_NEAR(font.ascender(), 17 * 0.928, 0.05);
    // The descender is negative, so the line height below is the ascender minus it, with no extra
    // gap between lines.
    EXPECT_LT(font.descender(), 0);
    EXPECT_NEAR(font.lineHeight(), font.ascender() - font.descender(), 0.05);
    EXPECT_GT(font.capHeight(), font.xHeight());
}

TEST(TextMetrics, WidthGrowsWithTextSizeAndWeight)
{
    Font regular = Font::systemFont(17);
    EXPECT_LT(regular.measure("Pair").width, regular.measure("Pair your watch").width);
    EXPECT_LT(regular.measure("Pair your watch").width, regular.withSize(24).measure("Pair your watch").width);
    Font bold = Font::boldSystemFont(17);
    EXPECT_NE(FontCache::fontFile(bold).find("DejaVuSans-Bold.ttf"), std::string::npos);
    EXPECT_GT(bold.measure("Pair your watch").width, regular.measure("Pair your watch").width);
    // Semibold draws bold, Medium draws book.
    EXPECT_EQ(Font::systemFont(17, Font::Weight::Semibold).measure("Start").width, bold.measure("Start").width);
    // The family has just two upright weights to draw with, so widths are equal within each group
    // even though the requested weights differ.
    EXPECT_EQ(Font::systemFont(17, Font::Weight::Medium).measure("Start").width, regular.measure("Start").width);
    EXPECT_EQ(regular.measure("").width, 0);
}

TEST(TextMetrics, NamedFamiliesAndFallback)
{
    // A full face name is taken apart: "Bold" becomes the weight and the rest remains as the
    // family.
    EXPECT_EQ(Font::named("DejaVu Sans Bold", 12).weight(), Font::Weight::Bold);
    EXPECT_EQ(Font::named("DejaVu Sans Bold", 12).family(), "DejaVu Sans");
    EXPECT_EQ(Font::named("No Such Family", 12).family(), "DejaVu Sans");
    Font mono = Font::monospacedFont(12);
    // The narrowest and widest letters give equal widths only if each glyph has the same advance.
    EXPECT_DOUBLE_EQ(mono.measure("iiii").width, mono.measure("MMMM").width);
    EXPECT_TRUE(Font::italicSystemFont(12).italic());
    EXPECT_GT(Font::italicSystemFont(12).measure("abc").width, 0);
}

TEST(TextLayout, WrapsByWordAndHeightGrowsWithLines)
{
    std::string text = "The quick brown fox jumps over the lazy dog";
    Font font;
    auto one = TextLayout::layout(AttributedString(text));
    ASSERT_EQ(one.lines().size(), 1u);
    // size() rounds up to whole units so that a view of that size does not cut the text, while
    // exactSize() keeps the fraction.
    EXPECT_EQ(one.size().height, std::ceil(font.lineHeight()));

    auto wrapped = TextLayout::layout(AttributedString(text), 120);
    ASSERT_GT(wrapped.lines().size(), 2u);
    EXPECT_NEAR(wrapped.exactSize().height, font.lineHeight() * wrapped.lines().size(), 1e-6);
    for (auto& line : wrapped.lines()) {
        // The small tolerance absorbs rounding from adding up many advances.
        EXPECT_LE(line.frame.width(), 120 + 1e-6);
        // Breaks fall between words: no line starts or ends inside one.
        std::string t = lineText(line);
        EXPECT_NE(t.front(), ' ');
        // The space at a break is left out of the line, so what remains is still one unbroken
        // piece of the source.
        EXPECT_NE(text.find(t), std::string::npos);
    }
    auto narrower = TextLayout::layout(AttributedString(text), 80);
    EXPECT_GT(narrower.size().height, wrapped.size().height);
    EXPECT_DOUBLE_EQ(wrapped.firstBaseline(), font.ascender());
    // The last baseline lies one full line height below the first for each further line: with
    // three lines, two line heights plus the ascender.
    EXPECT_NEAR(wrapped.lastBaseline(), font.lineHeight() * (wrapped.lines().size() - 1) + font.ascender(), 1e-6);
}

TEST(TextLayout, OverlongWordBreaksByCharacter)
{
    // There is no space to break at, so even word wrapping has to split the word to stay within
    // 60.
    auto layout = layoutOf("Supercalifragilisticexpialidocious", 60, 0, LineBreakMode::WordWrap);
    ASSERT_GT(layout.lines().size(), 2u);
    std::string joined;
    for (auto& line : layout.lines()) {
        EXPECT_LE(line.frame.width(), 60 + 1e-6);
        EXPECT_FALSE(lineText(line).empty());
        joined += lineText(line);
    }
    // Joining the lines gives the word back, so no character is lost and no hyphen is added.
    EXPECT_EQ(joined, "Supercalifragilisticexpialidocious");
}

TEST(TextLayout, HardLineBreaksAndLineSpacing)
{
    ParagraphStyle style;
    style.lineSpacing = 4;
    TextAttributes attrs;
    attrs.paragraphStyle = style;
    // Gives "one", "two", an empty line and "four". The double break makes a real empty line,
    // while the break at the very end opens no fifth one.
    auto layout = TextLayout::layout(AttributedString("one\ntwo\n\nfour\n", attrs));
    ASSERT_EQ(layout.lines().size(), 4u);
    EXPECT_EQ(lineText(layout.lines()[1]), "two");
    EXPECT_EQ(lineText(layout.lines()[2]), "");
    // Spacing goes between lines and not after the last, so four lines have three gaps: 3 * 4 =
    // 12.
    EXPECT_NEAR(layout.exactSize().height, 4 * Font().lineHeight() + 3 * 4, 1e-6);
}

TEST(TextLayout, TruncationModes)
{
    std::string text = "Terms and Conditions of the watch software";
    // Wide enough for part of the text, ending inside a word, so each mode has to give up some
    // characters to make room for the ellipsis.
    double width = Font().measure("Terms and Condi").width;
    struct Case {
        LineBreakMode mode;
        bool startsWithEllipsis;
        bool endsWithEllipsis;
    } cases[] = {
        { LineBreakMode::TruncateTail, false, true },
        { LineBreakMode::TruncateHead, true, false },
        { LineBreakMode::TruncateMiddle, false, false },
    };
    for (auto& c : cases) {
        auto layout = layoutOf(text, width, 1, c.mode);
        ASSERT_EQ(layout.lines().size(), 1u);
        std::string shown = lineText(layout.lines()[0]);
        EXPECT_TRUE(layout.isTruncated());
        // The ellipsis is one character, U+2026, and not three dots.
        EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
        EXPECT_EQ(shown.starts_with("\u2026"), c.startsWithEllipsis) << shown;
        EXPECT_EQ(shown.ends_with("\u2026"), c.endsWithEllipsis) << shown;
        EXPECT_LE(layout.lines()[0].frame.width(), width + 1e-6);
    }
    auto tail = layoutOf(text, width, 1, LineBreakMode::TruncateTail);
    EXPECT_TRUE(lineText(tail.lines()[0]).starts_with("Terms and"));
    auto head = layoutOf(text, width, 1, LineBreakMode::TruncateHead);
    EXPECT_TRUE(lineText(head.lines()[0]).ends_with("software"));
    auto middle = layoutOf(text, width, 1, LineBreakMode::TruncateMiddle);
    // Just the outer letters are checked, because where the middle is cut depends on glyph widths.
    EXPECT_TRUE(lineText(middle.lines()[0]).starts_with("Ter"));
    EXPECT_TRUE(lineText(middle.lines()[0]).ends_with("are"));

    // Text that fits is never truncated.
    auto fits = layoutOf("Terms", width, 1, LineBreakMode::TruncateTail);
    EXPECT_EQ(lineText(fits.lines()[0]), "Terms");
    EXPECT_FALSE(fits.isTruncated());
}

TEST(TextLayout, NumberOfLinesLimitsAndTruncatesTheLastLine)
{
    std::string text = "Bring your watch close to the phone and keep it there until pairing finishes";
    auto limited = layoutOf(text, 150, 2, LineBreakMode::TruncateTail);
    ASSERT_EQ(limited.lines().size(), 2u);
    // The mark belongs on the last permitted line alone; the line before it breaks as usual.
    EXPECT_TRUE(lineText(limited.lines()[1]).ends_with("\u2026"));
    EXPECT_FALSE(lineText(limited.lines()[0]).ends_with("\u2026"));
    EXPECT_NEAR(limited.exactSize().height, 2 * Font().lineHeight(), 1e-6);

    // Word wrapping obeys the same limit but drops the remaining text without a mark.
    auto clipped = layoutOf(text, 150, 2, LineBreakMode::WordWrap);
    ASSERT_EQ(clipped.lines().size(), 2u);
    EXPECT_FALSE(lineText(clipped.lines()[1]).ends_with("\u2026"));

    auto all = layoutOf(text, 150, 0, LineBreakMode::TruncateTail);
    EXPECT_GT(all.lines().size(), 2u);
    EXPECT_FALSE(all.isTruncated());

    // A height limit shows only whole lines.
    TextLayout::Options o;
    o.width = 150;
    // Two and a half line heights leave room for two whole lines. The half line is not drawn, and
    // the text left over makes the layout count as truncated.
    o.height = Font().lineHeight() * 2.5;
    o.lineBreakMode = LineBreakMode::TruncateTail;
    auto byHeight = TextLayout(AttributedString(text), o);
    EXPECT_EQ(byHeight.lines().size(), 2u);
    EXPECT_TRUE(byHeight.isTruncated());
}

TEST(TextLayout, AlignmentPlacesLinesInTheBox)
{
    TextLayout::Options o;
    o.width = 200;
    o.alignment = TextAlignment::Center;
    auto centered = TextLayout(AttributedString("Start"), o);
    double w = Font().measure("Start").width;
    // The free space is split evenly: a word 40 wide in a box of 200 would start at 80.
    EXPECT_NEAR(centered.lines()[0].frame.x(), (200 - w) / 2, 1e-6);
    o.alignment = TextAlignment::Right;
    auto right = TextLayout(AttributedString("Start"), o);
    EXPECT_NEAR(right.lines()[0].frame.maxX(), 200, 1e-6);
    // The measured size is the text's, not the box's.
    EXPECT_EQ(right.size().width, std::ceil(w));
}

TEST(TextLayout, MixedRunsTakeTheirFontsAndTallestLine)
{
    AttributedString text("Small ");
    TextAttributes big;
    big.font = Font::boldSystemFont(30);
    text.append("Big", big);
    auto layout = TextLayout::layout(text);
    ASSERT_EQ(layout.lines().size(), 1u);
    // Both runs share one line but stay separate fragments, because each is drawn with its own
    // font.
    ASSERT_EQ(layout.lines()[0].fragments.size(), 2u);
    EXPECT_EQ(layout.lines()[0].fragments[1].font, *big.font);
    EXPECT_NEAR(layout.exactSize().width, Font().measure("Small ").width + big.font->measure("Big").width, 1e-6);
    // The tallest font sets the height and baseline for the whole line, so the small text sits on
    // the big text's baseline.
    EXPECT_NEAR(layout.lines()[0].frame.height(), big.font->lineHeight(), 1e-6);
    EXPECT_NEAR(layout.firstBaseline(), big.font->ascender(), 1e-6);
}

TEST(TextLayout, EmptyTextHasNoLines)
{
    auto layout = TextLayout::layout(AttributedString());
    // An empty string has no line at all, unlike an empty line between two breaks, which takes
    // full height.
    EXPECT_TRUE(layout.lines().empty());
    EXPECT_EQ(layout.size(), (Size { 0, 0 }));
    EXPECT_EQ(AttributedString("").boundingSize(100), (Size { 0, 0 }));
}

TEST(AttributedString, RunsSplitMergeAndClampToCharacters)
{
    AttributedString s("Read the Terms now");
    TextAttributes link;
    link.link = "https://example.invalid/terms";
    link.foregroundColor = Color::orange();
    // "Read the " is 9 characters long and "Terms" is 5, so the link splits one run into three: 0
    // to 9, 9 to 14 and 14 to the end.
    s.addAttributes(link, { 9, 5 });
    ASSERT_EQ(s.runs().size(), 3u);
    EXPECT_EQ(s.runs()[1].range, (TextRange { 9, 5 }));
    auto links = s.links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, (TextRange { 9, 5 }));

    TextRange effective;
    EXPECT_EQ(s.attributesAt(10, &effective).link, link.link);
    // The caller asked about character 10 but gets the bounds of the whole run around it.
    EXPECT_EQ(effective, (TextRange { 9, 5 }));
    // setAttributes replaces what was there, where addAttributes adds to it. With equal attributes
    // everywhere, the three runs merge into one.
    s.setAttributes({}, { 0, s.length() });
    EXPECT_EQ(s.runs().size(), 1u);

    // Ranges past the end are clamped, and never split a character.
    AttributedString u("caf\xC3\xA9 ok");
    TextAttributes bold;
    bold.font = Font::boldSystemFont(17);
    // Ranges count bytes, and the accented letter fills bytes 3 and 4. A start at 4 falls inside
    // it and moves back to 3; the end at 104 is clamped to the length of 8.
    u.addAttributes(bold, { 4, 100 });
    EXPECT_EQ(u.runs()[1].range.location, 3u);
    EXPECT_EQ(u.runs()[1].range.end(), u.length());
    // An end at 4 would also cut the letter, so it moves forward and the result keeps all five
    // bytes.
    EXPECT_EQ(u.substring({ 0, 4 }).string(), "caf\xC3\xA9");

    AttributedString r("Hello world");
    r.replaceCharacters({ 6, 5 }, AttributedString("there"));
    EXPECT_EQ(r.string(), "Hello there");
}

TEST(TextLayout, LinkAtPointFindsTheLinkedFragment)
{
    AttributedString s("See ");
    TextAttributes link;
    link.link = "bridge:root=GENERAL";
    s.append("General", link);
    auto layout = TextLayout::layout(s);
    // Five units past the end of "See " lies inside "General". The second point, at x = 2, is over
    // plain text and finds no link.
    double x = Font().measure("See ").width + 5;
    EXPECT_EQ(layout.linkAtPoint({ x, 5 }), link.link);
    EXPECT_EQ(layout.linkAtPoint({ 2, 5 }), std::nullopt);
}
