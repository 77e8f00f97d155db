#include "platform/ui/TextLayout.h"

#include "platform/ui/FontCache.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace vyra {

namespace {

constexpr const char* kEllipsis = "\u2026";
constexpr double kEpsilon = 1e-6;

// One character of a paragraph with its resolved attributes.
struct Glyph {
    size_t offset = 0;
    size_t length = 0;
    double advance = 0;
    size_t run = 0;
    bool space = false;
    bool breakAfter = false; // a line may end after this character
};

struct ResolvedRun {
    TextRange range;
    Font font;
    Color color;
    std::optional<Color> background;
    std::optional<std::string> link;
    UnderlineStyle underline = UnderlineStyle::None;
    double kern = 0;
};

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
    bool firstOfParagraph = false;
    bool lastOfParagraph = false;
};

bool isBreakingSpace(char32_t c)
{
    return c == ' ' || c == '\t' || c == 0x3000;
}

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
    while (end > begin && glyphs[end - 1].space)
        --end;
    return end;
}

}

TextLayout::TextLayout(const AttributedString& text, Options options)
    : m_options(std::move(options))
{
    build(text);
}

void TextLayout::build(const AttributedString& text)
{
    const std::string& s = text.string();
    if (s.empty())
        return;

    std::vector<ResolvedRun> runs;
    for (auto& run : text.runs()) {
        ResolvedRun r;
        r.range = run.range;
        r.font = run.attributes.font.value_or(m_options.defaultFont);
        r.color = run.attributes.foregroundColor.value_or(m_options.defaultColor);
        r.background = run.attributes.backgroundColor;
        r.link = run.attributes.link;
        r.underline = run.attributes.underlineStyle;
        r.kern = run.attributes.kern.value_or(0);
        runs.push_back(std::move(r));
    }
    if (runs.empty())
        return;

    // Paragraphs and their characters.
    std::vector<Paragraph> paragraphs;
    size_t runIndex = 0;
    auto runFor = [&](size_t offset) {
        while (runIndex + 1 < runs.size() && offset >= runs[runIndex].range.end())
            ++runIndex;
        return runIndex;
    };
    Paragraph current;
    current.run = runFor(0);
    current.style = text.attributesAt(0).paragraphStyle.value_or(ParagraphStyle {});
    for (size_t i = 0; i < s.size();) {
        size_t start = i;
        char32_t c = decodeUtf8(s, i);
        if (c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            if (c == '\r' && i < s.size() && s[i] == '\n')
                ++i;
            current.end = start;
            paragraphs.push_back(std::move(current));
            current = Paragraph {};
            current.run = runFor(std::min(i, s.size() - 1));
            current.style = text.attributesAt(i < s.size() ? i : start).paragraphStyle.value_or(ParagraphStyle {});
            continue;
        }
        Glyph g;
        g.offset = start;
        g.length = i - start;
        g.run = runFor(start);
        g.advance = FontCache::advance(runs[g.run].font, c) + runs[g.run].kern;
        g.space = isBreakingSpace(c);
        g.breakAfter = g.space || c == '-' || c == 0x2010 || c == 0x2013 || c == 0x2014 || c == 0x200B;
        current.glyphs.push_back(g);
    }
    current.end = s.size();
    // A trailing line break does not open another line.
    if (!(current.glyphs.empty() && !paragraphs.empty()))
        paragraphs.push_back(std::move(current));

    auto modeOf = [&](const Paragraph& p) { return m_options.lineBreakMode.value_or(p.style.lineBreakMode); };
    double width = m_options.width > 0 ? m_options.width : std::numeric_limits<double>::infinity();
    bool singleLine = m_options.numberOfLines == 1;

    // Pass 1: break every paragraph into candidate lines.
    std::vector<Candidate> candidates;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        const Paragraph& p = paragraphs[pi];
        const auto& glyphs = p.glyphs;
        LineBreakMode mode = modeOf(p);
        bool wraps = !singleLine && mode != LineBreakMode::Clip;
        size_t begin = 0;
        bool first = true;
        if (glyphs.empty())
            candidates.push_back({ pi, 0, 0, true, true });
        while (begin < glyphs.size()) {
            double available = width - (first ? p.style.firstLineHeadIndent : p.style.headIndent);
            size_t end = begin;
            double w = 0;
            size_t lastBreak = begin; // glyph index after the last break opportunity
            while (end < glyphs.size()) {
                const Glyph& g = glyphs[end];
                if (wraps && !g.space && w + g.advance > available + kEpsilon && end > begin)
                    break;
                w += g.advance;
                ++end;
                if (g.breakAfter)
                    lastBreak = end;
            }
            if (end < glyphs.size() && mode != LineBreakMode::CharWrap && lastBreak > begin)
                end = lastBreak;
            if (!wraps)
                end = glyphs.size();
            candidates.push_back({ pi, begin, end, first, end >= glyphs.size() });
            begin = end;
            first = false;
        }
    }

    // Line heights before placement.
    auto metricsOf = [&](const Paragraph& p, size_t begin, size_t end, const std::vector<size_t>& extraRuns,
                         double& ascent, double& descent, double& height) {
        ascent = descent = height = 0;
        auto take = [&](const Font& f) {
            ascent = std::max(ascent, f.ascender());
            descent = std::max(descent, -f.descender());
            height = std::max(height, f.lineHeight());
        };
        if (begin == end)
            take(runs[p.run].font);
        for (size_t i = begin; i < end; ++i)
            take(runs[p.glyphs[i].run].font);
        for (size_t r : extraRuns)
            take(runs[r].font);
        height = std::max(height, ascent + descent);
        if (p.style.lineHeightMultiple > 0)
            height *= p.style.lineHeightMultiple;
        if (p.style.minimumLineHeight > 0)
            height = std::max(height, p.style.minimumLineHeight);
        if (p.style.maximumLineHeight > 0)
            height = std::min(height, p.style.maximumLineHeight);
    };

    // Pass 2: how many lines are shown.
    size_t visible = candidates.size();
    if (m_options.numberOfLines > 0)
        visible = std::min(visible, static_cast<size_t>(m_options.numberOfLines));
    {
        double y = 0;
        for (size_t i = 0; i < visible; ++i) {
            const Paragraph& p = paragraphs[candidates[i].paragraph];
            double a, d, h;
            metricsOf(p, candidates[i].begin, candidates[i].end, {}, a, d, h);
            if (i > 0 && y + h > m_options.height + kEpsilon) {
                visible = i;
                break;
            }
            y += h + p.style.lineSpacing + (candidates[i].lastOfParagraph ? p.style.paragraphSpacing : 0);
        }
    }
    bool clippedAway = visible < candidates.size();

    // Pass 3: build the visible lines.
    double y = 0;
    double maxWidth = 0;
    for (size_t li = 0; li < visible; ++li) {
        const Candidate& c = candidates[li];
        const Paragraph& p = paragraphs[c.paragraph];
        const auto& glyphs = p.glyphs;
        LineBreakMode mode = modeOf(p);
        double indent = c.firstOfParagraph ? p.style.firstLineHeadIndent : p.style.headIndent;
        double available = width - indent;

        // The pieces of the line: [glyph range, ellipsis?] in display order.
        struct Piece {
            size_t begin, end;
        };
        std::vector<Piece> pieces;
        std::optional<size_t> ellipsisAfter; // index in pieces after which the ellipsis goes (SIZE_MAX: before all)
        size_t ellipsisRun = 0;
        bool truncated = false;
        bool last = li + 1 == visible;
        bool moreText = clippedAway && last;
        size_t end = trimTrailingSpaces(glyphs, c.begin, c.end);
        double full = widthOf(glyphs, c.begin, end);

        bool truncate = isTruncating(mode) && last && (moreText || full > available + kEpsilon);
        if (truncate) {
            // The last line shows what it can of the rest of its paragraph.
            size_t restEnd = trimTrailingSpaces(glyphs, c.begin, glyphs.size());
            double ellipsisWidth = 0;
            auto ellipsisFor = [&](size_t run) { return FontCache::advance(runs[run].font, kEllipsis); };
            double restWidth = widthOf(glyphs, c.begin, restEnd);
            bool needsEllipsis = moreText || restWidth > available + kEpsilon;
            if (!needsEllipsis) {
                pieces.push_back({ c.begin, restEnd });
            } else if (mode == LineBreakMode::TruncateTail || restWidth <= available + kEpsilon) {
                // Tail (also when the rest fits but later text is cut): keep a prefix, then the ellipsis.
                size_t k = c.begin;
                ellipsisRun = restEnd > c.begin ? glyphs[c.begin].run : p.run;
                ellipsisWidth = ellipsisFor(ellipsisRun);
                double w = 0;
                while (k < restEnd && w + glyphs[k].advance + ellipsisFor(glyphs[k].run) <= available + kEpsilon) {
                    w += glyphs[k].advance;
                    ++k;
                }
                k = trimTrailingSpaces(glyphs, c.begin, k);
                if (k > c.begin)
                    ellipsisRun = glyphs[k - 1].run;
                pieces.push_back({ c.begin, k });
                ellipsisAfter = 0;
                truncated = true;
            } else if (mode == LineBreakMode::TruncateHead) {
                ellipsisRun = glyphs[restEnd - 1].run;
                ellipsisWidth = ellipsisFor(ellipsisRun);
                size_t k = restEnd;
                double w = ellipsisWidth;
                while (k > c.begin && w + glyphs[k - 1].advance <= available + kEpsilon) {
                    w += glyphs[k - 1].advance;
                    --k;
                }
                while (k < restEnd && glyphs[k].space)
                    ++k;
                pieces.push_back({ k, restEnd });
                ellipsisAfter = SIZE_MAX;
                truncated = true;
            } else {
                // Middle: grow the head and the tail in turn while both fit.
                ellipsisRun = glyphs[c.begin].run;
                ellipsisWidth = ellipsisFor(ellipsisRun);
                size_t head = c.begin, tail = restEnd;
                double w = ellipsisWidth;
                bool takeHead = true;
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
                pieces.push_back({ c.begin, trimTrailingSpaces(glyphs, c.begin, head) });
                size_t tailStart = tail;
                while (tailStart < restEnd && glyphs[tailStart].space)
                    ++tailStart;
                pieces.push_back({ tailStart, restEnd });
                ellipsisAfter = 0;
                truncated = true;
            }
        } else {
            size_t shownEnd = end;
            if (mode == LineBreakMode::Clip || singleLine) {
                // Clipped text stops at the last character that fits whole.
                double w = 0;
                size_t k = c.begin;
                while (k < end && w + glyphs[k].advance <= available + kEpsilon) {
                    w += glyphs[k].advance;
                    ++k;
                }
                if (k < end && mode == LineBreakMode::WordWrap && singleLine) {
                    size_t lastBreak = c.begin;
                    for (size_t j = c.begin; j < k; ++j) {
                        if (glyphs[j].breakAfter)
                            lastBreak = j + 1;
                    }
                    if (lastBreak > c.begin)
                        k = trimTrailingSpaces(glyphs, c.begin, lastBreak);
                }
                truncated = k < end;
                shownEnd = std::isinf(available) ? end : k;
            }
            pieces.push_back({ c.begin, shownEnd });
            truncated = truncated || (moreText && last);
        }

        // Fragments.
        Line line;
        line.truncated = truncated;
        m_truncated = m_truncated || truncated;
        double x = 0;
        auto addEllipsis = [&]() {
            const ResolvedRun& r = runs[ellipsisRun];
            Fragment f;
            f.text = kEllipsis;
            f.sourceRange = { c.begin < glyphs.size() ? glyphs[c.begin].offset : p.end, 0 };
            f.font = r.font;
            f.color = r.color;
            f.backgroundColor = r.background;
            f.link = r.link;
            f.underline = r.underline;
            f.x = x;
            f.width = FontCache::advance(r.font, kEllipsis);
            x += f.width;
            line.fragments.push_back(std::move(f));
        };
        std::vector<size_t> usedRuns;
        if (ellipsisAfter == SIZE_MAX)
            addEllipsis();
        for (size_t pi2 = 0; pi2 < pieces.size(); ++pi2) {
            const Piece& piece = pieces[pi2];
            size_t i = piece.begin;
            while (i < piece.end) {
                size_t run = glyphs[i].run;
                size_t j = i;
                double w = 0;
                while (j < piece.end && glyphs[j].run == run) {
                    w += glyphs[j].advance;
                    ++j;
                }
                const ResolvedRun& r = runs[run];
                Fragment f;
                size_t byteBegin = glyphs[i].offset;
                size_t byteEnd = glyphs[j - 1].offset + glyphs[j - 1].length;
                f.text = s.substr(byteBegin, byteEnd - byteBegin);
                f.sourceRange = { byteBegin, byteEnd - byteBegin };
                f.font = r.font;
                f.color = r.color;
                f.backgroundColor = r.background;
                f.link = r.link;
                f.underline = r.underline;
                f.kern = r.kern;
                f.x = x;
                f.width = w;
                x += w;
                line.fragments.push_back(std::move(f));
                usedRuns.push_back(run);
                i = j;
            }
            if (ellipsisAfter && *ellipsisAfter == pi2)
                addEllipsis();
        }
        if (ellipsisAfter && *ellipsisAfter != SIZE_MAX && pieces.empty())
            addEllipsis();
        if (truncate && ellipsisAfter)
            usedRuns.push_back(ellipsisRun);

        double ascent, descent, height;
        size_t mb = pieces.empty() ? c.begin : pieces.front().begin;
        size_t me = pieces.empty() ? c.begin : pieces.back().end;
        metricsOf(p, mb, std::max(mb, me), usedRuns, ascent, descent, height);
        double lineWidth = x;
        size_t rangeBegin = c.begin < glyphs.size() ? glyphs[c.begin].offset : p.end;
        size_t rangeEnd = c.end > c.begin ? glyphs[c.end - 1].offset + glyphs[c.end - 1].length : rangeBegin;
        if (truncate)
            rangeEnd = p.glyphs.empty() ? rangeBegin : glyphs.back().offset + glyphs.back().length;
        line.range = { rangeBegin, rangeEnd - rangeBegin };
        line.ascent = ascent;
        line.descent = descent;
        line.frame = Rect(indent, y, lineWidth, height);
        line.baseline = y + height - descent;
        maxWidth = std::max(maxWidth, indent + lineWidth);
        y += height;
        if (li + 1 < visible)
            y += p.style.lineSpacing + (c.lastOfParagraph ? p.style.paragraphSpacing : 0);
        m_lines.push_back(std::move(line));
    }

    // Alignment within the box (the widest line when the width is unlimited).
    double boxWidth = m_options.width > 0 ? m_options.width : maxWidth;
    size_t li = 0;
    for (auto& line : m_lines) {
        const Paragraph& p = paragraphs[candidates[li++].paragraph];
        TextAlignment alignment = m_options.alignment.value_or(p.style.alignment);
        double slack = boxWidth - line.frame.x() - line.frame.width();
        if (alignment == TextAlignment::Center)
            line.frame.origin.x += std::max(0.0, slack) / 2;
        else if (alignment == TextAlignment::Right)
            line.frame.origin.x += std::max(0.0, slack);
    }
    m_exactSize = { maxWidth, y };
    m_size = { std::ceil(maxWidth - kEpsilon), std::ceil(y - kEpsilon) };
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
            if (f.backgroundColor)
                context.fillRect({ x, origin.y + line.frame.y(), f.width, line.frame.height() }, *f.backgroundColor);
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
