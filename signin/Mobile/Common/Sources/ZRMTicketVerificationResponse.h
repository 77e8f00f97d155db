#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <any>
#include <cstdint>
#include <optional>
#include <variant>

// The person's number of a verified ticket: the reply's "pid" as an unsigned number when it yields one, else the
// value as it came.
using ZRMPersonDSID = std::variant<vyra::Value, uint64_t>;

// The end of one ticket verification.
class ZRMTicketVerificationResponse {
public:
    virtual ~ZRMTicketVerificationResponse() = default;

    // Derived from the reply's "pid" on each read: a number as it is; a text that yields an unsigned 64-bit
    // value, or a signed one of 0 or more, as that unsigned number; anything else unchanged.
    ZRMPersonDSID personDSID() const;
    const std::optional<vyra::Dictionary>& rawResponseData() const { return m_rawResponseData; }
    const std::optional<vyra::Error>& error() const { return m_error; }
    const std::any& userInfo() const { return m_userInfo; }

protected:
    std::optional<vyra::Dictionary> m_rawResponseData;
    std::optional<vyra::Error> m_error;
    std::any m_userInfo;
};

class ZRMTicketVerificationResponseImpl : public ZRMTicketVerificationResponse {
public:
    void setRawResponseData(std::optional<vyra::Dictionary> data) { m_rawResponseData = std::move(data); }
    void setError(std::optional<vyra::Error> error) { m_error = std::move(error); }
    void setUserInfo(std::any userInfo) { m_userInfo = std::move(userInfo); }
};
