#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <string>

// The authorisation for one archive upload.
class PLXFilerToken {
public:
    static constexpr const char* kErrorDomain = "PLXFilerErrorDomain";

    PLXFilerToken(int64_t formResponseID, std::string token, int64_t dsid)
        : m_formResponseID(formResponseID)
        , m_token(std::move(token))
        , m_dsid(dsid)
    {
    }

    // The token reply for a response: a dictionary without a non-zero "error_code", whose "token" is a
    // non-empty text without control characters (it becomes a header) and whose "dsid" is an integer.
    static vyra::Result<PLXFilerToken> fromReply(const vyra::Value& reply, int64_t formResponseID);

    int64_t formResponseID() const { return m_formResponseID; }
    const std::string& token() const { return m_token; }
    int64_t dsid() const { return m_dsid; }

private:
    int64_t m_formResponseID;
    std::string m_token;
    int64_t m_dsid;
};
