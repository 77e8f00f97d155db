/*
 * Converts a Value tree to and from XML property lists. For reading, pugixml builds the document,
 * parse checks that one plist root holds exactly one value, and Reader turns elements into values
 * recursively by their names. For writing, a Writer appends to one string between the header and
 * the footer. Both classes keep their first error and pass false up the recursion, so an error may
 * be dereferenced once a call has returned false. References in text are decoded here, under the
 * same character rules the writer applies.
 */
#include "platform/foundation/PropertyListXml.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/CodecSupport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <pugixml.hpp>

namespace vyra::PropertyListXml {

namespace {

using CodecSupport::parseError;

// Leaves the plist element open; kFooter closes it, so whoever writes one has to write the other.
constexpr std::string_view kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE plist PUBLIC \"-//Vyra//DTD PLIST 1.0//EN\" "
                                     "\"http://www.vyra.local/DTDs/PropertyList-1.0.dtd\">\n"
                                     "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

uint64_t offsetOf(const pugi::xml_node& node)
{
    ptrdiff_t offset = node.offset_debug();
    // pugixml gives a negative offset when it has none for the node; the error then points at the
    // start.
    if (offset < 0)
        return 0;
    // The node's offset is that of its name; report the '<' that opens the element.
    if (node.type() == pugi::node_element && offset > 0)
        --offset;
    return static_cast<uint64_t>(offset);
}

// Exactly the blanks XML knows. std::isspace would also accept form feeds and vertical tabs, and
// depends on the locale.
bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a view into the given text, so that text must outlive the result. Text made of blanks
// alone becomes empty.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isSkippable(const pugi::xml_node& node)
{
    return node.type() == pugi::node_comment || node.type() == pugi::node_pi || node.type() == pugi::node_declaration
        || node.type() == pugi::node_doctype;
}

// Between the elements of a container: comments, and the blanks people and other tools indent with
// ("<array>\n</array>").
bool isSkippableInContainer(const pugi::xml_node& node)
{
    // A CDATA section is not skipped even if it is blank; the containers then report it as text.
    return isSkippable(node) || (node.type() == pugi::node_pcdata && trimmed(node.value()).empty());
}

// The characters XML holds, written or as a reference: tab, newline, carriage return and the rest of Unicode from
// U+0020 but the surrogates, U+FFFE and U+FFFF. What the writer refuses is refused on reading too, so whatever is
// read can be written again.
bool isXmlCharacter(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Text as written (valid UTF-8 checked apart) holding no control byte and no U+FFFE or U+FFFF.
bool holdsOnlyXmlCharacters(std::string_view text)
{
    // U+FFFE and U+FFFF as their three UTF-8 bytes.
    if (text.find("\xEF\xBF\xBE") != std::string_view::npos || text.find("\xEF\xBF\xBF") != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up are negative, and without the cast they would
        // look like control characters.
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 || isXmlCharacter(byte);
    });
}

// Text as written (the parser leaves references alone) with its references replaced; false on a malformed,
// unknown or unreferable one.
bool appendUnescaped(std::string_view text, std::string& out)
{
    // The loop has no step of its own: each branch has to move i forward, past either a plain run
    // or a whole reference.
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            size_t next = text.find('&', i);
            size_t end = next == std::string_view::npos ? text.size() : next;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        size_t semicolon = text.find(';', i);
        if (semicolon == std::string_view::npos)
            return false;
        // The name is what stands between the ampersand and the semicolon. In "a&#65;b" it is
        // "#65", and the output becomes "aAb".
        std::string_view name = text.substr(i + 1, semicolon - i - 1);
        i = semicolon + 1;
        static constexpr std::pair<std::string_view, char> kNamed[]
            = { { "amp", '&' }, { "lt", '<' }, { "gt", '>' }, { "quot", '"' }, { "apos", '\'' } };
        auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [&](auto& e) { return e.first == name; });
        if (named != std::end(kNamed)) {
            out += named->second;
            continue;
        }
        // The length test also makes reading digits[0] below valid.
        if (name.size() < 2 || name[0] != '#')
            return false;
        int base = 10;
        std::string_view digits = name.substr(1);
        // Only a lowercase x marks hexadecimal, as XML demands. Removing it may leave nothing,
        // which the check after the conversion catches.
        if (digits[0] == 'x') {
            base = 16;
            digits.remove_prefix(1);
        }
        uint32_t c = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, base);
        // The digits have to be used up entirely: "#6A" stops at the A and is refused. So is "#0",
        // whose number is well formed but no XML character.
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || !isXmlCharacter(c))
            return false;
        CodecSupport::appendUtf8(out, c);
    }
    return true;
}

class Reader {
public:
    // Set whenever a method has returned false. Its offset is that of the first node that failed.
    std::optional<Error> error;

    bool fail(const pugi::xml_node& node, std::string description)
    {
        if (!error)
            error = parseError(offsetOf(node), std::move(description));
        return false;
    }

    // Text content of a leaf element; child elements are refused.
    bool textOf(const pugi::xml_node& element, std::string& out)
    {
        // Joins the text and CDATA pieces of the element, so a comment in the middle of a string
        // does not cut it short. The content of out counts only when true is returned.
        out.clear();
        for (auto child : element.children()) {
            // Looks at the text as written; characters given as references are tested by
            // appendUnescaped. CDATA is then added as it stands, as references have no meaning
            // there.
            if ((child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
                && !holdsOnlyXmlCharacters(child.value()))
                return fail(child, "a character XML cannot hold");
            if (child.type() == pugi::node_pcdata) {
                if (!appendUnescaped(child.value(), out))
                    return fail(child, "malformed character reference");
                continue;
            }
            if (child.type() == pugi::node_cdata) {
                out += child.value();
                continue;
            }
            if (isSkippable(child))
                continue;
            return fail(child, std::string("unexpected element inside <") + element.name() + ">");
        }
        // The parser takes a UTF-8 document's bytes as they come; other encodings it converts to valid UTF-8.
        if (!CodecSupport::isValidUtf8(out))
            return fail(element, "invalid UTF-8");
        return true;
    }

    bool readInteger(const pugi::xml_node& element, Value& out)
    {
        std::string text;
        if (!textOf(element, text))
            return false;
        std::string_view digits = trimmed(text);
        bool negative = false;
        // The sign is taken off by hand because from_chars accepts none for an unsigned type. A
        // second sign is therefore malformed.
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        int base = 10;
        // Digits must follow the prefix: a bare "0x" stays decimal, stops at the x and is reported
        // as malformed.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        uint64_t magnitude = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        // Has to precede the range check. For a number too large, from_chars still moves end past
        // all the digits, so it passes here and gets the more fitting error below.
        if (digits.empty() || end != digits.data() + digits.size())
            return fail(element, "malformed integer");
        // The negative side reaches one further: 9223372036854775808 is accepted only with a minus
        // sign.
        if (ec == std::errc::result_out_of_range || (!negative && magnitude > uint64_t(INT64_MAX))
            || (negative && magnitude > uint64_t(INT64_MAX) + 1))
            return fail(element, "integer does not fit in 64 signed bits");
        // Subtracting in unsigned arithmetic avoids the overflow that negating a signed value
        // would cause for the smallest integer, whose magnitude is 2^63.
        out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
        return true;
    }

    bool readReal(const pugi::xml_node& element, Value& out)
    {
        std::string text;
        if (!textOf(element, text))
            return false;
        std::string word(trimmed(text));
        // Lowercasing lets the words below match in any case and does not change a number, as
        // "1E5" and "1e5" read the same. The cast is needed because tolower is undefined for
        // negative char values.
        for (auto& c : word)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (word == "nan" || word == "+nan" || word == "-nan") {
            out = std::nan("");
            return true;
        }
        if (word == "inf" || word == "+inf" || word == "infinity" || word == "+infinity") {
            out = HUGE_VAL;
            return true;
        }
        if (word == "-inf" || word == "-infinity") {
            out = -HUGE_VAL;
            return true;
        }
        std::string_view number = word;
        // from_chars accepts a leading minus but no plus.
        if (!number.empty() && number.front() == '+')
            number.remove_prefix(1);
        double d = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
        // A number out of range for a double, such as 1e999, is refused here as well.
        if (number.empty() || ec != std::errc() || end != number.data() + number.size())
            return fail(element, "malformed real");
        out = d;
        return true;
    }

    // Reads one element into out, which is set only on success. Element names are case sensitive,
    // and the value directly inside the root has depth 1.
    bool readValue(const pugi::xml_node& element, int depth, Value& out)
    {
        if (depth > CodecSupport::kMaxNesting)
            return fail(element, "property list nested too deeply");
        std::string_view name = element.name();
        if (name == "string") {
            std::string text;
            if (!textOf(element, text))
                return false;
            out = std::move(text);
            return true;
        }
        if (name == "integer")
            return readInteger(element, out);
        if (name == "real")
            return readReal(element, out);
        if (name == "true" || name == "false") {
            std::string text;
            // Going through textOf refuses child elements while letting blanks and comments pass.
            if (!textOf(element, text))
                return false;
            if (!trimmed(text).empty())
                return fail(element, "boolean element with content");
            out = name == "true";
            return true;
        }
        if (name == "date") {
            std::string text;
            if (!textOf(element, text))
                return false;
            Date date;
            if (!Date::parseIso8601(trimmed(text), date))
                return fail(element, "malformed date");
            out = date;
            return true;
        }
        if (name == "data") {
            std::string text;
            if (!textOf(element, text))
                return false;
            // The text may hold newlines and tabs here, since the writer breaks base64 into
            // indented lines.
            auto bytes = Base64::decode(text);
            if (!bytes)
                return fail(element, "malformed base64 data");
            out = std::move(*bytes);
            return true;
        }
        if (name == "array") {
            Array array;
            for (auto child : element.children()) {
                if (isSkippableInContainer(child))
                    continue;
                if (child.type() != pugi::node_element)
                    return fail(child, "text inside <array>");
                Value item;
                if (!readValue(child, depth + 1, item))
                    return false;
                array.push_back(std::move(item));
            }
            out = std::move(array);
            return true;
        }
        if (name == "dict") {
            Dictionary dictionary;
            // Holds the key whose value is still to come; while it is empty, the next element must
            // be a key.
            std::optional<std::string> key;
            for (auto child : element.children()) {
                if (isSkippableInContainer(child))
                    continue;
                if (child.type() != pugi::node_element)
                    return fail(child, "text inside <dict>");
                if (!key) {
                    if (std::string_view(child.name()) != "key")
                        return fail(child, "expected <key> in <dict>");
                    std::string text;
                    if (!textOf(child, text))
                        return false;
                    key = std::move(text);
                    continue;
                }
                Value item;
                // A second key in a row ends up here and fails as an unknown element.
                if (!readValue(child, depth + 1, item))
                    return false;
                // When a key is repeated, the last value wins.
                dictionary.insert_or_assign(std::move(*key), std::move(item));
                // Moving the string out leaves the optional engaged, so without the reset the next
                // key would be read as a value.
                key.reset();
            }
            if (key)
                return fail(element, "<key> without a value in <dict>");
            out = std::move(dictionary);
            return true;
        }
        return fail(element, "unknown element <" + std::string(name) + ">");
    }
};

// After a failure, out holds a partial document that must be discarded.
class Writer {
public:
    std::string out;
    std::optional<Error> error;

    bool fail(std::string description)
    {
        if (!error)
            error = CodecSupport::unencodableError(std::move(description));
        return false;
    }

    void indent(int depth) { out.append(static_cast<size_t>(depth), '\t'); }

    bool appendEscaped(std::string_view text)
    {
        if (!CodecSupport::isValidUtf8(text))
            return fail("string is not valid UTF-8");
        // Control characters but tab, newline and carriage return, U+FFFE and U+FFFF have no XML form, not even
        // as a reference.
        if (!holdsOnlyXmlCharacters(text))
            return fail("XML cannot hold the string's control characters, U+FFFE or U+FFFF");
        // Quotes can stay as they are because the text only goes between tags, never into an
        // attribute. Escaping the greater-than sign also keeps "]]>" out of the text, where XML
        // forbids it.
        for (char c : text) {
            switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\r':
                // A literal carriage return would be folded into a newline by the reader.
                out += "&#13;";
                break;
            default:
                out += c;
            }
        }
        return true;
    }

    // The words for NaN and the infinities are among those readReal accepts.
    void appendReal(double d)
    {
        if (std::isnan(d)) {
            out += "nan";
            return;
        }
        if (std::isinf(d)) {
            out += d > 0 ? "+infinity" : "-infinity";
            return;
        }
        char buffer[64];
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same double, so 0.1 stays "0.1". The buffer is far larger than that can need, so the
        // error code is not consulted.
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
        out.append(buffer, end);
    }

    bool write(const Value& value, int depth)
    {
        // Depth starts at 0 here and at 1 in Reader::readValue, so both accept the same number of
        // levels.
        if (depth >= CodecSupport::kMaxNesting)
            return fail("property list nested too deeply");
        // Indents the opening tag of whatever follows; the multi-line forms indent their closing
        // tags themselves.
        indent(depth);
        switch (value.type()) {
        case Value::Type::Null:
            return fail("null has no property-list form");
        case Value::Type::Bool:
            out += *value.ifBool() ? "<true/>\n" : "<false/>\n";
            return true;
        case Value::Type::Integer:
            out += "<integer>" + std::to_string(*value.ifInteger()) + "</integer>\n";
            return true;
        case Value::Type::Real:
            out += "<real>";
            appendReal(*value.ifReal());
            out += "</real>\n";
            return true;
        case Value::Type::String:
            out += "<string>";
            if (!appendEscaped(value.string()))
                return false;
            out += "</string>\n";
            return true;
        case Value::Type::Date:
            // Refused before iso8601() is called, since the date element has no other form to fall
            // back on.
            if (!CodecSupport::hasIso8601Form(*value.ifDate()))
                return fail("date outside the years 1 to 9999");
            out += "<date>" + value.ifDate()->iso8601() + "</date>\n";
            return true;
        case Value::Type::Data: {
            std::string text = Base64::encode(value.data());
            if (text.empty()) {
                out += "<data></data>\n";
                return true;
            }
            out += "<data>\n";
            constexpr size_t kLine = 68;
            // append() cuts the last piece at the end of the text: 100 characters make one line of
            // 68 and one of 32.
            for (size_t i = 0; i < text.size(); i += kLine) {
                indent(depth);
                out.append(text, i, kLine);
                out += '\n';
            }
            indent(depth);
            out += "</data>\n";
            return true;
        }
        case Value::Type::Array:
            if (value.array().empty()) {
                out += "<array/>\n";
                return true;
            }
            out += "<array>\n";
            for (auto& item : value.array()) {
                if (!write(item, depth + 1))
                    return false;
            }
            indent(depth);
            out += "</array>\n";
            return true;
        case Value::Type::Dictionary:
            if (value.dictionary().empty()) {
                out += "<dict/>\n";
                return true;
            }
            return writeDictionary(value.dictionary(), depth);
        }
        return fail("unknown value type");
    }

    // A non-empty dictionary's entries in the caller's order.
    template <typename Entries> bool writeDictionary(const Entries& entries, int depth)
    {
        // A template because it serves both a Dictionary and a vector of pairs. The opening tag is
        // not indented here: write has already done that, and at depth 0 there is nothing to
        // indent.
        out += "<dict>\n";
        for (auto& [key, item] : entries) {
            indent(depth + 1);
            out += "<key>";
            if (!appendEscaped(key))
                return false;
            out += "</key>\n";
            // The value goes on its own line at the same depth as its key, so nested containers
            // line up with their keys.
            if (!write(item, depth + 1))
                return false;
        }
        indent(depth);
        out += "</dict>\n";
        return true;
    }
};

}

Result<Value> parse(const Data& bytes)
{
    pugi::xml_document document;
    // Whitespace-only text is kept when it is an element's only content, so "<string> </string>" survives.
    // References are replaced here, not by the parser, which would turn "&#0;" into an end of text. As a fragment,
    // the parser keeps what stands beside the root (a second root, text after it) for the check below.
    auto loaded = document.load_buffer(bytes.data(), bytes.size(),
        (pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment) & ~pugi::parse_escapes,
        pugi::encoding_auto);
    if (!loaded)
        return parseError(static_cast<uint64_t>(std::max<ptrdiff_t>(loaded.offset, 0)), loaded.description());

    pugi::xml_node root = document.document_element();
    if (!root)
        return parseError(0, "no root element");
    if (std::string_view(root.name()) != "plist")
        return parseError(offsetOf(root), "root element is not <plist>");
    // Comments, declarations, the doctype and blanks may stand beside the root; another element or
    // stray text may not.
    for (auto node : document.children()) {
        if (node != root && !isSkippableInContainer(node))
            return parseError(offsetOf(node),
                node.type() == pugi::node_element ? "more than one root element" : "text outside <plist>");
    }

    Reader reader;
    std::optional<Value> result;
    for (auto child : root.children()) {
        if (isSkippableInContainer(child))
            continue;
        if (child.type() != pugi::node_element)
            return parseError(offsetOf(child), "text inside <plist>");
        // Tested before the second value is read, so the error names the place where it begins.
        if (result)
            return parseError(offsetOf(child), "more than one value in <plist>");
        Value value;
        if (!reader.readValue(child, 1, value))
            return *reader.error;
        result = std::move(value);
    }
    // Reached with no value when the root is empty or holds only blanks and comments.
    if (!result)
        return parseError(offsetOf(root), "empty <plist>");
    return std::move(*result);
}

Result<Data> serializeOrderedDictionary(const std::vector<std::pair<std::string, Value>>& entries)
{
    // Leaves the empty case to serialize, as writeDictionary always writes separate opening and
    // closing tags.
    if (entries.empty())
        return serialize(Value(Dictionary {}));
    Writer writer;
    writer.out = kHeader;
    // Depth 0 puts the dictionary where serialize would put a top value, so the layout is the same
    // for both functions.
    if (!writer.writeDictionary(entries, 0))
        return *writer.error;
    writer.out += kFooter;
    return Data(writer.out.begin(), writer.out.end());
}

Result<Data> serialize(const Value& value)
{
    Writer writer;
    writer.out = kHeader;
    // The top value sits at the plist's own level, without indentation.
    if (!writer.write(value, 0))
        return *writer.error;
    writer.out += kFooter;
    return Data(writer.out.begin(), writer.out.end());
}

}
