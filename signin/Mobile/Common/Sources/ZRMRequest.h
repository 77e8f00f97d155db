/*
 * Declares static factories that hand out request records as shared pointers to their base types,
 * so callers need not name the implementing classes.
 */
#pragma once

#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationRequest.h"

#include <memory>

// Makes the request records a client fills in.
class ZRMRequest {
public:
    static std::shared_ptr<ZRMExternalAuthenticationRequest> authenticationRequest();
    static std::shared_ptr<ZRMExternalAuthenticationRequest> externalAuthenticationRequest();
    static std::shared_ptr<ZRMTicketVerificationRequest> ticketVerificationRequest();
};
