/*
 * Parses strings tables and answers localized lookups from them. Bytes are sorted by how they
 * start: UTF-16 is converted to UTF-8, property lists go to the codec, and other text goes to
 * StringsParser. A lookup works out the language order from the folders present, then asks a cache
 * that loads a table file on first use and remembers failures too. The table cache and the folder
 * list share one non-recursive mutex, so methods that lock it must not call each other while
 * holding it.
 */
#include "platform/foundation/StringTables.h"

#include "platform/foundation/CodecSupport.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/foundation/PropertyListCodec.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace vyra {

namespace fs = std::filesystem;

namespace {

// Reads the text in one forward pass, with m_pos as the index of the next unread byte. Helpers
// that return an optional Error use nullopt for success. The text is viewed, not copied, so the
// caller's buffer must outlive run().
class StringsParser {
public:
    explicit StringsParser(std::string_view text)
        : m_text(text)
    {
    }

    // Each turn reads one entry, either key; or key = value; and the first error discards the
    // whole table. A repeated key keeps its last value: "a" = "1"; "a" = "2"; leaves "2".
    Result<StringTables::Table> run()
    {
        StringTables::Table table;
        for (;;) {
            if (auto error = skipSpaceAndComments())
                return *error;
            // The text may end here, between entries, so blank or comment-only input gives an
            // empty table. Past this point an early end is an error.
            if (atEnd())
                return table;
            std::string key;
            if (auto error = readString(key))
                return *error;
            if (auto error = skipSpaceAndComments())
                return *error;
            if (atEnd())
                return CodecSupport::parseError(m_pos, "expected \"=\" or \";\" after a key");
            if (peek() == ';') {
                // A key alone stands for itself.
                ++m_pos;
                table.insert_or_assign(key, key);
                continue;
            }
            if (peek() != '=')
                return CodecSupport::parseError(m_pos, "expected \"=\" after a key");
            ++m_pos;
            if (auto error = skipSpaceAndComments())
                return *error;
            std::string value;
            if (auto error = readString(value))
                return *error;
            if (auto error = skipSpaceAndComments())
                return *error;
            if (atEnd() || peek() != ';')
                return CodecSupport::parseError(m_pos, "expected \";\" after a value");
            ++m_pos;
            table.insert_or_assign(std::move(key), std::move(value));
        }
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Has no bounds check, so atEnd() must have been ruled out first.
    char peek() const { return m_text[m_pos]; }

    // Stops at the first byte that starts neither space nor a comment. A lone '/' is left in
    // place, since it may begin an unquoted word.
    std::optional<Error> skipSpaceAndComments()
    {
        while (!atEnd()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
                continue;
            }
            if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                size_t end = m_text.find('\n', m_pos);
                // A line comment on the last line may lack its newline; it then runs to the end of
                // the text.
                m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
                continue;
            }
            if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '*') {
                size_t end = m_text.find("*/", m_pos + 2);
                if (end == std::string_view::npos)
                    return CodecSupport::parseError(m_pos, "unterminated comment");
                m_pos = end + 2;
                continue;
            }
            break;
        }
        return std::nullopt;
    }

    static bool isBareChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
            || c == '$' || c == ':' || c == '/' || c == '-';
    }

    // Reads a quoted string or an unquoted word. Quoted text is appended to out, so callers pass
    // an empty string.
    std::optional<Error> readString(std::string& out)
    {
        if (atEnd())
            return CodecSupport::parseError(m_pos, "expected a string");
        if (peek() != '"') {
            // Unquoted words, as older tables write their keys.
            size_t start = m_pos;
            // '/' belongs to a word unless it opens a comment: a/b is read whole, while a//b stops
            // after a.
            while (!atEnd() && isBareChar(peek())
                && !(peek() == '/' && m_pos + 1 < m_text.size()
                    && (m_text[m_pos + 1] == '/' || m_text[m_pos + 1] == '*')))
                ++m_pos;
            if (m_pos == start)
                return CodecSupport::parseError(m_pos, "expected a quoted string");
            out.assign(m_text.substr(start, m_pos - start));
            return std::nullopt;
        }
        // Remembers the opening quote, so that an unterminated or badly encoded string is reported
        // where it starts.
        size_t open = m_pos++;
        while (!atEnd()) {
            char c = m_text[m_pos++];
            // Bytes are copied one at a time, so UTF-8 can be judged only once the closing quote
            // shows that the string is complete.
            if (c == '"')
                return CodecSupport::isValidUtf8(out) ? std::nullopt
                                                      : std::optional(CodecSupport::parseError(open, "invalid UTF-8"));
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            // A backslash as the last byte leaves nothing to escape. readEscape reads a byte
            // without checking, so this must come first.
            if (atEnd())
                break;
            if (auto error = readEscape(out))
                return error;
        }
        return CodecSupport::parseError(open, "unterminated string");
    }

    // Expects m_pos on the byte after the backslash, and that byte to exist. Appends the decoded
    // character to out.
    std::optional<Error> readEscape(std::string& out)
    {
        size_t at = m_pos - 1;
        char c = m_text[m_pos++];
        switch (c) {
        case 'n':
            out.push_back('\n');
            return std::nullopt;
        case 't':
            out.push_back('\t');
            return std::nullopt;
        case 'r':
            out.push_back('\r');
            return std::nullopt;
        case 'a':
            out.push_back('\a');
            return std::nullopt;
        case 'b':
            out.push_back('\b');
            return std::nullopt;
        case 'f':
            out.push_back('\f');
            return std::nullopt;
        case 'v':
            out.push_back('\v');
            return std::nullopt;
        case 'U':
        // Both spellings take exactly four digits, which hold one UTF-16 unit; characters above
        // U+FFFF therefore need two escapes.
        case 'u': {
            uint32_t unit = 0;
            if (!readHex4(unit))
                return CodecSupport::parseError(at, "\\U needs four hexadecimal digits");
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // A high surrogate pairs with a following \Uxxxx low surrogate.
                uint32_t low = 0;
                size_t save = m_pos;
                if (m_pos + 1 < m_text.size() && m_text[m_pos] == '\\'
                    && (m_text[m_pos + 1] == 'U' || m_text[m_pos + 1] == 'u')) {
                    m_pos += 2;
                    if (readHex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                        // Each half gives ten bits. For \UD83D\UDE00 that is 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600.
                        CodecSupport::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                        return std::nullopt;
                    }
                }
                // No low half followed, so reading goes back and the next escape is taken on its
                // own: \UD83D\U0041 gives U+FFFD and then "A".
                m_pos = save;
                CodecSupport::appendUtf8(out, 0xFFFD);
                return std::nullopt;
            }
            // A low surrogate without a high one before it has no valid UTF-8 form, so it becomes
            // U+FFFD.
            CodecSupport::appendUtf8(out, (unit >= 0xDC00 && unit <= 0xDFFF) ? 0xFFFD : unit);
            return std::nullopt;
        }
        default:
            break;
        }
        // Octal escapes take one to three digits and name a code point, not a raw byte. \101 is 1,
        // then 8, then 65, which is "A"; \351 is 233 and comes out as two UTF-8 bytes.
        if (c >= '0' && c <= '7') {
            uint32_t code = static_cast<uint32_t>(c - '0');
            for (int i = 0; i < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++i)
                code = code * 8 + static_cast<uint32_t>(m_text[m_pos++] - '0');
            CodecSupport::appendUtf8(out, code);
            return std::nullopt;
        }
        // \" \\ \' and any other character stand for themselves.
        out.push_back(c);
        return std::nullopt;
    }

    // On failure m_pos stays after the digits already read, so a caller that wants to carry on
    // must restore it itself.
    bool readHex4(uint32_t& unit)
    {
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (atEnd())
                return false;
            char c = m_text[m_pos];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
            unit = unit * 16 + digit;
            ++m_pos;
        }
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

// All or nothing: one value that is not a string rejects the whole list. These errors carry offset
// 0, as no byte position is at hand here.
Result<StringTables::Table> tableFromPropertyList(const Data& bytes)
{
    auto value = PropertyListCodec::parse(bytes);
    if (!value)
        return value.error();
    if (!value->isDictionary())
        return CodecSupport::parseError(0, "a strings property list must be a dictionary");
    StringTables::Table table;
    for (auto& [key, entry] : value->dictionary()) {
        if (!entry.isString())
            return CodecSupport::parseError(0, "the value of \"" + key + "\" is not a string");
        table.emplace(key, entry.string());
    }
    return table;
}

// Joins as "fr/Menu". cachedTable refuses a '/' in either part, so two different pairs cannot
// share a key.
std::string cacheKey(std::string_view language, std::string_view table)
{
    std::string key(language);
    key += '/';
    key += table;
    return key;
}

}

Result<StringTables::Table> StringTables::parse(std::string_view text)
{
    return StringsParser(text).run();
}

// The order of the tests matters. UTF-16 text and binary property lists normally contain zero
// bytes, so both must be recognized before the NUL check would refuse them.
Result<StringTables::Table> StringTables::parse(const Data& bytes)
{
    auto startsWith = [&](std::string_view prefix) {
        return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
    };
    if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        bool little = bytes[0] == 0xFF;
        // With the two-byte mark counted in, whole units give an even size; an odd one means that
        // the last unit is cut in half.
        if (bytes.size() % 2)
            return CodecSupport::parseError(bytes.size() - 1, "odd length of UTF-16 text");
        std::u16string units;
        units.reserve(bytes.size() / 2 - 1);
        // Starts after the mark. In little-endian text the bytes 41 00 give 0x41 | 0x00 << 8 =
        // 0x0041; big-endian text stores the same unit as 00 41.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            units.push_back(
                static_cast<char16_t>(little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]));
        return parse(CodecSupport::utf16ToUtf8(units.data(), units.size()));
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (startsWith("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The binary form is tested on the raw bytes, the XML forms on the text after any UTF-8 mark
    // was dropped.
    if (startsWith("bplist") || text.starts_with("<?xml") || text.starts_with("<plist"))
        return tableFromPropertyList(bytes);
    if (text.find('\0') != std::string_view::npos)
        return CodecSupport::parseError(text.find('\0'), "NUL byte in strings text");
    return parse(text);
}

Result<StringTables::Table> StringTables::readFile(const fs::path& path)
{
    auto bytes = FileUtilities::readFile(path);
    if (!bytes)
        return bytes.error();
    auto table = parse(*bytes);
    if (!table) {
        Error error = table.error();
        // The parser sees bytes alone, so the path is added here, where it is known.
        error.details.insert_or_assign(Error::kPathKey, Value(path.string()));
        return error;
    }
    return table;
}

StringTables::StringTables(fs::path folder)
    : m_folder(std::move(folder))
{
}

// Returns a copy, so the caller's list stays as it was when invalidate() drops the cached one.
std::vector<std::string> StringTables::localizations() const
{
    std::lock_guard lock(m_mutex);
    // Every text lookup asks for the folders; listing them each time made a list of rows cost a directory
    // read per row.
    if (m_localizations)
        return *m_localizations;
    std::vector<std::string> result;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception, and that
    // empty list is cached as well.
    for (auto it = fs::directory_iterator(m_folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto name = it->path().filename().string();
        // ".lproj" is six characters long, so "fr.lproj" gives "fr" while a folder named just
        // ".lproj" is passed over.
        if (name.size() > 6 && name.ends_with(".lproj") && it->is_directory(ec))
            result.push_back(name.substr(0, name.size() - 6));
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(result.begin(), result.end());
    m_localizations = result;
    return result;
}

// Answers the name as spelled in available, so it can be used to build the folder path. For
// "zh_Hant_TW" with just "zh_Hant" present, it tries "zh-Hant-TW", "zh_Hant_TW", "zh-Hant" and
// then finds "zh_Hant". The comparison is case-sensitive.
std::optional<std::string> StringTables::bestLocalization(
    const std::vector<std::string>& available, std::string_view language)
{
    if (language.empty())
        return std::nullopt;
    auto has
        = [&](std::string_view name) { return std::find(available.begin(), available.end(), name) != available.end(); };
    std::string dashed(language);
    std::replace(dashed.begin(), dashed.end(), '_', '-');
    // From the most specific form down to the bare language: "zh-Hant-TW", "zh-Hant", "zh".
    for (std::string candidate = dashed; !candidate.empty();) {
        if (has(candidate))
            return candidate;
        std::string alternative = candidate;
        std::replace(alternative.begin(), alternative.end(), '-', '_');
        if (has(alternative))
            return alternative;
        size_t cut = candidate.rfind('-');
        if (cut == std::string::npos)
            break;
        candidate.resize(cut);
    }
    return std::nullopt;
}

std::vector<std::string> StringTables::searchOrder(const std::vector<std::string>& languages) const
{
    auto available = localizations();
    std::vector<std::string> order;
    // Keeps each folder once: with "en-GB" served by "en", the development language would
    // otherwise be listed twice.
    auto add = [&](const std::string& name) {
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    };
    auto preferred = languages.empty() ? LocaleServices::preferredLanguages() : languages;
    for (auto& language : preferred) {
        if (auto match = bestLocalization(available, language)) {
            add(*match);
            // One preferred language is enough. For "fr" and "de" with folders "Base", "de" and
            // "en", the order is "de", "en", "Base".
            break;
        }
    }
    for (const char* fallback : { kDevelopmentLanguage, kBaseLocalization }) {
        if (std::find(available.begin(), available.end(), fallback) != available.end())
            add(fallback);
    }
    return order;
}

// The caller must hold m_mutex. The result points into m_cache, whose entries stay in place when
// others are added but go away in invalidate(), so it must not be used after the lock is released.
const Result<StringTables::Table>* StringTables::cachedTable(
    std::string_view tableName, std::string_view language) const
{
    std::string name = tableName.empty() ? std::string(kDefaultTable) : std::string(tableName);
    // Table and language names come from callers and folders; neither may leave the bundle.
    auto unsafe = [](std::string_view part) {
        return part.empty() || part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos
            || part == "." || part == "..";
    };
    if (unsafe(name) || unsafe(language))
        return nullptr;
    std::string key = cacheKey(language, name);
    if (auto it = m_cache.find(key); it != m_cache.end())
        return &it->second;
    fs::path path = m_folder / (std::string(language) + ".lproj") / (name + ".strings");
    std::error_code ec;
    // A missing file is cached as NotFound like any other failure, so one added later goes unseen
    // until invalidate().
    Result<Table> loaded = fs::is_regular_file(path, ec)
        ? readFile(path)
        : Result<Table>(Error(kPlatformErrorDomain, kErrorNotFound, Dictionary { { Error::kPathKey, path.string() } }));
    return &m_cache.emplace(key, std::move(loaded)).first->second;
}

// Copies the whole table while the lock is held, so the caller's result does not depend on the
// cache.
Result<StringTables::Table> StringTables::table(std::string_view tableName, std::string_view language) const
{
    std::lock_guard lock(m_mutex);
    if (auto* cached = cachedTable(tableName, language))
        return *cached;
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "bad strings table or language");
}

std::optional<std::string> StringTables::lookup(
    std::string_view key, std::string_view tableName, std::string_view language) const
{
    // Read in the cache: a lookup copies one text, never the whole table.
    std::lock_guard lock(m_mutex);
    auto* loaded = cachedTable(tableName, language);
    if (!loaded || !loaded->ok())
        return std::nullopt;
    auto it = loaded->value().find(key);
    if (it == loaded->value().end())
        return std::nullopt;
    return it->second;
}

// Takes no lock itself, because searchOrder and lookup each take it in turn. A table that is
// missing or malformed counts as lacking the key, and the search moves on to the next language.
std::string StringTables::localizedString(std::string_view key, std::string_view defaultValue,
    std::string_view tableName, const std::vector<std::string>& languages) const
{
    for (auto& language : searchOrder(languages)) {
        if (auto text = lookup(key, tableName, language))
            return *text;
    }
    return defaultValue.empty() ? std::string(key) : std::string(defaultValue);
}

// Drops both caches under one lock. Results already given out are copies and remain valid.
void StringTables::invalidate()
{
    std::lock_guard lock(m_mutex);
    m_cache.clear();
    m_localizations.reset();
}

}
