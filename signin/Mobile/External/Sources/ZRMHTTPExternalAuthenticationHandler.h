#pragma once

#include "signin/Mobile/Common/Sources/ZRMHTTPAuthenticationHandler.h"

// The authentication exchange of client apps: it keeps the password for the engine to read back with the reply,
// and stores a newer server certificate the reply carries, when it is trusted.
class ZRMHTTPExternalAuthenticationHandler : public ZRMHTTPAuthenticationHandler {
public:
    void didStopWithResponse(const vyra::Dictionary& response) override;
    // Stores "dp" with version "t" for the token's realm when "t" differs from the stored version and the
    // certificate chains to the realm anchors and is valid now; anything else leaves the stored key.
    void updatePublicKeyWithResponse(const vyra::Dictionary& response);

    const std::string& password() const { return m_password; }
    void setPassword(std::string password) { m_password = std::move(password); }

private:
    std::string m_password;
};
