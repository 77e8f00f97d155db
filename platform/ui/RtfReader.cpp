/*
 * Reads an RTF document in one pass into attributed text, turning bold, italic, size and colour
 * into attributes. One cursor walks the bytes: braces push and pop a stack of states, control
 * words change the top state, and characters are gathered into a pending run. The run is appended
 * to the result when the attributes change and once more at the end. Malformed structure stops the
 * reading with a parse error.
 */
#include "platform/ui/RtfReader.h"

#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/PercentEscaping.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

namespace {

// 0x80...0x9F of the Windows Latin code page; the rest of its upper half is Latin-1.
constexpr std::array<uint16_t, 32> kWindowsLatinHigh { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178 };

uint32_t windowsLatin(uint8_t byte)
{
    // 0x80 takes entry 0 of the table, giving 0x20AC, while 0xE9 lies outside the range and is its
    // own code point.
    return byte >= 0x80 && byte < 0xA0 ? kWindowsLatinHigh[byte - 0x80] : byte;
}

// Groups whose contents are no text of the document.
bool isSkippedDestination(std::string_view word)
{
    // The match is exact, and apply asks only for a word that comes first in its group.
    for (auto name : { "fonttbl", "stylesheet", "info", "pict", "header", "footer", "headerl", "headerr", "footerl",
             "footerr", "footnote", "object", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator",
             "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "filetbl", "field" }) {
        if (word == name)
            return true;
    }
    return false;
}

// Words that stand for one character.
std::optional<uint32_t> symbolOf(std::string_view word)
{
    static constexpr std::pair<std::string_view, uint32_t> kSymbols[] { { "tab", '\t' }, { "emdash", 0x2014 },
        { "endash", 0x2013 }, { "bullet", 0x2022 }, { "lquote", 0x2018 }, { "rquote", 0x2019 }, { "ldblquote", 0x201C },
        { "rdblquote", 0x201D } };
    for (auto& [name, codePoint] : kSymbols) {
        if (word == name)
            return codePoint;
    }
    return std::nullopt;
}

// The length of the valid UTF-8 sequence at `at`, 0 when none starts there.
size_t utf8SequenceAt(std::string_view text, size_t at)
{
    auto lead = static_cast<uint8_t>(text[at]);
    // The lead byte gives the length: 0xC3 promises 2 bytes, while a continuation byte such as
    // 0xA9 promises none. The bytes that follow are checked below.
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (!length || at + length > text.size())
        return 0;
    return CodecSupport::isValidUtf8(text.substr(at, length)) ? length : 0;
}

// Good for one run, since the result is moved out at the end. The input is held as a view, so the
// document must outlive the reader.
class Reader {
public:
    explicit Reader(std::string_view document)
        : m_in(document)
    {
    }

    Result<AttributedString> run()
    {
        size_t start = 0;
        while (start < m_in.size() && isspace(static_cast<unsigned char>(m_in[start])))
            ++start;
        if (m_in.substr(start, 5) != "{\\rtf")
            return CodecSupport::parseError(start, "an RTF document starts with \"{\\rtf\"");
        // Starting on the opening brace makes the first step push a state. From then until the
        // document's group closes the stack is not empty, which state() depends on.
        m_at = start;
        while (m_at < m_in.size()) {
            if (m_closed) {
                // Only blank space may follow the document's group.
                if (!isspace(static_cast<unsigned char>(m_in[m_at])) && m_in[m_at] != '\0')
                    return CodecSupport::parseError(m_at, "text after the end of the document");
                ++m_at;
                continue;
            }
            if (auto failure = step())
                return *failure;
        }
        if (!m_closed)
            return CodecSupport::parseError(m_at, "the document's group is not closed");
        // The last run has no change of attributes after it to push it out.
        flush();
        return std::move(m_out);
    }

private:
    // What a group inherits from the one around it and gives back when it closes.
    struct State {
        bool bold = false;
        bool italic = false;
        // Kept in half points, the unit of \fs, so \fs25 can stand for 12.5 points.
        int halfPoints = static_cast<int>(RtfReader::kDefaultPointSize * 2);
        int colour = 0;
        int replacementCount = 1;
        // Inside a skipped group, or the colour table.
        bool skipping = false;
        bool colourTable = false;
    };

    // Consumes one brace, control or character and moves the cursor past it; an empty answer means
    // success.
    std::optional<Error> step()
    {
        char c = m_in[m_at];
        if (c == '{') {
            if (m_states.size() >= size_t(RtfReader::kMaxNesting))
                return CodecSupport::parseError(m_at, "groups nested too deep");
            // The new group starts as a copy of the enclosing state: in {\b a{\i b}c} the b is
            // bold and italic, and the c is bold again.
            m_states.push_back(m_states.empty() ? State() : m_states.back());
            ++m_at;
            m_groupStart = true;
            return std::nullopt;
        }
        if (c == '}') {
            if (m_states.empty())
                return CodecSupport::parseError(m_at, "a group closed that was never opened");
            m_states.pop_back();
            m_pendingSkip = 0;
            ++m_at;
            if (m_states.empty())
                m_closed = true;
            return std::nullopt;
        }
        // Taken and cleared at once, so that only a control directly after the brace counts as
        // opening its group.
        bool groupStart = m_groupStart;
        m_groupStart = false;
        if (c == '\\')
            return control(groupStart);
        ++m_at;
        // Raw line breaks merely wrap the source; a line break in the text comes from a control
        // such as \par.
        if (c == '\r' || c == '\n')
            return std::nullopt;
        if (state().colourTable) {
            // A semicolon closes an entry. In {\colortbl;\red255;} the first entry has no channels
            // and is stored without a colour, so \cf1 means red.
            if (c == ';') {
                m_colours.push_back(
                    m_colourSet ? std::optional<Color>(Color::rgb255(m_red, m_green, m_blue)) : std::nullopt);
                m_red = m_green = m_blue = 0;
                m_colourSet = false;
            }
            return std::nullopt;
        }
        auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80) {
            // The cursor has already moved past the lead byte, hence the step back here and the
            // shorter advance afterwards.
            if (size_t length = utf8SequenceAt(m_in, m_at - 1)) {
                emitText(m_in.substr(m_at - 1, length));
                m_at += length - 1;
                return std::nullopt;
            }
            emit(byte);
            return std::nullopt;
        }
        if (byte == 0)
            return std::nullopt;
        emit(byte);
        return std::nullopt;
    }

    std::optional<Error> control(bool groupStart)
    {
        // Kept so that errors point at the backslash.
        size_t start = m_at;
        ++m_at;
        if (m_at >= m_in.size())
            return CodecSupport::parseError(start, "a control word cut off");
        char c = m_in[m_at];
        if (!isalpha(static_cast<unsigned char>(c))) {
            ++m_at;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                emit(static_cast<uint8_t>(c));
                return std::nullopt;
            case '~':
                emit(0xA0);
                return std::nullopt;
            case '_':
                emit(0x2011);
                return std::nullopt;
            // An escaped line break counts as a paragraph break. With \r\n the \n is left over and
            // step ignores it, so one break results.
            case '\r':
            case '\n':
                emit('\n');
                return std::nullopt;
            case '*':
                // An optional destination this reader does not know: its whole group goes.
                if (groupStart)
                    state().skipping = true;
                return std::nullopt;
            case '\'': {
                if (m_at + 2 > m_in.size())
                    return CodecSupport::parseError(start, "\\' needs two hexadecimal digits");
                int high = hexDigitValue(m_in[m_at]);
                int low = hexDigitValue(m_in[m_at + 1]);
                if (high < 0 || low < 0)
                    return CodecSupport::parseError(start, "\\' needs two hexadecimal digits");
                m_at += 2;
                emit(windowsLatin(static_cast<uint8_t>(high * 16 + low)));
                return std::nullopt;
            }
            default:
                // \- (optional hyphen), \| and the rest show nothing.
                return std::nullopt;
            }
        }
        size_t wordStart = m_at;
        while (m_at < m_in.size() && isalpha(static_cast<unsigned char>(m_in[m_at])) && m_at - wordStart < 32)
            ++m_at;
        std::string_view word = m_in.substr(wordStart, m_at - wordStart);
        std::optional<int64_t> parameter;
        bool negative = false;
        if (m_at < m_in.size() && m_in[m_at] == '-') {
            negative = true;
            ++m_at;
        }
        size_t digitsStart = m_at;
        int64_t value = 0;
        while (m_at < m_in.size() && isdigit(static_cast<unsigned char>(m_in[m_at]))) {
            // Longer numbers than any word takes are clamped, not overflowed.
            if (value < 1'000'000'000)
                value = value * 10 + (m_in[m_at] - '0');
            ++m_at;
        }
        // Without digits the parameter stays empty, which lets apply tell \b from \b0.
        if (m_at > digitsStart)
            parameter = negative ? -value : value;
        // One space ends a control word and belongs to it; a second one is text.
        if (m_at < m_in.size() && m_in[m_at] == ' ')
            ++m_at;
        apply(word, parameter, groupStart);
        return std::nullopt;
    }

    // Words it does not know fall through without effect. Formatting words inside a skipped group
    // still change its state, which goes when the group closes.
    void apply(std::string_view word, std::optional<int64_t> parameter, bool groupStart)
    {
        auto& current = state();
        if (groupStart && isSkippedDestination(word)) {
            current.skipping = true;
            return;
        }
        if (groupStart && word == "colortbl") {
            current.colourTable = true;
            return;
        }
        // Inside the colour table a word sets a channel or is ignored; formatting words do not
        // apply there.
        if (current.colourTable) {
            int channel = static_cast<int>(std::clamp<int64_t>(parameter.value_or(0), 0, 255));
            if (word == "red")
                m_red = channel;
            else if (word == "green")
                m_green = channel;
            else if (word == "blue")
                m_blue = channel;
            else
                return;
            m_colourSet = true;
            return;
        }
        // A toggle without a number turns on, and a zero turns it off.
        bool on = parameter.value_or(1) != 0;
        if (word == "b")
            current.bold = on;
        else if (word == "i")
            current.italic = on;
        else if (word == "fs")
            current.halfPoints = static_cast<int>(std::clamp<int64_t>(parameter.value_or(24), 1, 3000));
        else if (word == "cf")
            current.colour = static_cast<int>(std::clamp<int64_t>(parameter.value_or(0), 0, 1 << 20));
        else if (word == "plain") {
            current.bold = current.italic = false;
            current.halfPoints = static_cast<int>(RtfReader::kDefaultPointSize * 2);
            current.colour = 0;
        } else if (word == "uc")
            current.replacementCount = static_cast<int>(std::clamp<int64_t>(parameter.value_or(1), 0, 16));
        else if (word == "u" && parameter)
            unicode(*parameter);
        else if (word == "par" || word == "line")
            emit('\n');
        else if (auto symbol = symbolOf(word))
            emit(*symbol);
    }

    // \uN is a signed 16-bit unit; a high surrogate waits for its low one.
    void unicode(int64_t parameter)
    {
        auto unit = static_cast<uint32_t>(parameter < 0 ? parameter + 65536 : parameter) & 0xFFFF;
        int skip = state().replacementCount;
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (m_highSurrogate)
                emitCodePoint(0xFFFD);
            m_highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            emitCodePoint(m_highSurrogate ? 0x10000 + ((*m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
            m_highSurrogate.reset();
        } else {
            emitCodePoint(unit);
        }
        m_pendingSkip = skip;
    }

    State& state() { return m_states.back(); }

    void emit(uint32_t codePoint)
    {
        // The replacement characters after \uN stand for what \uN already gave.
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        // Ordinary text after a high surrogate means its partner is not coming, so a replacement
        // character takes its place.
        if (m_highSurrogate) {
            m_highSurrogate.reset();
            emitCodePoint(0xFFFD);
        }
        emitCodePoint(codePoint);
    }

    void emitText(std::string_view utf8)
    {
        // A whole UTF-8 sequence counts as one fallback character, however many bytes it has.
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (state().skipping)
            return;
        pickAttributes();
        m_pending += utf8;
    }

    void emitCodePoint(uint32_t codePoint)
    {
        // Lone surrogates have no valid UTF-8 form and are dropped.
        if (state().skipping || (codePoint >= 0xD800 && codePoint < 0xE000 && codePoint != 0xFFFD))
            return;
        // Must come before the append, so that text gathered under the old attributes is flushed
        // with them.
        pickAttributes();
        CodecSupport::appendUtf8(m_pending, codePoint);
    }

    TextAttributes attributesOf(const State& s) const
    {
        TextAttributes attributes;
        auto weight = s.bold ? Font::Weight::Bold : Font::Weight::Regular;
        auto font = Font::systemFont(s.halfPoints / 2.0, weight);
        if (s.italic)
            font = Font::named(font.family(), font.pointSize(), weight, true);
        attributes.font = font;
        // Index 0, an index past the table and an entry without a colour leave the foreground
        // unset.
        if (s.colour > 0 && size_t(s.colour) < m_colours.size() && m_colours[size_t(s.colour)])
            attributes.foregroundColor = *m_colours[size_t(s.colour)];
        return attributes;
    }

    void pickAttributes()
    {
        auto attributes = attributesOf(state());
        // Compares the resulting attributes, not the states, so \b\b0 with no text between does
        // not split a run.
        if (attributes == m_pendingAttributes)
            return;
        flush();
        m_pendingAttributes = attributes;
    }

    void flush()
    {
        // The check keeps empty runs out of the result, as on the first change of attributes.
        if (!m_pending.empty())
            m_out.append(m_pending, m_pendingAttributes);
        m_pending.clear();
    }

    std::string_view m_in;
    size_t m_at = 0;
    bool m_closed = false;
    bool m_groupStart = false;
    std::vector<State> m_states;
    // Indexed by the number of \cf.
    std::vector<std::optional<Color>> m_colours;
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colourSet = false;
    int m_pendingSkip = 0;
    // The first half of a surrogate pair, held until its low half or other text arrives.
    std::optional<uint32_t> m_highSurrogate;
    // UTF-8 text not yet in the result, sharing m_pendingAttributes throughout.
    std::string m_pending;
    TextAttributes m_pendingAttributes;
    AttributedString m_out;
};

}

Result<AttributedString> RtfReader::read(std::string_view document)
{
    return Reader(document).run();
}

}
