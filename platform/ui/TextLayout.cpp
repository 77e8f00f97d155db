/*
 * Turns an attributed string into placed lines, then answers queries about them and draws them.
 * The constructor runs a local LayoutBuilder once: prepare() resolves runs, splits paragraphs,
 * breaks them into candidates and counts those that show; buildLines() makes fragments of them
 * while m_y moves down; align() shifts the finished lines sideways. Each step reads what the
 * earlier ones left in the builder's members, so the order is fixed. Widths come from FontCache,
 * and a graphics context is needed only for drawing. Later queries read the stored lines without a
 * new layout.
 */
#include "platform/ui/TextLayout.h"

#include "platform/ui/FontCache.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

constexpr const char* kEllipsis = "\u2026";
// Tolerance for comparing sums of advances. Such sums carry rounding noise, and without it a text
// laid out at exactly its own width could wrap or lose a character.
constexpr double kEpsilon = 1e-6;

// One character of a paragraph with its resolved attributes.
struct Glyph {
    // Offset and length count bytes of the source string, not characters, so that substr can cut
    // by them; a three-byte character has length 3.
    size_t offset = 0;
    size_t length = 0;
    // The font's advance plus the run's kern, so a plain sum of advances already holds the letter
    // spacing.
    double advance = 0;
    size_t run = 0;
    bool space = false;
    bool breakAfter = false; // a line may end after this character
};

// A run whose missing font, colour and kern are already filled from the defaults. Background and
// link stay optional, since their absence means there is nothing to fill or open.
struct ResolvedRun {
    TextRange range;
    Font font;
    Color color;
    std::optional<Color> background;
    std::optional<std::string> link;
    UnderlineStyle underline = UnderlineStyle::None;
    double kern = 0;
};

// The hard break itself is not among the glyphs. An empty paragraph therefore has none and depends
// on run and end for its height and its place in the source.
struct Paragraph {
    std::vector<Glyph> glyphs;
    ParagraphStyle style;
    size_t run = 0; // run of the paragraph's start (its metrics when it is empty)
    size_t end = 0; // byte offset of its end
};

// A line before placement: glyphs [begin, end) of one paragraph.
struct Candidate {
    size_t paragraph = 0;
    size_t begin = 0;
    size_t end = 0;
    // Picks firstLineHeadIndent instead of headIndent.
    bool firstOfParagraph = false;
    // Adds the paragraph spacing below the line, on top of the line spacing.
    bool lastOfParagraph = false;
};

// These characters may hang past the line's edge and are dropped from a shown line's end. A
// no-break space is not among them, so it is measured and kept like a letter.
bool isBreakingSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

// While lines are being broken these modes wrap just as word wrapping does; their difference shows
// only on the last visible line.
bool isTruncating(LineBreakMode m)
{
    return m == LineBreakMode::TruncateHead || m == LineBreakMode::TruncateTail || m == LineBreakMode::TruncateMiddle;
}

double widthOf(const std::vector<Glyph>& glyphs, size_t begin, size_t end)
{
    double w = 0;
    for (size_t i = begin; i < end; ++i)
        w += glyphs[i].advance;
    return w;
}

// End of the visible part of a line: trailing spaces hang past the edge.
size_t trimTrailingSpaces(const std::vector<Glyph>& glyphs, size_t begin, size_t end)
{
    // Stops at begin, so a range of nothing but spaces comes back empty.
    while (end > begin && glyphs[end - 1].space)
        --end;
    return end;
}

// The pieces of a shown line: glyph ranges of its paragraph in display order, and where the ellipsis goes.
struct ShownLine {
    struct Piece {
        size_t begin, end;
    };
    static constexpr size_t kEllipsisFirst = SIZE_MAX;
    std::vector<Piece> pieces;
    std::optional<size_t> ellipsisAfter; // index in pieces after which the ellipsis goes (kEllipsisFirst: before all)
    // Run that lends the ellipsis its font, colour and link.
    size_t ellipsisRun = 0;
    bool truncated = false; // something of the line is not shown
    bool truncating = false; // the line ends its text with an ellipsis treatment
};

// One layout, step by step: resolve the runs, split the paragraphs, break them into candidate lines, count
// the lines that fit, build each shown line, align them.
class LayoutBuilder {
public:
    // A width of 0 or less becomes infinity, so the fit tests pass without a special case for
    // unlimited width. Text and options are held by reference and must outlive the builder, which
    // build() ensures by keeping it local.
    LayoutBuilder(const AttributedString& text, const TextLayout::Options& options)
        : m_text(text)
        , m_string(text.string())
        , m_options(options)
        , m_width(options.width > 0 ? options.width : std::numeric_limits<double>::infinity())
        , m_singleLine(options.numberOfLines == 1)
    {
    }

    // False when there is nothing to lay out.
    bool prepare()
    {
        // The later steps look up attributes at byte 0, the last byte and the first run, so they
        // need at least one byte and one run.
        if (m_string.empty())
            return false;
        resolveRuns();
        if (m_runs.empty())
            return false;
        splitParagraphs();
        breakIntoCandidates();
        countVisibleLines();
        return true;
    }

    void buildLines(std::vector<TextLayout::Line>& lines, bool& anyTruncated)
    {
        for (size_t index = 0; index < m_visible; ++index) {
            const Candidate& candidate = m_candidates[index];
            bool last = index + 1 == m_visible;
            ShownLine shown = shownPieces(candidate, last);
            anyTruncated = anyTruncated || shown.truncated;
            lines.push_back(makeLine(candidate, shown));
            // Spacing goes between lines only. After the last one m_y stands at its bottom edge,
            // which exactSize() reports as the height.
            if (!last) {
                const Paragraph& p = m_paragraphs[candidate.paragraph];
                m_y += p.style.lineSpacing + (candidate.lastOfParagraph ? p.style.paragraphSpacing : 0);
            }
        }
    }

    // Alignment within the box (the widest line when the width is unlimited).
    void align(std::vector<TextLayout::Line>& lines) const
    {
        double boxWidth = m_options.width > 0 ? m_options.width : m_maxWidth;
        size_t index = 0;
        for (auto& line : lines) {
            // Lines were built one per candidate from index 0 up, so the same index leads back to
            // the line's paragraph.
            const Paragraph& p = m_paragraphs[m_candidates[index++].paragraph];
            TextAlignment alignment = m_options.alignment.value_or(p.style.alignment);
            // Room left to the right of the text, after its indent. A box of 100, an indent of 20
            // and a text of 40 leave 40, so the line moves to x 40 centred or x 60 right-aligned.
            // A line wider than the box gives a negative value and stays where it is.
            double slack = boxWidth - line.frame.x() - line.frame.width();
            if (alignment == TextAlignment::Center)
                line.frame.origin.x += std::max(0.0, slack) / 2;
            else if (alignment == TextAlignment::Right)
                line.frame.origin.x += std::max(0.0, slack);
        }
    }

    // Meaningful only after buildLines(), which fills both values.
    Size exactSize() const { return { m_maxWidth, m_y }; }

private:
    // A mode set in the options wins over the paragraph's own.
    LineBreakMode modeOf(const Paragraph& p) const { return m_options.lineBreakMode.value_or(p.style.lineBreakMode); }
    double ellipsisWidth(size_t run) const { return FontCache::advance(m_runs[run].font, kEllipsis); }

    void resolveRuns()
    {
        // The order of the runs is kept, since glyphs refer to them by index and runFor() walks
        // them forwards.
        for (auto& run : m_text.runs()) {
            ResolvedRun r;
            r.range = run.range;
            r.font = run.attributes.font.value_or(m_options.defaultFont);
            r.color = run.attributes.foregroundColor.value_or(m_options.defaultColor);
            r.background = run.attributes.backgroundColor;
            r.link = run.attributes.link;
            r.underline = run.attributes.underlineStyle;
            r.kern = run.attributes.kern.value_or(0);
            m_runs.push_back(std::move(r));
        }
    }

    // Paragraphs and their characters, split at hard breaks.
    void splitParagraphs()
    {
        const std::string& s = m_string;
        size_t runIndex = 0;
        // Moves forward only, so offsets must not decrease from one call to the next; in return
        // the whole split passes over the runs once. An offset past the last run stays with the
        // last run.
        auto runFor = [&](size_t offset) {
            while (runIndex + 1 < m_runs.size() && offset >= m_runs[runIndex].range.end())
                ++runIndex;
            return runIndex;
        };
        Paragraph current;
        current.run = runFor(0);
        current.style = m_text.attributesAt(0).paragraphStyle.value_or(ParagraphStyle {});
        for (size_t i = 0; i < s.size();) {
            size_t start = i;
            // decodeUtf8 moves i past the character, so start and i bound its bytes from here on.
            char32_t c = decodeUtf8(s, i);
            if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
                // A carriage return with a line feed after it is one break; taken apart, the pair
                // would add an empty paragraph.
                if (c == '\r' && i < s.size() && s[i] == '\n')
                    ++i;
                current.end = start;
                m_paragraphs.push_back(std::move(current));
                current = Paragraph {};
                // The next paragraph takes its run and style from its first byte. After a break at
                // the very end there is no such byte, so the run lookup is held to the last byte
                // and the style comes from the break itself.
                current.run = runFor(std::min(i, s.size() - 1));
                current.style
                    = m_text.attributesAt(i < s.size() ? i : start).paragraphStyle.value_or(ParagraphStyle {});
                continue;
            }
            Glyph g;
            g.offset = start;
            g.length = i - start;
            g.run = runFor(start);
            g.advance = FontCache::advance(m_runs[g.run].font, c) + m_runs[g.run].kern;
            g.space = isBreakingSpace(c);
            // The break comes after a hyphen or dash, which therefore stays on the upper line.
            g.breakAfter = g.space || c == '-' || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == 0x200B;
            current.glyphs.push_back(g);
        }
        // "a\n" ends up as one paragraph and "a\n\n" as two, the second empty. A lone "\n" gives
        // one empty paragraph.
        current.end = s.size();
        // A trailing line break does not open another line.
        if (!(current.glyphs.empty() && !m_paragraphs.empty()))
            m_paragraphs.push_back(std::move(current));
    }

    // Every paragraph broken into candidate lines, by word where the mode wraps.
    void breakIntoCandidates()
    {
        for (size_t pi = 0; pi < m_paragraphs.size(); ++pi) {
            const Paragraph& p = m_paragraphs[pi];
            const auto& glyphs = p.glyphs;
            LineBreakMode mode = modeOf(p);
            // With a limit of one line, or when clipping, a paragraph stays a single candidate of
            // any width, and shownPieces() cuts it later.
            bool wraps = !m_singleLine && mode != LineBreakMode::Clip;
            size_t begin = 0;
            bool first = true;
            // An empty paragraph still gets a line, otherwise blank lines would vanish.
            if (glyphs.empty())
                m_candidates.push_back({ pi, 0, 0, true, true });
            while (begin < glyphs.size()) {
                double available = m_width - (first ? p.style.firstLineHeadIndent : p.style.headIndent);
                size_t end = begin;
                double w = 0;
                size_t lastBreak = begin; // glyph index after the last break opportunity
                while (end < glyphs.size()) {
                    const Glyph& g = glyphs[end];
                    // A space never forces a break, so it can hang past the edge. The end > begin
                    // test accepts the first character even if it is wider than the line; without
                    // it begin would not move and the outer loop would not end.
                    if (wraps && !g.space && w + g.advance > available + kEpsilon && end > begin)
                        break;
                    w += g.advance;
                    ++end;
                    if (g.breakAfter)
                        lastBreak = end;
                }
                // Goes back to the last break opportunity; a word with none in it is cut at the
                // character instead. With advances of 10 and a width of 45, "ab cd" stops before
                // "d" and goes back to give "ab " and "cd", while CharWrap gives "ab c" and "d".
                if (end < glyphs.size() && mode != LineBreakMode::CharWrap && lastBreak > begin)
                    end = lastBreak;
                if (!wraps)
                    end = glyphs.size();
                m_candidates.push_back({ pi, begin, end, first, end >= glyphs.size() });
                begin = end;
                first = false;
            }
        }
    }

    struct Metrics {
        double ascent = 0, descent = 0, height = 0;
    };

    // The height of a line of glyphs [begin, end) of a paragraph, with fonts of further runs it shows.
    Metrics metricsOf(const Paragraph& p, size_t begin, size_t end, const std::vector<size_t>& extraRuns) const
    {
        Metrics m;
        auto take = [&](const Font& f) {
            m.ascent = std::max(m.ascent, f.ascender());
            // descender() counts as negative below the baseline, so its sign is turned and descent
            // is kept positive.
            m.descent = std::max(m.descent, -f.descender());
            m.height = std::max(m.height, f.lineHeight());
        };
        // With no glyphs to measure, the run at the paragraph's start gives the height.
        if (begin == end)
            take(m_runs[p.run].font);
        for (size_t i = begin; i < end; ++i)
            take(m_runs[p.glyphs[i].run].font);
        for (size_t r : extraRuns)
            take(m_runs[r].font);
        // The order matters: the multiple scales the natural height, the minimum raises it, and
        // the maximum comes last, so it wins over a larger minimum. A height of 16 with a multiple
        // of 1.5 and a maximum of 20 becomes 24, then 20. A value of 0 leaves its step out.
        m.height = std::max(m.height, m.ascent + m.descent);
        if (p.style.lineHeightMultiple > 0)
            m.height *= p.style.lineHeightMultiple;
        if (p.style.minimumLineHeight > 0)
            m.height = std::max(m.height, p.style.minimumLineHeight);
        if (p.style.maximumLineHeight > 0)
            m.height = std::min(m.height, p.style.maximumLineHeight);
        return m;
    }

    // How many lines are shown: the line limit, then the box height (the first line always shows).
    void countVisibleLines()
    {
        m_visible = m_candidates.size();
        if (m_options.numberOfLines > 0)
            m_visible = std::min(m_visible, static_cast<size_t>(m_options.numberOfLines));
        double y = 0;
        for (size_t i = 0; i < m_visible; ++i) {
            const Paragraph& p = m_paragraphs[m_candidates[i].paragraph];
            double h = metricsOf(p, m_candidates[i].begin, m_candidates[i].end, {}).height;
            // Three lines of 20 without spacing in a box of 50 show two, as 40 fits and 60 does
            // not. Spacing below a line counts only against the lines after it.
            if (i > 0 && y + h > m_options.height + kEpsilon) {
                m_visible = i;
                break;
            }
            y += h + p.style.lineSpacing + (m_candidates[i].lastOfParagraph ? p.style.paragraphSpacing : 0);
        }
        // Tells shownPieces() that text follows the last visible line, even if that line fits its
        // width.
        m_clippedAway = m_visible < m_candidates.size();
    }

    // What of a candidate line shows: all of it, a clipped part, or (the last line) a truncated rest.
    ShownLine shownPieces(const Candidate& c, bool last) const
    {
        const Paragraph& p = m_paragraphs[c.paragraph];
        const auto& glyphs = p.glyphs;
        LineBreakMode mode = modeOf(p);
        double available = m_width - (c.firstOfParagraph ? p.style.firstLineHeadIndent : p.style.headIndent);
        bool moreText = m_clippedAway && last;
        size_t end = trimTrailingSpaces(glyphs, c.begin, c.end);
        // Measured without trailing spaces, so that hanging ones do not count as overflow.
        double full = widthOf(glyphs, c.begin, end);
        ShownLine shown;
        // Only the last visible line gets an ellipsis, and only if later text is hidden or the
        // line itself is too wide.
        shown.truncating = isTruncating(mode) && last && (moreText || full > available + kEpsilon);
        if (shown.truncating) {
            truncateRest(c, p, mode, available, moreText, shown);
            return shown;
        }
        size_t shownEnd = end;
        if (mode == LineBreakMode::Clip || m_singleLine) {
            // Clipped text stops at the last character that fits whole.
            double w = 0;
            size_t k = c.begin;
            while (k < end && w + glyphs[k].advance <= available + kEpsilon) {
                w += glyphs[k].advance;
                ++k;
            }
            // A single word-wrapped line goes back to the last break opportunity within the part
            // that fits. If there is none, the cut stays at the character.
            if (k < end && mode == LineBreakMode::WordWrap && m_singleLine) {
                size_t lastBreak = c.begin;
                for (size_t j = c.begin; j < k; ++j) {
                    if (glyphs[j].breakAfter)
                        lastBreak = j + 1;
                }
                if (lastBreak > c.begin)
                    k = trimTrailingSpaces(glyphs, c.begin, lastBreak);
            }
            shown.truncated = k < end;
            shownEnd = std::isinf(available) ? end : k;
        }
        shown.pieces.push_back({ c.begin, shownEnd });
        // A line shown whole still counts as truncated when lines after it are hidden.
        shown.truncated = shown.truncated || moreText;
        return shown;
    }

    // The last line shows what it can of the rest of its paragraph, with the ellipsis at the mode's place.
    void truncateRest(const Candidate& c, const Paragraph& p, LineBreakMode mode, double available, bool moreText,
        ShownLine& shown) const
    {
        const auto& glyphs = p.glyphs;
        // Takes everything up to the paragraph's end, not just the candidate's, because head and
        // middle truncation show the end of that text.
        size_t restEnd = trimTrailingSpaces(glyphs, c.begin, glyphs.size());
        double restWidth = widthOf(glyphs, c.begin, restEnd);
        bool needsEllipsis = moreText || restWidth > available + kEpsilon;
        if (!needsEllipsis) {
            shown.pieces.push_back({ c.begin, restEnd });
            return;
        }
        shown.truncated = true;
        if (mode == LineBreakMode::TruncateTail || restWidth <= available + kEpsilon) {
            // Tail (also when the rest fits but later text is cut): keep a prefix, then the ellipsis.
            size_t k = c.begin;
            // Used when not even one character fits and the ellipsis stands alone.
            shown.ellipsisRun = restEnd > c.begin ? glyphs[c.begin].run : p.run;
            double w = 0;
            // The ellipsis is measured in the font of the character it would follow. With ten
            // characters and an ellipsis of 10 each in a width of 50, the fourth character still
            // fits (30 + 10 + 10) and the fifth does not, so four are kept.
            while (k < restEnd && w + glyphs[k].advance + ellipsisWidth(glyphs[k].run) <= available + kEpsilon) {
                w += glyphs[k].advance;
                ++k;
            }
            // Without its trailing spaces the prefix ends in a visible character, which the
            // ellipsis follows directly and whose run it takes.
            k = trimTrailingSpaces(glyphs, c.begin, k);
            if (k > c.begin)
                shown.ellipsisRun = glyphs[k - 1].run;
            shown.pieces.push_back({ c.begin, k });
            shown.ellipsisAfter = 0;
        } else if (mode == LineBreakMode::TruncateHead) {
            shown.ellipsisRun = glyphs[restEnd - 1].run;
            size_t k = restEnd;
            double w = ellipsisWidth(shown.ellipsisRun);
            // Grows backwards from the end, with the ellipsis already counted in w. Ten characters
            // of 10 in a width of 50 keep the last four.
            while (k > c.begin && w + glyphs[k - 1].advance <= available + kEpsilon) {
                w += glyphs[k - 1].advance;
                --k;
            }
            while (k < restEnd && glyphs[k].space)
                ++k;
            shown.pieces.push_back({ k, restEnd });
            shown.ellipsisAfter = ShownLine::kEllipsisFirst;
        } else {
            // Middle: grow the head and the tail in turn while both fit.
            shown.ellipsisRun = glyphs[c.begin].run;
            size_t head = c.begin, tail = restEnd;
            double w = ellipsisWidth(shown.ellipsisRun);
            bool takeHead = true;
            // Ten characters of 10 with an ellipsis of 10 in a width of 60 are taken as head,
            // tail, head, tail, head: "abcdefghij" becomes "abc…ij". The first character that does
            // not fit ends the loop for both sides.
            while (head < tail) {
                size_t next = takeHead ? head : tail - 1;
                if (w + glyphs[next].advance > available + kEpsilon)
                    break;
                w += glyphs[next].advance;
                if (takeHead)
                    ++head;
                else
                    --tail;
                takeHead = !takeHead;
            }
            // The head is piece 0 and the tail piece 1, so an ellipsisAfter of 0 puts the ellipsis
            // between them. Spaces next to the cut are dropped on both sides.
            shown.pieces.push_back({ c.begin, trimTrailingSpaces(glyphs, c.begin, head) });
            size_t tailStart = tail;
            while (tailStart < restEnd && glyphs[tailStart].space)
                ++tailStart;
            shown.pieces.push_back({ tailStart, restEnd });
            shown.ellipsisAfter = 0;
        }
    }

    // x counts from the line's left edge, so align() can move a line without touching its
    // fragments. Text, source range and kern are left to the caller.
    TextLayout::Fragment fragmentOfRun(size_t run, double x, double width) const
    {
        const ResolvedRun& r = m_runs[run];
        TextLayout::Fragment f;
        f.font = r.font;
        f.color = r.color;
        f.backgroundColor = r.background;
        f.link = r.link;
        f.underline = r.underline;
        f.x = x;
        f.width = width;
        return f;
    }

    // The fragments of a shown line, placed at the current height; moves the height past it.
    TextLayout::Line makeLine(const Candidate& c, const ShownLine& shown)
    {
        const Paragraph& p = m_paragraphs[c.paragraph];
        const auto& glyphs = p.glyphs;
        double indent = c.firstOfParagraph ? p.style.firstLineHeadIndent : p.style.headIndent;
        TextLayout::Line line;
        line.truncated = shown.truncated;
        double x = 0;
        // Places the ellipsis at the current x and moves x on, so it has to be called exactly
        // where the ellipsis belongs among the pieces.
        auto addEllipsis = [&]() {
            auto f = fragmentOfRun(shown.ellipsisRun, x, ellipsisWidth(shown.ellipsisRun));
            f.text = kEllipsis;
            f.sourceRange = { c.begin < glyphs.size() ? glyphs[c.begin].offset : p.end, 0 };
            x += f.width;
            line.fragments.push_back(std::move(f));
        };
        std::vector<size_t> usedRuns;
        if (shown.ellipsisAfter == ShownLine::kEllipsisFirst)
            addEllipsis();
        for (size_t index = 0; index < shown.pieces.size(); ++index) {
            const auto& piece = shown.pieces[index];
            size_t i = piece.begin;
            while (i < piece.end) {
                size_t run = glyphs[i].run;
                size_t j = i;
                double w = 0;
                // Neighbouring glyphs of one run become one fragment. Within a piece they are
                // contiguous in the source, so the first offset and the last glyph's end bound the
                // text to copy.
                while (j < piece.end && glyphs[j].run == run) {
                    w += glyphs[j].advance;
                    ++j;
                }
                auto f = fragmentOfRun(run, x, w);
                size_t byteBegin = glyphs[i].offset;
                size_t byteEnd = glyphs[j - 1].offset + glyphs[j - 1].length;
                f.text = m_string.substr(byteBegin, byteEnd - byteBegin);
                f.sourceRange = { byteBegin, byteEnd - byteBegin };
                f.kern = m_runs[run].kern;
                x += w;
                line.fragments.push_back(std::move(f));
                usedRuns.push_back(run);
                i = j;
            }
            if (shown.ellipsisAfter && *shown.ellipsisAfter == index)
                addEllipsis();
        }
        if (shown.ellipsisAfter && *shown.ellipsisAfter != ShownLine::kEllipsisFirst && shown.pieces.empty())
            addEllipsis();
        if (shown.truncating && shown.ellipsisAfter)
            usedRuns.push_back(shown.ellipsisRun);

        // Height is measured from the first shown glyph to the last, so with a cut in the middle
        // the fonts of the hidden glyphs count too.
        size_t mb = shown.pieces.empty() ? c.begin : shown.pieces.front().begin;
        size_t me = shown.pieces.empty() ? c.begin : shown.pieces.back().end;
        Metrics m = metricsOf(p, mb, std::max(mb, me), usedRuns);
        size_t rangeBegin = c.begin < glyphs.size() ? glyphs[c.begin].offset : p.end;
        // Trailing spaces belong to the line's range although no fragment shows them.
        size_t rangeEnd = c.end > c.begin ? glyphs[c.end - 1].offset + glyphs[c.end - 1].length : rangeBegin;
        // A line with an ellipsis stands for the whole rest of its paragraph, so its range runs to
        // the paragraph's end, hidden text included.
        if (shown.truncating)
            rangeEnd = p.glyphs.empty() ? rangeBegin : glyphs.back().offset + glyphs.back().length;
        line.range = { rangeBegin, rangeEnd - rangeBegin };
        line.ascent = m.ascent;
        line.descent = m.descent;
        line.frame = Rect(indent, m_y, x, m.height);
        // Extra line height goes above the text: a line of 24 at y 0 with a descent of 4 has its
        // baseline at 20.
        line.baseline = m_y + m.height - m.descent;
        // The indent counts as width, so the size covers the line from the box's left edge.
        m_maxWidth = std::max(m_maxWidth, indent + x);
        m_y += m.height;
        return line;
    }

    const AttributedString& m_text;
    const std::string& m_string;
    const TextLayout::Options& m_options;
    double m_width;
    bool m_singleLine;
    std::vector<ResolvedRun> m_runs;
    std::vector<Paragraph> m_paragraphs;
    std::vector<Candidate> m_candidates;
    size_t m_visible = 0;
    bool m_clippedAway = false;
    // Top of the next line during building, total height afterwards.
    double m_y = 0;
    double m_maxWidth = 0;
};

}

TextLayout::TextLayout(const AttributedString& text, Options options)
    : m_options(std::move(options))
{
    build(text);
}

void TextLayout::build(const AttributedString& text)
{
    LayoutBuilder builder(text, m_options);
    // Text with nothing to lay out leaves the lines empty and the sizes as they were initialised.
    if (!builder.prepare())
        return;
    builder.buildLines(m_lines, m_truncated);
    builder.align(m_lines);
    m_exactSize = builder.exactSize();
    // The tolerance comes off before rounding up, so a width of 40.0000001 gives 40 and not 41.
    m_size = { std::ceil(m_exactSize.width - kEpsilon), std::ceil(m_exactSize.height - kEpsilon) };
}

double TextLayout::firstBaseline() const
{
    return m_lines.empty() ? 0 : m_lines.front().baseline;
}

double TextLayout::lastBaseline() const
{
    return m_lines.empty() ? 0 : m_lines.back().baseline;
}

std::optional<std::string> TextLayout::linkAtPoint(Point p) const
{
    for (auto& line : m_lines) {
        // The bounds are half-open, so a point on the edge shared by two lines or fragments
        // belongs to the later one. The first fragment hit decides, and the result is empty if it
        // has no link.
        if (p.y < line.frame.minY() || p.y >= line.frame.maxY())
            continue;
        for (auto& f : line.fragments) {
            double x0 = line.frame.x() + f.x;
            if (p.x >= x0 && p.x < x0 + f.width)
                return f.link;
        }
    }
    return std::nullopt;
}

void TextLayout::draw(GraphicsContext& context, Point origin) const
{
    for (auto& line : m_lines) {
        for (auto& f : line.fragments) {
            double x = origin.x + line.frame.x() + f.x;
            // The background is filled first so that the fragment's text lies on top of it.
            if (f.backgroundColor)
                context.fillRect({ x, origin.y + line.frame.y(), f.width, line.frame.height() }, *f.backgroundColor);
            // The text is placed by its top, so subtracting each font's ascender puts mixed sizes
            // on one baseline: with the baseline at 30, ascenders of 12 and 24 give tops of 18 and
            // 6.
            context.drawText(f.text, { x, origin.y + line.baseline - f.font.ascender() }, f.font, f.color, f.kern);
            if (f.underline != UnderlineStyle::None) {
                double thickness = std::max(0.5, f.font.pointSize() / 17);
                double uy = origin.y + line.baseline + thickness * 1.5;
                context.fillRect({ x, uy, f.width, thickness }, f.color);
                if (f.underline == UnderlineStyle::Double)
                    context.fillRect({ x, uy + thickness * 2, f.width, thickness }, f.color);
            }
        }
    }
}

}
