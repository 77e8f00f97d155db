#include "feedback/ui/form/PLXIsBlankString.h"

#include <array>

namespace {

// The UTF-8 forms of the white-space and line-break characters beyond ASCII.
constexpr std::array<std::string_view, 19> kWideSpaces { "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
    "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F",
    "\u205F", "\u3000" };

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The byte length of the space the text starts with (atBack: ends with); 0 when there is none.
size_t spaceAt(std::string_view text, bool atBack)
{
    if (text.empty())
        return 0;
    if (isAsciiSpace(atBack ? text.back() : text.front()))
        return 1;
    for (auto space : kWideSpaces) {
        if (text.size() < space.size())
            continue;
        if (text.substr(atBack ? text.size() - space.size() : 0, space.size()) == space)
            return space.size();
    }
    return 0;
}

}

std::string PLXTrimmedText(std::string_view text)
{
    while (size_t n = spaceAt(text, false))
        text.remove_prefix(n);
    while (size_t n = spaceAt(text, true))
        text.remove_suffix(n);
    return std::string(text);
}

bool PLXIsBlankString(const vyra::Value& value)
{
    if (value.isNull())
        return true;
    if (!value.isString())
        return false;
    return PLXTrimmedText(value.string()).empty();
}
