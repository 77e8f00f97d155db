/*
 * Compiles regular expressions with ICU and runs them under limits. compile turns a pattern into a
 * shared object that owns one compiled expression; findsMatchIn and matchesWhole both go through
 * match, which runs a clone and leaves the shared one untouched. ICU status codes, including those
 * for a limit that was hit, become errors built by regexError, so a false result means the engine
 * finished without a match.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/uregex.h>

namespace vyra {

namespace {

Error regexError(UErrorCode code, std::string description)
{
    return Error::withDescription(RegularExpression::kErrorDomain, static_cast<int64_t>(code),
        std::move(description) + " (" + u_errorName(code) + ")");
}

}

Result<std::shared_ptr<RegularExpression>> RegularExpression::compile(std::string_view pattern, uint32_t options)
{
    // The cap counts bytes, not characters: 1024 bytes still compile, 1025 are refused before ICU
    // sees them.
    if (pattern.size() > kMaximumPatternLength)
        return regexError(
            U_REGEX_PATTERN_TOO_BIG, "pattern longer than " + std::to_string(kMaximumPatternLength) + " bytes");
    UErrorCode status = U_ZERO_ERROR;
    UParseError where {};
    std::string text(pattern);
    UText* source = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    URegularExpression* expression
        = uregex_openUText(source, (options & kCaseInsensitive) ? UREGEX_CASE_INSENSITIVE : 0, &where, &status);
    utext_close(source);
    // ICU calls do nothing once the status holds a failure, so this one check covers opening the
    // text and compiling it. The text is moved into the object further down, after the error
    // message no longer needs it.
    if (U_FAILURE(status)) {
        uregex_close(expression);
        return regexError(status, "cannot compile /" + text + "/ at offset " + std::to_string(where.offset));
    }
    return std::shared_ptr<RegularExpression>(new RegularExpression(std::move(text), expression));
}

RegularExpression::RegularExpression(std::string pattern, URegularExpression* expression)
    : m_pattern(std::move(pattern))
    , m_expression(expression)
{
}

RegularExpression::~RegularExpression()
{
    uregex_close(m_expression);
}

std::string RegularExpression::escapedPattern(std::string_view text)
{
    // Quoting the whole text would end early at a \E inside it; escaping each special character does not.
    std::string escaped;
    for (char c : text) {
        // For example "a.b" becomes "a\.b". Space and # are in the list because they lose their
        // literal meaning in free-spacing mode, and - & ~ matter inside sets. Bytes of multi-byte
        // UTF-8 characters are not in the list and pass through unchanged.
        if (std::string_view("\\^$.|?*+()[]{}-/#&~ ").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

Result<bool> RegularExpression::findsMatchIn(std::string_view text) const
{
    return match(text, false);
}

Result<bool> RegularExpression::matchesWhole(std::string_view text) const
{
    return match(text, true);
}

Result<bool> RegularExpression::match(std::string_view text, bool whole) const
{
    // A compiled expression is not safe to share between threads: each match works on its own clone.
    UErrorCode status = U_ZERO_ERROR;
    URegularExpression* matcher = uregex_clone(m_expression, &status);
    // A clone starts without the limits.
    uregex_setTimeLimit(matcher, kTimeLimit, &status);
    uregex_setStackLimit(matcher, kStackLimit, &status);
    if (U_FAILURE(status)) {
        uregex_close(matcher);
        return regexError(status, "cannot run /" + m_pattern + "/");
    }
    UText* subject = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    uregex_setUText(matcher, subject, &status);
    // The subject refers to the caller's bytes without copying them, so it is closed after the
    // match has run. Hitting a limit sets a failure status, which is tested before found is
    // returned.
    bool found = U_SUCCESS(status) && (whole ? uregex_matches(matcher, 0, &status) : uregex_find(matcher, 0, &status));
    utext_close(subject);
    uregex_close(matcher);
    if (U_FAILURE(status))
        return regexError(status, "matching /" + m_pattern + "/ stopped");
    return found;
}

}
