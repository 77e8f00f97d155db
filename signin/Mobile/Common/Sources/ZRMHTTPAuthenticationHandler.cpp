/*
 * Builds the body of an authentication request from the token and the realm's keys, and repeats a
 * try that failed on the connection. The try counter, the start time and the shrinking time-out
 * are the retry state: launchMethodInvocation opens a try, didStopWithError decides on another,
 * and resetRetryState closes the exchange. An infinite start time means that no try is running,
 * which makes the next error final.
 */
#include "signin/Mobile/Common/Sources/ZRMHTTPAuthenticationHandler.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/LocaleServices.h"
#include "platform/net/UrlSession.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMFactory.h"
#include "signin/Mobile/Common/Sources/ZRMProvisionManagerProtocol.h"

vyra::Dictionary ZRMHTTPAuthenticationHandler::requestBody()
{
    vyra::Dictionary body { { "u", vyra::Value(vyra::LocaleServices::currentLocaleIdentifier()) } };
    auto factory = ZRMFactory::defaultFactory();
    auto provision = factory ? factory->provisionManager() : nullptr;
    auto realmName = realm().value_or("");
    auto publicKey = provision ? provision->publicKeyForRealm(realmName) : nullptr;
    auto identity = provision ? provision->deviceIdentityForRealm(realmName) : nullptr;
    // The raw pointers stay valid because publicKey and identity own the objects until the
    // function returns. Either may be null when no provision manager or key is found.
    auto envelope
        = m_token ? m_token->tokenEnvelopeWithPublicKeyDeviceIdentity(publicKey.get(), identity.get()) : std::nullopt;
    // An entry without value ends the dictionary.
    if (!envelope)
        return body;
    if (ZRFLogSettingsGetLevelMask() & (1u << kZRFLogDebug)) {
        ZRF_LOG(kZRFLogDebug, "---------------------Token after encryption---------------------");
        ZRF_LOG(kZRFLogDebug, "%s", vyra::Value(*envelope).description().c_str());
        ZRF_LOG(kZRFLogDebug, "%s", std::string(64, '-').c_str());
    }
    body["za"] = vyra::Value(*envelope);
    body["pv"] = vyra::Value(m_policyVersion);
    if (m_token->dsKeyVersion())
        body["t"] = vyra::Value(*m_token->dsKeyVersion());
    return body;
}

void ZRMHTTPAuthenticationHandler::resetRetryState()
{
    m_tryCounter = 0;
    m_startInvocationDate = kIdle;
    // The time-out had been reduced by failed tries, so it returns to the request's own value; 0
    // makes the next launch take kDefaultTimeout.
    setTimeout(m_request ? m_request->serverResponseTimeout().value_or(0) : 0);
}

void ZRMHTTPAuthenticationHandler::didReceiveResponse(const vyra::Dictionary& response)
{
    // Must come before the reply is handled: with the start time idle again, an error found in the
    // reply goes straight to the caller instead of being retried.
    resetRetryState();
    if (response.count("ec") || response.count("pt")) {
        ZRMHTTPHandler::didReceiveResponse(response);
        return;
    }
    didStopWithError(vyra::Error(kHTTPServerErrorDomain, -1,
        vyra::Dictionary { { kZRMFailureReasonKey, vyra::Value(ZRMBaseLocale::localizedString(kMalformedReply)) } }));
}

void ZRMHTTPAuthenticationHandler::launchMethodInvocation()
{
    if (timeout() < 1)
        setTimeout(kDefaultTimeout);
    ++m_tryCounter;
    m_startInvocationDate = vyra::Clock::now();
    ZRMHTTPHandler::launchMethodInvocation();
}

bool ZRMHTTPAuthenticationHandler::isConnectionError(const vyra::Error& error)
{
    if (error.domain != vyra::UrlSession::kErrorDomain)
        return false;
    // The accepted codes are -1009 to -1003 without -1007. A failure with -1001 is therefore not
    // retried, although convertToZRMError still reports it as a network failure.
    return error.code >= -1009 && error.code <= -1003 && error.code != -1007;
}

bool ZRMHTTPAuthenticationHandler::shouldRetryMethodInvocationAfterError(const vyra::Error& error)
{
    // The tries share one time budget: with 60 seconds and a failure after 10, the next try gets
    // 50. After the third failure the counter is 3, above kMaximumRetries, and the error is final.
    if (m_startInvocationDate != kIdle)
        setTimeout(timeout() - (vyra::Clock::now() - m_startInvocationDate));
    if (m_tryCounter <= kMaximumRetries && isConnectionError(error) && timeout() > kMinimumRemainingTime)
        return true;
    resetRetryState();
    return false;
}

void ZRMHTTPAuthenticationHandler::didStopWithError(const vyra::Error& error)
{
    // Only a failed try asks for another; a failed reply has reset the state already.
    if (m_startInvocationDate != kIdle && shouldRetryMethodInvocationAfterError(error)) {
        ZRF_LOG(kZRFLogInfo, "Re-try perform authentication with attempt - %i", m_tryCounter);
        launchMethodInvocation();
        return;
    }
    ZRMHTTPHandler::didStopWithError(error);
}
