#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/net/UrlRequest.h"
#include "platform/runtime/TaskQueues.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

class UrlSession;

enum class UrlSessionTaskState { Running, Suspended, Canceling, Completed };

// One load. cancel() ends it with kErrorCancelled unless it has already finished; the completion runs once.
// Its identifier is unique within its session (for a background session, across relaunches too).
class UrlSessionTask : public Object {
public:
    std::string className() const override { return "UrlSessionTask"; }
    virtual void cancel() = 0;
    // Starts a suspended task; nothing for one already started.
    virtual void resume() = 0;
    virtual const UrlRequest& originalRequest() const = 0;
    virtual bool isFinished() const = 0;
    virtual uint64_t taskIdentifier() const = 0;
    virtual UrlSessionTaskState state() const = 0;
    virtual bool isUpload() const = 0;
    virtual int64_t countOfBytesSent() const = 0;
    virtual int64_t countOfBytesExpectedToSend() const = 0;
    // The answer, once the load has one (any status).
    virtual std::optional<HttpUrlResponse> response() const = 0;
};

using UrlSessionTaskPtr = std::shared_ptr<UrlSessionTask>;

// Hears the tasks of a session made with a delegate, on the session's delegate queue. A completion "without
// error" means an answer arrived, whatever its status; read it from the task.
class UrlSessionDelegate {
public:
    virtual ~UrlSessionDelegate() = default;
    // Bytes sent since the last call, in all, and the body's size.
    virtual void urlSessionTaskDidSendBodyData(UrlSession&, const UrlSessionTaskPtr&, int64_t, int64_t, int64_t) { }
    virtual void urlSessionTaskDidCompleteWithError(UrlSession&, const UrlSessionTaskPtr&, const std::optional<Error>&)
    {
    }
    // After the outcomes that waited for a background session made again have all been delivered.
    virtual void urlSessionDidFinishEventsForBackgroundSession(UrlSession&) { }
    virtual void urlSessionDidBecomeInvalidWithError(UrlSession&, const std::optional<Error>&) { }
};

// What a streaming data task hears before its completion, on its callback queue, in this order.
struct UrlSessionStreamHandlers {
    // The answer, once its header has arrived, with the certificates the server showed in its TLS handshake
    // (DER, leaf first; none over plain HTTP).
    std::function<void(const HttpUrlResponse& response, std::vector<Data> serverCertificates)> response;
    // Each piece of the body as it arrives.
    std::function<void(Data piece)> data;
};

// How a session loads. A background session's transfers belong to the platform: they go on when the session
// (or the process) goes away, a journal under the root keeps them, and a session made again with the same
// identifier lists them and receives the outcomes that waited.
struct UrlSessionConfiguration {
    static UrlSessionConfiguration defaultSessionConfiguration() { return {}; }
    static UrlSessionConfiguration backgroundSessionConfigurationWithIdentifier(std::string identifier);

    // A size no portal's answer comes near: past it a body is not held in memory.
    static constexpr int64_t kDefaultMaximumBodyBytesInMemory = int64_t(64) << 20;
    // A week.
    static constexpr double kDefaultTimeoutIntervalForResource = 7 * 24 * 3600;

    // Empty for a default session.
    std::string identifier;
    // Sent with every request of the session; a request's own field of the same name wins.
    HttpHeaderFields httpAdditionalHeaders;
    UrlRequestCachePolicy requestCachePolicy = UrlRequestCachePolicy::UseProtocolCachePolicy;
    // The longest a task may take in all, however steadily it moves; a request's own time-out is the longest it
    // may wait without progress.
    double timeoutIntervalForResource = kDefaultTimeoutIntervalForResource;
    // An answer's body larger than this ends its task with kErrorBodyTooLarge, and its transfer stops (a
    // streaming task holds none of its body).
    int64_t maximumBodyBytesInMemory = kDefaultMaximumBodyBytesInMemory;

    bool isBackground() const { return !identifier.empty(); }
};

// URL loading over HTTP and HTTPS on libcurl's multi interface. Every transfer of the process runs on one
// serial platform queue ("com.vyra.urlsession"), which drives the multi handle while transfers are in flight
// and is idle otherwise, so a test's runUntilIdle() returns once the answers are in. The time-out of a request
// is the longest wait without progress (for the connection, then for the next bytes either way), never a
// limit on the whole load, which is the session's resource time-out. Certificates are always verified; tests add their
// throw-away server's certificate as a trusted anchor. Requests are refused while the phone's simulated network is
// unreachable. The shared session answers each data task's own completion; a session made with a configuration and a
// delegate tells the delegate of its upload tasks' progress and outcomes on its delegate queue, in order.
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
        // An answer's body past the session's maximumBodyBytesInMemory.
        kErrorBodyTooLarge = 9,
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
    // A session whose delegate (held weakly) hears its tasks on `delegateQueue` (a new serial queue when none).
    static std::shared_ptr<UrlSession> sessionWithConfiguration(UrlSessionConfiguration configuration,
        std::weak_ptr<UrlSessionDelegate> delegate = {}, TaskQueuePtr delegateQueue = nullptr);
    ~UrlSession() override;
    std::string className() const override { return "UrlSession"; }
    const UrlSessionConfiguration& configuration() const { return m_configuration; }
    const TaskQueuePtr& delegateQueue() const { return m_delegateQueue; }
    std::shared_ptr<UrlSessionDelegate> delegate() const { return m_delegate.lock(); }

    // Starts the load at once. The completion runs on `callbackQueue` (the main queue when none): with the
    // answer (any status) and its body, or with an error and no answer.
    UrlSessionTaskPtr dataTaskWithRequest(
        const UrlRequest& request, Completion completion, TaskQueuePtr callbackQueue = nullptr);

    // As dataTaskWithRequest, but the answer and each piece of its body go to `handlers` as they arrive, and the
    // completion that follows has no body. A cancelled task hears nothing more of its body.
    UrlSessionTaskPtr streamingDataTaskWithRequest(const UrlRequest& request, UrlSessionStreamHandlers handlers,
        Completion completion, TaskQueuePtr callbackQueue = nullptr);

    // Sends the file's bytes as the body. Suspended until resume(); progress and outcome reach the delegate.
    UrlSessionTaskPtr uploadTaskWithRequestFromFile(const UrlRequest& request, const std::filesystem::path& file);
    using TasksCompletion = std::function<void(std::vector<UrlSessionTaskPtr> dataTasks,
        std::vector<UrlSessionTaskPtr> uploadTasks, std::vector<UrlSessionTaskPtr> downloadTasks)>;
    // The session's tasks not yet completed, on the delegate queue.
    void getTasksWithCompletionHandler(TasksCompletion completion);

    // The journal of a background session ("/var/db/urlsessions/<identifier>.plist" under the root, readable by
    // the user only). It keeps no header field: those of each task are an item of the secret item store
    // (service kJournalHeadersService), read back when the task starts again.
    static std::filesystem::path journalPath(const std::string& identifier);
    static constexpr const char* kJournalHeadersService = "com.vyra.urlsession.headers";
    // Tests: the platform forgets its background transfers as at the end of the process (they stop, unheard);
    // the journals stay, so a session made again resumes them.
    static void endBackgroundTransfersForTesting();

    // The platform's own anchors: every ".pem" file in this folder under the root is trusted besides the
    // system's.
    static constexpr const char* kAnchorsFolder = "/etc/vyra/anchors";
    // PEM certificates trusted besides the system's anchors (tests' local servers).
    static void addTrustedCertificatePem(const std::string& pem);
    // Takes back one certificate added (one addition of it, when added more than once).
    static void removeTrustedCertificatePem(const std::string& pem);
    static void removeAllTrustedCertificates();
    // Connections to `host` (any port) go to address:port instead, the URL, its host field and the certificate
    // check unchanged: tests point the configured service names at their local server.
    static void addResolveOverride(const std::string& host, const std::string& address, int port);
    // The resolve file under the root, read at each transfer after the in-process overrides: each line
    // "HOST ADDRESS:PORT" (an IPv4 address) sends connections to HOST, whatever port the URL names, to
    // ADDRESS:PORT, so test servers of another process reach this one. Bad lines are logged and skipped.
    static constexpr const char* kResolveFile = "/etc/vyra/hosts";
    static void removeResolveOverride(const std::string& host, const std::string& address, int port);
    static void removeAllResolveOverrides();
    // Transfers started and not yet finished.
    static size_t activeTransferCount();

    struct Engine;

private:
    UrlSession(UrlSessionConfiguration configuration, std::weak_ptr<UrlSessionDelegate> delegate,
        TaskQueuePtr delegateQueue, std::string group);

    UrlSessionConfiguration m_configuration;
    std::weak_ptr<UrlSessionDelegate> m_delegate;
    TaskQueuePtr m_delegateQueue;
    // The engine's name for this session's tasks: the background identifier, or one of this session's own.
    std::string m_group;
};

}
