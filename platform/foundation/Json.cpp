/*
 * Converts between JSON text and Values. Parsing feeds parser events to a builder that keeps the
 * open containers on a stack and hands each finished value to the one around it, until the
 * outermost becomes the result. Writing goes the other way through a JSON tree that is then
 * printed. Data and dates become strings on the way out, so parsing that text again gives strings,
 * not the original types.
 */
#include "platform/foundation/Json.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/CodecSupport.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace vyra {

namespace {

// Builds Values straight from parser events, so no intermediate document is made.
class ValueBuilder final : public nlohmann::json_sax<nlohmann::json> {
public:
    std::optional<Value> result;
    std::optional<Error> error;
    // Set when the nesting limit stopped the parse; the caller finds the offset.
    bool tooDeep = false;

    bool null() override { return put(Value()); }
    bool boolean(bool b) override { return put(Value(b)); }
    bool number_integer(number_integer_t i) override { return put(Value(static_cast<int64_t>(i))); }
    // Integers that are not negative arrive here. 9223372036854775807 still fits and stays an
    // integer; 9223372036854775808 becomes a real and may lose precision.
    bool number_unsigned(number_unsigned_t u) override
    {
        if (u > static_cast<uint64_t>(INT64_MAX))
            return put(Value(static_cast<double>(u)));
        return put(Value(static_cast<int64_t>(u)));
    }
    bool number_float(number_float_t d, const string_t&) override { return put(Value(static_cast<double>(d))); }
    bool string(string_t& s) override { return put(Value(std::move(s))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Value(Dictionary {})); }
    bool key(string_t& k) override
    {
        m_keys.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(Array {})); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The position counts the character that failed, starting at 1.
        error = CodecSupport::parseError(position ? position - 1 : 0, e.what());
        return false;
    }

private:
    bool open(Value container)
    {
        // Returning false stops the parser without a parse_error() call, so the flag is the only
        // trace of why it stopped.
        if (m_stack.size() >= CodecSupport::kMaxNesting) {
            tooDeep = true;
            return false;
        }
        m_stack.push_back(std::move(container));
        m_keys.emplace_back();
        return true;
    }

    // The container leaves both stacks before it is put, so that put() sees its parent and the
    // parent's key. For {"a":[1]}, closing the array brings "a" back to the top and stores [1]
    // under it; closing the object then finds the stack empty and sets the result.
    bool close()
    {
        Value done = std::move(m_stack.back());
        m_stack.pop_back();
        m_keys.pop_back();
        return put(std::move(done));
    }

    // A key that occurs twice in an object keeps its last value.
    bool put(Value value)
    {
        if (m_stack.empty()) {
            result = std::move(value);
            return true;
        }
        Value& top = m_stack.back();
        if (auto* array = top.ifArray())
            array->push_back(std::move(value));
        else if (auto* dictionary = top.ifDictionary())
            dictionary->insert_or_assign(m_keys.back(), std::move(value));
        return true;
    }

    std::vector<Value> m_stack;
    // Runs parallel to m_stack, with one slot for each open container. Arrays have a slot too,
    // left empty, so that back() belongs to the innermost container.
    std::vector<std::string> m_keys;
};

// Byte offset of the first bracket that opens deeper than the nesting limit.
size_t offsetOfExcessNesting(std::string_view text)
{
    // Counts as open() does, so both stop at the same bracket. Brackets inside strings are
    // skipped, and a backslash skips the character after it so that an escaped quote does not end
    // the string.
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > static_cast<size_t>(CodecSupport::kMaxNesting))
                return i;
        } else if ((c == ']' || c == '}') && depth) {
            --depth;
        }
    }
    return text.size();
}

// Works by recursion, one call for each nested value. The default JSON object type sorts its keys,
// so the output order does not depend on how the dictionary was filled.
nlohmann::json toJson(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null:
        return nullptr;
    case Value::Type::Bool:
        return *value.ifBool();
    case Value::Type::Integer:
        return *value.ifInteger();
    case Value::Type::Real:
        return *value.ifReal();
    case Value::Type::String:
        return value.string();
    case Value::Type::Data:
        return Base64::encode(value.data());
    case Value::Type::Date:
        // A date without a calendar form (NaN, beyond year 9999) has no text to write.
        if (!CodecSupport::hasIso8601Form(*value.ifDate()))
            return nullptr;
        return value.ifDate()->iso8601();
    case Value::Type::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (auto& item : value.array())
            array.push_back(toJson(item));
        return array;
    }
    case Value::Type::Dictionary: {
        nlohmann::json object = nlohmann::json::object();
        for (auto& [key, item] : value.dictionary())
            object[key] = toJson(item);
        return object;
    }
    }
    return nullptr;
}

}

Result<Value> Json::parse(std::string_view text)
{
    ValueBuilder builder;
    // The last argument makes the parser strict: anything but white space after the first value is
    // an error.
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    // Tested first because the nesting limit also makes the parse fail, but leaves no error to
    // return.
    if (builder.tooDeep)
        return CodecSupport::parseError(offsetOfExcessNesting(text), "JSON nested too deeply");
    if (!ok || !builder.result) {
        if (builder.error)
            return *builder.error;
        return CodecSupport::parseError(text.size(), "malformed JSON");
    }
    return std::move(*builder.result);
}

// Pretty output is indented by 2 spaces; -1 puts everything on one line. Characters outside ASCII
// are written as UTF-8, not as escapes.
std::string Json::serialize(const Value& value, bool pretty)
{
    // Invalid UTF-8 is replaced rather than thrown on: text written here is always valid JSON.
    return toJson(value).dump(pretty ? 2 : -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}
