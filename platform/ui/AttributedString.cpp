/*
 * Keeps a UTF-8 text and its attribute runs in step through edits. Appending shifts the added runs
 * behind the old text, replacing joins two substrings around the new text, and both ways of
 * changing attributes share one routine that cuts runs at the range's ends. Ranges from callers go
 * through clamp before use, and edits finish with normalize, which the order and merging of the
 * runs depend on.
 */
#include "platform/ui/AttributedString.h"

#include "platform/ui/TextLayout.h"

#include <algorithm>

namespace vyra {

namespace {

bool isContinuation(const std::string& s, size_t i)
{
    // UTF-8 continuation bytes have the bit form 10xxxxxx. An index at the end or beyond counts as
    // a boundary.
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

}

TextAttributes TextAttributes::mergedWith(const TextAttributes& other) const
{
    TextAttributes merged = *this;
    if (other.font)
        merged.font = other.font;
    if (other.foregroundColor)
        merged.foregroundColor = other.foregroundColor;
    if (other.backgroundColor)
        merged.backgroundColor = other.backgroundColor;
    if (other.paragraphStyle)
        merged.paragraphStyle = other.paragraphStyle;
    if (other.link)
        merged.link = other.link;
    if (other.kern)
        merged.kern = other.kern;
    // None stands for "not set" here, so merging can add or change an underline but cannot take
    // one away; setAttributes can, since it replaces the whole set.
    if (other.underlineStyle != UnderlineStyle::None)
        merged.underlineStyle = other.underlineStyle;
    return merged;
}

AttributedString::AttributedString(std::string text, TextAttributes attributes)
    : m_text(std::move(text))
{
    // Empty text gets no run, so the attributes passed with it are dropped.
    if (!m_text.empty())
        m_runs.push_back({ { 0, m_text.size() }, std::move(attributes) });
}

TextRange AttributedString::clamp(TextRange range) const
{
    size_t start = std::min(range.location, m_text.size());
    // Compares with what is left after start instead of adding first, because location + length
    // could wrap around for a very large length.
    size_t end = range.length > m_text.size() - start ? m_text.size() : start + range.length;
    // Both ends move outwards to character boundaries. In "aé" (3 bytes, é at 1 and 2) the range
    // {2, 1} becomes {1, 2}. An empty range inside a character grows too: {2, 0} also becomes {1,
    // 2}, while an empty range on a boundary stays empty.
    while (start > 0 && isContinuation(m_text, start))
        --start;
    while (end < m_text.size() && isContinuation(m_text, end))
        ++end;
    return { start, end - start };
}

void AttributedString::normalize()
{
    std::vector<Run> runs;
    for (auto& run : m_runs) {
        if (run.range.length == 0)
            continue;
        // Equal attributes are not enough to merge; the runs must also touch, or the joined run
        // would cover bytes between them.
        if (!runs.empty() && runs.back().attributes == run.attributes
            && runs.back().range.end() == run.range.location) {
            runs.back().range.length += run.range.length;
            continue;
        }
        runs.push_back(run);
    }
    m_runs = std::move(runs);
}

void AttributedString::append(const AttributedString& other)
{
    // Taken before the text grows, since the added runs count from their own start: behind 5
    // bytes, a run {0, 3} becomes {5, 3}.
    size_t offset = m_text.size();
    m_text += other.m_text;
    for (auto run : other.m_runs) {
        run.range.location += offset;
        m_runs.push_back(std::move(run));
    }
    normalize();
}

void AttributedString::append(std::string_view text, const TextAttributes& attributes)
{
    append(AttributedString(std::string(text), attributes));
}

AttributedString AttributedString::substring(TextRange range) const
{
    range = clamp(range);
    AttributedString result;
    result.m_text = m_text.substr(range.location, range.length);
    for (auto& run : m_runs) {
        // Cuts each run to the range and counts it from the range's start: run {2, 6} within range
        // {4, 10} gives {0, 4}. Runs outside the range end up with start >= end and are left out.
        size_t start = std::max(run.range.location, range.location);
        size_t end = std::min(run.range.end(), range.end());
        if (start < end)
            result.m_runs.push_back({ { start - range.location, end - start }, run.attributes });
    }
    return result;
}

void AttributedString::replaceCharacters(TextRange range, const AttributedString& replacement)
{
    range = clamp(range);
    // The result is built separately and moved in last, because both substrings still read the old
    // text. An empty range on a character boundary makes this an insertion.
    AttributedString result = substring({ 0, range.location });
    result.append(replacement);
    result.append(substring({ range.end(), m_text.size() - range.end() }));
    *this = std::move(result);
}

void AttributedString::setAttributes(const TextAttributes& attributes, TextRange range)
{
    rewriteAttributes(range, [&attributes](const TextAttributes&) { return attributes; });
}

void AttributedString::addAttributes(const TextAttributes& attributes, TextRange range)
{
    rewriteAttributes(range, [&attributes](const TextAttributes& old) { return old.mergedWith(attributes); });
}

// Splits the runs at the range's ends and gives each part inside the range `rewrite(its attributes)`.
void AttributedString::rewriteAttributes(
    TextRange range, const std::function<TextAttributes(const TextAttributes&)>& rewrite)
{
    range = clamp(range);
    if (range.length == 0)
        return;
    std::vector<Run> runs;
    for (auto& run : m_runs) {
        if (run.range.end() <= range.location || run.range.location >= range.end()) {
            runs.push_back(run);
            continue;
        }
        // A run can yield up to three parts: run {0, 10} with range {3, 4} becomes {0, 3}, the
        // rewritten {3, 4} and {7, 3}.
        if (run.range.location < range.location)
            runs.push_back({ { run.range.location, range.location - run.range.location }, run.attributes });
        size_t start = std::max(run.range.location, range.location);
        size_t end = std::min(run.range.end(), range.end());
        runs.push_back({ { start, end - start }, rewrite(run.attributes) });
        if (run.range.end() > range.end())
            runs.push_back({ { range.end(), run.range.end() - range.end() }, run.attributes });
    }
    m_runs = std::move(runs);
    // The rewrite may have made neighbours equal, so they are joined again.
    normalize();
}

TextAttributes AttributedString::attributesAt(size_t index, TextRange* effectiveRange) const
{
    for (auto& run : m_runs) {
        if (index >= run.range.location && index < run.range.end()) {
            if (effectiveRange)
                *effectiveRange = run.range;
            return run.attributes;
        }
    }
    // No run holds an index at or past the end, so the caller gets unset attributes and an empty
    // range, placed no further than the end of the text.
    if (effectiveRange)
        *effectiveRange = { std::min(index, m_text.size()), 0 };
    return {};
}

std::vector<std::pair<TextRange, std::string>> AttributedString::links() const
{
    std::vector<std::pair<TextRange, std::string>> result;
    for (auto& run : m_runs) {
        if (!run.attributes.link)
            continue;
        // Touching runs with the same link count as one even if they differ otherwise, so a link
        // with one bold word is still reported once.
        if (!result.empty() && result.back().second == *run.attributes.link
            && result.back().first.end() == run.range.location) {
            result.back().first.length += run.range.length;
            continue;
        }
        result.push_back({ run.range, *run.attributes.link });
    }
    return result;
}

Size AttributedString::boundingSize(double maxWidth, int numberOfLines) const
{
    return TextLayout::layout(*this, maxWidth, numberOfLines).size();
}

}
