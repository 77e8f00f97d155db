#pragma once

#include "feedback/core/net/PLXBoxedRequest.h"
#include "platform/foundation/Result.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/TaskQueues.h"

#include <filesystem>
#include <optional>

enum PLXHTTPClientType : uint64_t {
    PLXHTTPClientTypeDefault = 0,
    PLXHTTPClientTypeBackground = 1,
};

enum PLXHTTPParameterEncoding : int64_t {
    PLXHTTPParameterEncodingJSON = 2,
};

// The app's HTTP layer for the portal: the portal's headers on every request, success by status 200-299, the
// portal's error objects as error records, and a session that expired handed over for a new sign-in.
class PLXHTTPClient : public vyra::Object {
public:
    static constexpr const char* kHTTPErrorDomain = "HTTPErrorDomain";
    static constexpr const char* kSessionDidBecomeInvalidNotification = "PLXSessionDidBecomeInvalidNotification";
    static constexpr int64_t kSessionExpiredCode = 16;
    static constexpr const char* kUploadProgressNotification = "PLXUploadProgressNotification";
    static constexpr const char* kUploadSucceededNotification = "PLXUploadSucceededNotification";
    static constexpr const char* kUploadFailedNotification = "PLXUploadFailedNotification";
    static constexpr const char* kBackgroundTasksDispatchedNotification = "PLXBackgroundTasksDispatchedNotification";
    // The background session's identifier when the main bundle names none.
    static constexpr const char* kDefaultBundleIdentifier = "com.quelm.ondrel.Plexa";

    using SuccessBlock = PLXBoxedRequest::SuccessBlock;
    using ErrorBlock = PLXBoxedRequest::ErrorBlock;
    using JSONBlock = std::function<void(const vyra::Value& json)>;

    // Type 1 runs the background session named by the main bundle's identifier: its uploads go on without the
    // client, and a client made again receives their outcomes as the upload notifications.
    explicit PLXHTTPClient(uint64_t clientType = PLXHTTPClientTypeDefault);
    ~PLXHTTPClient() override;
    std::string className() const override { return "PLXHTTPClient"; }

    // "Plexa/<version> (Vyra <product version> (Build <build>))".
    static std::string userAgent();
    // A request with the two headers every request of the client carries.
    vyra::UrlRequest requestForURL(const std::string& url) const;

    void dataForURLRequest(const vyra::UrlRequest& request, SuccessBlock success, ErrorBlock error);
    // Sends a request handed over after an expired session; a second expired session ends in its error block.
    void replayBoxedRequest(const std::shared_ptr<PLXBoxedRequest>& boxed);
    void jsonForURLRequest(const vyra::UrlRequest& request, JSONBlock success, ErrorBlock error);
    void jsonForURL(const std::string& url, JSONBlock success, ErrorBlock error);
    void postToURL(const std::string& url, const std::optional<vyra::Dictionary>& parameters, int64_t encoding,
        SuccessBlock success, ErrorBlock error);
    void putToURL(const std::string& url, const std::optional<vyra::Dictionary>& parameters, int64_t encoding,
        SuccessBlock success, ErrorBlock error);
    void performHTTPMethod(const std::string& method, const std::string& url,
        const std::optional<vyra::Dictionary>& parameters, int64_t encoding, SuccessBlock success, ErrorBlock error);
    void deleteResourceAtURL(const std::string& url, SuccessBlock success, ErrorBlock error);

    // What an answer means: success for a status of 200-299; otherwise the "HTTPErrorDomain" error with the
    // portal's records, and the first record saying the session expired.
    struct ReplyOutcome {
        std::optional<vyra::Error> failure;
        std::optional<vyra::Error> expired;
    };
    static ReplyOutcome outcomeOfReply(const vyra::HttpUrlResponse& response, const vyra::Data& body);

    static vyra::Result<std::optional<vyra::Data>> bodyDataForParameters(
        const std::optional<vyra::Dictionary>& parameters, int64_t encoding);
    static std::string contentTypeForParameterEncoding(int64_t encoding);

    // Starts sending the file as the request's body (type 1 only; none otherwise): progress and outcome come as
    // notifications on the default centre, a status outside 200-299 being a failure ("HTTPErrorDomain").
    vyra::UrlSessionTaskPtr beginUploadWithRequestFromFileURL(
        const vyra::UrlRequest& request, const std::filesystem::path& file);
    void getOngoingTasks(vyra::UrlSession::TasksCompletion completion);
    const std::shared_ptr<vyra::UrlSession>& session() const { return m_session; }

    // The queue every reply of this client arrives on (serial, off the main thread).
    const vyra::TaskQueuePtr& callbackQueue() const { return m_queue; }

private:
    void send(const std::shared_ptr<PLXBoxedRequest>& boxed, bool replay);
    void handleReply(const std::shared_ptr<PLXBoxedRequest>& boxed, bool replay, const vyra::Data& body,
        const std::optional<vyra::HttpUrlResponse>& response, const std::optional<vyra::Error>& error);

    uint64_t m_type;
    vyra::TaskQueuePtr m_queue;
    std::shared_ptr<vyra::UrlSessionDelegate> m_sessionDelegate;
    std::shared_ptr<vyra::UrlSession> m_session;
};
