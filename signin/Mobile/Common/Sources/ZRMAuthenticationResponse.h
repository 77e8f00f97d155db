#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The end of one authentication: the service ticket and the signed-in user, or the error.
class ZRMAuthenticationResponse {
public:
    virtual ~ZRMAuthenticationResponse() = default;

    const std::optional<std::string>& token() const { return m_token; }
    void setToken(std::optional<std::string> token) { m_token = std::move(token); }
    const std::optional<vyra::Error>& error() const { return m_error; }
    void setError(std::optional<vyra::Error> error) { m_error = std::move(error); }
    // As the server's token states it (lower case).
    const std::optional<std::string>& userName() const { return m_userName; }
    void setUserName(std::optional<std::string> userName) { m_userName = std::move(userName); }
    // Never set by this library.
    const std::optional<std::string>& responseUrl() const { return m_responseUrl; }
    void setResponseUrl(std::optional<std::string> url) { m_responseUrl = std::move(url); }

private:
    std::optional<std::string> m_token;
    std::optional<vyra::Error> m_error;
    std::optional<std::string> m_userName;
    std::optional<std::string> m_responseUrl;
};

class ZRMAuthenticationResponseImpl : public ZRMAuthenticationResponse {
public:
    // Never set in the authentication flow.
    const std::optional<vyra::Dictionary>& rawResponseData() const { return m_rawResponseData; }
    void setRawResponseData(std::optional<vyra::Dictionary> data) { m_rawResponseData = std::move(data); }

private:
    std::optional<vyra::Dictionary> m_rawResponseData;
};
