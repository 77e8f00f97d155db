#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

#include <functional>

// One request with its callbacks, so that it can be sent again after a new sign-in.
class PLXBoxedRequest : public vyra::Object {
public:
    using SuccessBlock = std::function<void(const vyra::Data& body)>;
    using ErrorBlock = std::function<void(const vyra::Error& error)>;

    PLXBoxedRequest(vyra::UrlRequest request, SuccessBlock successBlock, ErrorBlock errorBlock)
        : m_request(std::move(request))
        , m_successBlock(std::move(successBlock))
        , m_errorBlock(std::move(errorBlock))
    {
    }
    std::string className() const override { return "PLXBoxedRequest"; }

    const vyra::UrlRequest& request() const { return m_request; }
    const SuccessBlock& successBlock() const { return m_successBlock; }
    const ErrorBlock& errorBlock() const { return m_errorBlock; }

    // The one who replays the request claims it while the hand-over is posted; unclaimed, it fails at once.
    void claim() { m_claimed = true; }
    bool isClaimed() const { return m_claimed; }
    // The reply that expired the session: what a replay that never happens ends with.
    void setPendingError(vyra::Error error) { m_pendingError = std::move(error); }
    // Ends a request that will not be replayed: its error block with the pending error.
    void fail()
    {
        if (m_errorBlock)
            m_errorBlock(m_pendingError);
    }

private:
    vyra::UrlRequest m_request;
    SuccessBlock m_successBlock;
    ErrorBlock m_errorBlock;
    bool m_claimed = false;
    vyra::Error m_pendingError;
};
