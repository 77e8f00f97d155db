/*
 * Creates a new request record on each call; the plain and the external authentication request are
 * made from the same implementing class.
 */
#include "signin/Mobile/Common/Sources/ZRMRequest.h"

std::shared_ptr<ZRMExternalAuthenticationRequest> ZRMRequest::authenticationRequest()
{
    return std::make_shared<ZRMExternalAuthenticationRequestImpl>();
}

std::shared_ptr<ZRMExternalAuthenticationRequest> ZRMRequest::externalAuthenticationRequest()
{
    return std::make_shared<ZRMExternalAuthenticationRequestImpl>();
}

std::shared_ptr<ZRMTicketVerificationRequest> ZRMRequest::ticketVerificationRequest()
{
    return std::make_shared<ZRMTicketVerificationRequestImpl>();
}
