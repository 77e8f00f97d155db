/*
 * Builds the request body as a chain in which each entry is added only if those before it had
 * values: a request with an app ID but no key yields just "u" and "m", even when a token is set.
 */
#include "signin/Mobile/Common/Sources/ZRMHTTPTicketVerificationHandler.h"

#include "platform/foundation/LocaleServices.h"

vyra::Dictionary ZRMHTTPTicketVerificationHandler::requestBody()
{
    vyra::Dictionary body { { "u", vyra::Value(vyra::LocaleServices::currentLocaleIdentifier()) } };
    if (!m_request || !m_request->appID())
        return body;
    body["m"] = vyra::Value(*m_request->appID());
    if (!m_request->appIDKey())
        return body;
    body["n"] = vyra::Value(*m_request->appIDKey());
    if (!m_request->token())
        return body;
    body["st"] = vyra::Value(*m_request->token());
    if (!m_request->userName())
        return body;
    body["b"] = vyra::Value(*m_request->userName());
    return body;
}
