#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/UrlRequest.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vyra {

class RunLoop;
class UrlSessionTask;
class UrlConnection;

// Where a server asks for credentials.
struct UrlProtectionSpace {
    static constexpr const char* kAuthenticationMethodServerTrust = "ServerTrust";
    static constexpr const char* kProtocolHttps = "https";
    static constexpr const char* kProtocolHttp = "http";

    std::string host;
    int port = 0;
    std::string protocol;
    std::string realm;
    std::string authenticationMethod;
    bool receivesCredentialSecurely = false;
    bool isProxy = false;
    std::string proxyType;
    // The certificates the server showed in its TLS handshake (DER, leaf first).
    std::vector<Data> serverTrust;
};

// An answer to a challenge: the trust the delegate accepts.
struct UrlCredential {
    std::vector<Data> trust;
};

// Hears one connection, on the run loop and mode it is scheduled in, in this order: the server-trust challenge
// (https, once the handshake has shown the server's certificates), the response, the body in pieces as they
// arrive, then the finish; or a failure. Nothing follows a cancel.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;
    virtual bool connectionCanAuthenticateAgainstProtectionSpace(UrlConnection&, const UrlProtectionSpace&)
    {
        return false;
    }
    // None: go on without a credential; the platform decides (it verifies every server certificate itself).
    virtual std::optional<UrlCredential> connectionDidReceiveAuthenticationChallenge(
        UrlConnection&, const UrlProtectionSpace&)
    {
        return std::nullopt;
    }
    virtual void connectionDidReceiveResponse(UrlConnection&, const HttpUrlResponse&) { }
    virtual void connectionDidReceiveData(UrlConnection&, const Data&) { }
    virtual void connectionDidFinishLoading(UrlConnection&) { }
    virtual void connectionDidFailWithError(UrlConnection&, const Error&) { }
};

// One load over UrlSession whose events arrive on a run loop in a mode, as a delegate connection. Made idle;
// start() loads (again, when called again); the events go to the first loop and mode scheduled when each
// arrives. Offline (HostReachability) it fails with UrlSession::kErrorNotConnectedToInternet and sends nothing.
//
//   auto connection = UrlConnection::create(request, delegate);
//   connection->scheduleInRunLoopForMode(RunLoop::main(), RunLoop::kDefaultMode);
//   connection->start();
class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
public:
    static std::shared_ptr<UrlConnection> create(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate);
    ~UrlConnection();

    void scheduleInRunLoopForMode(RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoopForMode(RunLoop& loop, const std::string& mode);
    void start();
    // No event follows, whatever was under way.
    void cancel();
    const UrlRequest& originalRequest() const { return m_request; }

    // The platform's text for an HTTP status code ("not found").
    static std::string localizedStringForStatusCode(long statusCode);

private:
    UrlConnection(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate);
    // Performs `event` on the first loop scheduled, unless the load it belongs to was cancelled or replaced.
    void deliver(uint64_t generation, std::function<void(UrlConnection&, UrlConnectionDelegate&)> event);

    UrlRequest m_request;
    std::weak_ptr<UrlConnectionDelegate> m_delegate;
    mutable std::mutex m_mutex;
    std::vector<std::pair<RunLoop*, std::string>> m_schedule;
    // Each start() and cancel() begins a new generation; events of an older one are dropped.
    uint64_t m_generation = 0;
    std::shared_ptr<UrlSessionTask> m_task;
};

}
