#pragma once

#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationRequest.h"

// Asks the sign-in service whether a service ticket is valid; the reply carries the person's number "pid".
class ZRMHTTPTicketVerificationHandler : public ZRMHTTPHandler {
public:
    static std::shared_ptr<ZRMHTTPTicketVerificationHandler> handlerWithRequest(
        std::shared_ptr<ZRMTicketVerificationRequest> request)
    {
        auto handler = create<ZRMHTTPTicketVerificationHandler>();
        handler->m_request = std::move(request);
        return handler;
    }

    // {"u", "m", "n", "st", "b"}; an entry without value ends it.
    vyra::Dictionary requestBody() override;
    const std::shared_ptr<ZRMTicketVerificationRequest>& request() const { return m_request; }

private:
    std::shared_ptr<ZRMTicketVerificationRequest> m_request;
};
