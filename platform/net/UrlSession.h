#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vyra {

// One load. cancel() ends it with kErrorCancelled unless it has already finished; the completion runs once.
class UrlSessionTask {
public:
    virtual ~UrlSessionTask() = default;
    virtual void cancel() = 0;
    virtual const UrlRequest& originalRequest() const = 0;
    virtual bool isFinished() const = 0;
};

using UrlSessionTaskPtr = std::shared_ptr<UrlSessionTask>;

// URL loading over HTTP and HTTPS on libcurl's multi interface. Every transfer of the process runs on one
// serial platform queue ("com.vyra.urlsession"), which drives the multi handle while transfers are in flight
// and is idle otherwise, so a test's runUntilIdle() returns once the answers are in. The time-out of a request
// is the transfer's own I/O deadline. Certificates are always verified; tests add their throw-away server's
// certificate as a trusted anchor. Requests are refused while the phone's simulated network is unreachable.
//
//   UrlRequest request("https://terms.example/terms", UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, 30);
//   UrlSession::shared()->dataTaskWithRequest(request, [](Data body, auto response, auto error) { ... });
class UrlSession : public Object {
public:
    static constexpr const char* kErrorDomain = "vyra.UrlLoading";
    // Transport failures: the connection codes are negative, the rest are this platform's own.
    enum ErrorCode : int64_t {
        kErrorBadUrl = 1,
        kErrorCancelled = 2,
        kErrorSecureConnectionFailed = 5,
        kErrorTransferFailed = 7,
        // A load refused before anything was sent because it would carry a secret over plain HTTP.
        kErrorInsecureLoadRefused = 8,
        kErrorTimedOut = -1001,
        kErrorCannotFindHost = -1003,
        kErrorCannotConnect = -1004,
        kErrorConnectionLost = -1005,
        kErrorDNSLookupFailed = -1006,
        kErrorNotConnectedToInternet = -1009,
    };
    // Error detail: the URL that failed.
    static constexpr const char* kFailingUrlKey = "failingURL";

    using Completion = std::function<void(Data body, std::optional<HttpUrlResponse> response, std::optional<Error>)>;

    static std::shared_ptr<UrlSession> shared();
    std::string className() const override { return "UrlSession"; }

    // Starts the load at once. The completion runs on `callbackQueue` (the main queue when none): with the
    // answer (any status) and its body, or with an error and no answer.
    UrlSessionTaskPtr dataTaskWithRequest(
        const UrlRequest& request, Completion completion, TaskQueuePtr callbackQueue = nullptr);

    // PEM certificates trusted besides the system's anchors (tests' local servers).
    static void addTrustedCertificatePem(const std::string& pem);
    static void removeAllTrustedCertificates();
    // Connections to `host` (any port) go to address:port instead, the URL, its host field and the certificate
    // check unchanged: tests point the configured service names at their local server.
    static void addResolveOverride(const std::string& host, const std::string& address, int port);
    static void removeAllResolveOverrides();
    // Transfers started and not yet finished.
    static size_t activeTransferCount();

    struct Engine;
};

}
