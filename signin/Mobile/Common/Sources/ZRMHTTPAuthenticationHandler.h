#pragma once

#include "signin/Mobile/Common/Sources/ZRMAuthenticationRequest.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"
#include "signin/Mobile/Common/Sources/ZRMInitialToken.h"

#include <limits>

// One authentication exchange: the initial token's envelope for the realm's server key goes out, the reply's
// encrypted single-sign-on token comes back. Connection failures are tried again, at most three tries in all and
// all of them within the request's time-out.
class ZRMHTTPAuthenticationHandler : public ZRMHTTPHandler {
public:
    static constexpr const char* kDefaultPolicyVersion = "1.0";
    static constexpr int kMaximumRetries = 2;
    // A try is only worth making with more time than this left.
    static constexpr double kMinimumRemainingTime = 1;
    static constexpr double kIdle = std::numeric_limits<double>::infinity();

    template <typename Kind = ZRMHTTPAuthenticationHandler>
    static std::shared_ptr<Kind> handlerWithToken(std::shared_ptr<ZRMInitialToken> token)
    {
        auto handler = create<Kind>();
        handler->setToken(std::move(token));
        return handler;
    }
    template <typename Kind = ZRMHTTPAuthenticationHandler>
    static std::shared_ptr<Kind> handlerWithRequest(std::shared_ptr<ZRMBaseAuthenticationRequest> request)
    {
        auto handler = create<Kind>();
        handler->setRequest(std::move(request));
        return handler;
    }

    vyra::Dictionary requestBody() override;
    void didReceiveResponse(const vyra::Dictionary& response) override;
    void launchMethodInvocation() override;
    void didStopWithError(const vyra::Error& error) override;
    static bool isConnectionError(const vyra::Error& error);
    // Called on every failed try: takes the try's time off the time-out and tells whether to try again.
    bool shouldRetryMethodInvocationAfterError(const vyra::Error& error);

    const std::shared_ptr<ZRMInitialToken>& token() const { return m_token; }
    void setToken(std::shared_ptr<ZRMInitialToken> token) { m_token = std::move(token); }
    const std::string& policyVersion() const { return m_policyVersion; }
    void setPolicyVersion(std::string version) { m_policyVersion = std::move(version); }
    const std::shared_ptr<ZRMBaseAuthenticationRequest>& request() const { return m_request; }
    void setRequest(std::shared_ptr<ZRMBaseAuthenticationRequest> request) { m_request = std::move(request); }
    std::optional<std::string> realm() const { return m_request ? m_request->realm() : std::nullopt; }
    int tryCounter() const { return m_tryCounter; }
    // Platform-clock seconds; kIdle between exchanges.
    double startInvocationDate() const { return m_startInvocationDate; }

private:
    void resetRetryState();

    std::shared_ptr<ZRMInitialToken> m_token;
    std::string m_policyVersion = kDefaultPolicyVersion;
    std::shared_ptr<ZRMBaseAuthenticationRequest> m_request;
    int m_tryCounter = 0;
    double m_startInvocationDate = kIdle;
};
