/*
 * Turns a token reply into a PLXFilerToken or an error: a non-zero portal code is passed on, and
 * other unusable replies give code 0.
 */
#include "feedback/core/net/PLXFilerToken.h"
#include "feedback/core/model/PLXJSONValues.h"

#include <algorithm>

vyra::Result<PLXFilerToken> PLXFilerToken::fromReply(const vyra::Value& reply, int64_t formResponseID)
{
    if (!reply.isDictionary())
        return vyra::Error(kErrorDomain, 0);
    auto& code = reply["error_code"];
    if (!PLXIsNull(code) && code.toInteger() != 0)
        return vyra::Error(kErrorDomain, code.toInteger());
    auto& token = reply["token"];
    // The cast matters where char is signed: bytes above 0x7F would be negative and count as
    // control characters.
    bool usable = token.isString() && !token.string().empty()
        && std::none_of(token.string().begin(), token.string().end(),
            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // A real number is refused before the ID conversion sees it.
    auto dsid = reply["dsid"].isReal() ? std::nullopt : PLXIntegerID(reply["dsid"]);
    if (!usable || !dsid)
        return vyra::Error(kErrorDomain, 0);
    return PLXFilerToken(formResponseID, token.string(), *dsid);
}
