/*
 * Turns the "pid" of a ticket reply into an unsigned number where its text allows it. personDSID()
 * tries the text as unsigned, then as signed, and otherwise hands back the value as it came; a
 * missing reply or "pid" gives an empty Value.
 */
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationResponse.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace {

// The whole text as a number of that type; an optional "+" (and, for signed ones, "-") in front.
template <typename Number> std::optional<Number> wholeNumber(std::string_view text)
{
    // std::from_chars does not accept a leading "+", so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || (std::is_unsigned_v<Number> && text.front() == '-'))
        return std::nullopt;
    Number number {};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Rejects overflow and trailing characters: "42abc" stops after 42 and gives none, as does
    // 18446744073709551616, one above the 64-bit limit.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

}

ZRMPersonDSID ZRMTicketVerificationResponse::personDSID() const
{
    if (!m_rawResponseData)
        return vyra::Value();
    auto found = m_rawResponseData->find("pid");
    if (found == m_rawResponseData->end())
        return vyra::Value();
    const vyra::Value& pid = found->second;
    if (pid.isNumber() || !pid.isString())
        return pid;
    if (auto number = wholeNumber<uint64_t>(pid.string()))
        return *number;
    // Catches "-0", which the unsigned reading refuses for its sign, and gives 0; "-7" parses but
    // stays text.
    if (auto number = wholeNumber<int64_t>(pid.string()); number && *number >= 0)
        return static_cast<uint64_t>(*number);
    return pid;
}
