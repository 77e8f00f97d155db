// Portal requests and the handling of their replies.
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "feedback/core/net/PLXNetworkActivityIndicator.h"
#include "feedback/core/settings/PLXSharedConstants.h"
#include "feedback/core/settings/uPLXNetworkLogger.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/EventCenter.h"

namespace {

// Flattens an error into plain values, since notification details and the details of another error
// are dictionaries of values.
vyra::Value errorAsValue(const vyra::Error& error)
{
    return vyra::Value(vyra::Dictionary { { "domain", vyra::Value(error.domain) }, { "code", vyra::Value(error.code) },
        { "details", vyra::Value(error.details) } });
}

vyra::Value responseAsValue(const vyra::HttpUrlResponse& response)
{
    return vyra::Value(vyra::Dictionary {
        { "url", vyra::Value(response.url) }, { "statusCode", vyra::Value(int64_t(response.statusCode)) } });
}

// The HTTP status becomes the error code, and the reply's body travels along under "data" so that
// receivers can still read it.
vyra::Error httpError(const vyra::HttpUrlResponse& response, const vyra::Data& body)
{
    return vyra::Error(PLXHTTPClient::kHTTPErrorDomain, response.statusCode,
        vyra::Dictionary { { "response", responseAsValue(response) }, { "data", vyra::Value(body) } });
}

// The background session's events as the app's upload notifications.
class PLXBackgroundSessionDelegate : public vyra::UrlSessionDelegate {
public:
    void urlSessionTaskDidSendBodyData(
        vyra::UrlSession&, const vyra::UrlSessionTaskPtr& task, int64_t, int64_t, int64_t) override
    {
        // Only the task is posted; the byte counts of the callback are not passed on.
        vyra::EventCenter::defaultCenter().post(PLXHTTPClient::kUploadProgressNotification, task);
    }
    void urlSessionTaskDidCompleteWithError(
        vyra::UrlSession&, const vyra::UrlSessionTaskPtr& task, const std::optional<vyra::Error>& error) override
    {
        // Works on a copy, so that a transfer without an error but with a bad or missing response
        // can be turned into a failure.
        auto failure = error;
        auto response = task->response();
        // An answer is not a success by itself: the submission host says no with its status.
        if (!failure && (!response || !response->isSuccess()))
            failure = response ? httpError(*response, {})
                               : vyra::Error(vyra::UrlSession::kErrorDomain, vyra::UrlSession::kErrorTransferFailed);
        if (!failure) {
            vyra::EventCenter::defaultCenter().post(PLXHTTPClient::kUploadSucceededNotification, task);
            return;
        }
        vyra::EventCenter::defaultCenter().post(
            PLXHTTPClient::kUploadFailedNotification, task, vyra::Dictionary { { "error", errorAsValue(*failure) } });
    }
    void urlSessionDidFinishEventsForBackgroundSession(vyra::UrlSession&) override
    {
        vyra::EventCenter::defaultCenter().post(PLXHTTPClient::kBackgroundTasksDispatchedNotification);
    }
};

// Without a main bundle, or when it has no identifier, the default identifier names the background
// session.
std::string backgroundIdentifier()
{
    auto bundle = vyra::ResourceBundle::mainBundle();
    auto identifier = bundle ? bundle->bundleIdentifier() : std::string();
    return identifier.empty() ? PLXHTTPClient::kDefaultBundleIdentifier : identifier;
}

}

// The type chooses the session once and for all. A background client reports through the
// delegate's notifications, any other client through the callbacks of each request. Both use the
// one serial queue, so replies are handled one after another.
PLXHTTPClient::PLXHTTPClient(uint64_t clientType)
    : m_type(clientType)
    , m_queue(vyra::TaskQueues::createSerial("com.quelm.ondrel.Plexa.http"))
{
    bool background = m_type == PLXHTTPClientTypeBackground;
    auto configuration = background
        ? vyra::UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(backgroundIdentifier())
        : vyra::UrlSessionConfiguration::defaultSessionConfiguration();
    configuration.httpAdditionalHeaders.set("X-SP-API", "1");
    configuration.httpAdditionalHeaders.set("User-Agent", userAgent());
    if (!background) {
        // Replies reach each request's own callbacks; nothing is answered from a cache.
        configuration.requestCachePolicy = vyra::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData;
        m_session = vyra::UrlSession::sessionWithConfiguration(configuration, {}, m_queue);
        return;
    }
    // Held in a member so that the delegate lives as long as the client.
    m_sessionDelegate = std::make_shared<PLXBackgroundSessionDelegate>();
    m_session = vyra::UrlSession::sessionWithConfiguration(configuration, m_sessionDelegate, m_queue);
}

PLXHTTPClient::~PLXHTTPClient() = default;

vyra::UrlSessionTaskPtr PLXHTTPClient::beginUploadWithRequestFromFileURL(
    const vyra::UrlRequest& request, const std::filesystem::path& file)
{
    // Any client but the background one gets null, so the caller must test the result before using
    // the task.
    if (m_type != PLXHTTPClientTypeBackground)
        return nullptr;
    auto task = m_session->uploadTaskWithRequestFromFile(request, file);
    task->resume();
    return task;
}

void PLXHTTPClient::getOngoingTasks(vyra::UrlSession::TasksCompletion completion)
{
    m_session->getTasksWithCompletionHandler(std::move(completion));
}

// Takes the bundle's short version, then its full version, then "Unknown". The result has the form
// "Plexa/2.1 (Vyra 5.0 (Build 7A1))".
std::string PLXHTTPClient::userAgent()
{
    std::string version = "Unknown";
    if (auto bundle = vyra::ResourceBundle::mainBundle()) {
        auto shortVersion = bundle->objectForInfoDictionaryKey("BundleShortVersionString");
        if (shortVersion.isString() && !shortVersion.string().empty())
            version = shortVersion.string();
        else if (!bundle->version().empty())
            version = bundle->version();
    }
    // An unset product version (a build override in effect) shows as "Unknown" too.
    return "Plexa/" + version + " (Vyra " + PLXSharedConstants::productVersion().value_or("Unknown") + " (Build "
        + PLXSharedConstants::swVers() + "))";
}

vyra::UrlRequest PLXHTTPClient::requestForURL(const std::string& url) const
{
    vyra::UrlRequest request(url);
    return request;
}

// The request is boxed with its callbacks so that the same object can be handed over and sent
// again if the session has expired.
void PLXHTTPClient::dataForURLRequest(const vyra::UrlRequest& request, SuccessBlock success, ErrorBlock error)
{
    send(std::make_shared<PLXBoxedRequest>(request, std::move(success), std::move(error)), false);
}

// Marks the sending as a replay, which keeps handleReply() from handing it over a second time.
void PLXHTTPClient::replayBoxedRequest(const std::shared_ptr<PLXBoxedRequest>& boxed)
{
    send(boxed, true);
}

void PLXHTTPClient::send(const std::shared_ptr<PLXBoxedRequest>& boxed, bool replay)
{
    // Changes a copy: the boxed request keeps its original headers and can be sent again.
    auto request = boxed->request();
    // Read again for each request: the session's copy was made with the version texts of its creation.
    request.setValueForHttpHeaderField(userAgent(), "User-Agent");
    // Paired with the endActivity() in handleReply(), which runs once for each reply. A new way
    // out between the two must keep the balance.
    PLXNetworkActivityIndicator::startActivity();
    // The completion handler holds this pointer, so the client lives until the reply has been
    // handled, even if its owner lets go earlier.
    auto self = sharedAs<PLXHTTPClient>();
    m_session->dataTaskWithRequest(
        request,
        [self, boxed, replay](vyra::Data body, std::optional<vyra::HttpUrlResponse> response,
            std::optional<vyra::Error> error) { self->handleReply(boxed, replay, body, response, error); },
        m_queue);
}

// Sorts a reply without calling back: a success leaves the outcome empty, any other status sets
// `failure`, and `expired` is set as well if a portal error carries the session code.
PLXHTTPClient::ReplyOutcome PLXHTTPClient::outcomeOfReply(const vyra::HttpUrlResponse& response, const vyra::Data& body)
{
    ReplyOutcome outcome;
    if (response.isSuccess())
        return outcome;
    // Stays unset unless the body has portal errors. An empty list thus means that errors were
    // reported but none could be read.
    std::optional<vyra::Array> records;
    if (!body.empty()) {
        auto parsed = vyra::Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (parsed && PLXJSONHasErrors(*parsed)) {
            records = vyra::Array {};
            for (auto& element : (*parsed)["errors"].array()) {
                auto record = PLXErrorFromJSONError(element);
                if (!record)
                    continue;
                // The first matching record is kept for the hand-over; further ones still go into
                // the list.
                if (record->code == kSessionExpiredCode && !outcome.expired)
                    outcome.expired = record;
                records->push_back(errorAsValue(*record));
            }
        }
    }
    // Built for each unsuccessful status, so a body that is empty or no JSON still ends as an HTTP
    // error with its status code.
    outcome.failure = httpError(response, body);
    if (records)
        outcome.failure->details[PLXSeedPortalErrorsKey] = vyra::Value(*records);
    return outcome;
}

// Ends each reply in one of three ways: the success block, the error block, or a claimed
// hand-over, in which case neither block is called here.
void PLXHTTPClient::handleReply(const std::shared_ptr<PLXBoxedRequest>& boxed, bool replay, const vyra::Data& body,
    const std::optional<vyra::HttpUrlResponse>& response, const std::optional<vyra::Error>& error)
{
    auto& request = boxed->request();
    uPLXNetworkLogger::logRequestWithURL(request.url(), request.httpMethod(), body, error);
    // Ended before any callback runs, so a callback that starts a new request begins from a
    // balanced count.
    PLXNetworkActivityIndicator::endActivity();
    auto fail = [&](const vyra::Error& failure) {
        if (boxed->errorBlock())
            boxed->errorBlock()(failure);
    };
    // Without a response there is no status to judge. The transport's own error is passed on, or a
    // general transfer failure if it gave none.
    if (error || !response) {
        fail(error.value_or(vyra::Error(vyra::UrlSession::kErrorDomain, vyra::UrlSession::kErrorTransferFailed)));
        return;
    }
    auto outcome = outcomeOfReply(*response, body);
    if (!outcome.failure) {
        if (boxed->successBlock())
            boxed->successBlock()(body);
        return;
    }
    auto& failure = *outcome.failure;
    auto& expired = outcome.expired;

    // An expired session: the request is handed over once for a new sign-in and its callbacks wait for the
    // replay. A replay that meets an expired session again ends here, as does a hand-over nobody takes.
    if (expired && !replay) {
        // Must be set before the post: the receiver may claim the request and end it with fail(),
        // which reports this error.
        boxed->setPendingError(failure);
        vyra::EventCenter::defaultCenter().post(
            kSessionDidBecomeInvalidNotification, boxed, vyra::Dictionary { { "error", errorAsValue(*expired) } });
        // Checked as soon as post() returns, so a receiver has to call claim() while it handles
        // the notification. A later claim finds that the error block has already run.
        if (boxed->isClaimed())
            return;
    }
    // Reports the HTTP error with all its portal records, not just the expired one that the
    // notification carried.
    fail(failure);
}

void PLXHTTPClient::jsonForURLRequest(const vyra::UrlRequest& request, JSONBlock success, ErrorBlock error)
{
    SuccessBlock parse;
    // Without a success block the parser stays empty: the body is then not parsed, and bad JSON in
    // a successful reply is not reported.
    if (success) {
        // Captures a copy of the error block because the original is moved into the request below.
        // The copy serves parse errors, the original failed requests.
        parse = [success, error](const vyra::Data& body) {
            auto parsed = vyra::Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
            if (!parsed) {
                if (error)
                    error(parsed.error());
                return;
            }
            success(*parsed);
        };
    }
    dataForURLRequest(request, std::move(parse), std::move(error));
}

void PLXHTTPClient::jsonForURL(const std::string& url, JSONBlock success, ErrorBlock error)
{
    jsonForURLRequest(requestForURL(url), std::move(success), std::move(error));
}

void PLXHTTPClient::postToURL(const std::string& url, const std::optional<vyra::Dictionary>& parameters,
    int64_t encoding, SuccessBlock success, ErrorBlock error)
{
    performHTTPMethod("POST", url, parameters, encoding, std::move(success), std::move(error));
}

void PLXHTTPClient::putToURL(const std::string& url, const std::optional<vyra::Dictionary>& parameters,
    int64_t encoding, SuccessBlock success, ErrorBlock error)
{
    performHTTPMethod("PUT", url, parameters, encoding, std::move(success), std::move(error));
}

// Shared path of POST and PUT. The body is made before anything is sent, so parameters that cannot
// be encoded cause no request at all.
void PLXHTTPClient::performHTTPMethod(const std::string& method, const std::string& url,
    const std::optional<vyra::Dictionary>& parameters, int64_t encoding, SuccessBlock success, ErrorBlock error)
{
    auto request = requestForURL(url);
    request.setHttpMethod(method);
    auto body = bodyDataForParameters(parameters, encoding);
    if (!body) {
        auto failure = body.error();
        // Reported from another queue, so the error block does not run inside the caller's own
        // call. It is the global queue, not the serial one on which replies arrive.
        vyra::TaskQueues::global()->async([error, failure] {
            if (error)
                error(failure);
        });
        return;
    }
    // Without parameters the request goes out with neither body nor Content-Type. An empty
    // dictionary is still a body.
    if (*body) {
        request.setHttpBody(**body);
        request.setValueForHttpHeaderField(contentTypeForParameterEncoding(encoding), "Content-Type");
    }
    dataForURLRequest(request, std::move(success), std::move(error));
}

void PLXHTTPClient::deleteResourceAtURL(const std::string& url, SuccessBlock success, ErrorBlock error)
{
    auto request = requestForURL(url);
    request.setHttpMethod("DELETE");
    dataForURLRequest(request, std::move(success), std::move(error));
}

// Has three results: an error, success without data when there are no parameters, and success with
// the serialized JSON. Callers must test both the result and the optional inside it.
vyra::Result<std::optional<vyra::Data>> PLXHTTPClient::bodyDataForParameters(
    const std::optional<vyra::Dictionary>& parameters, int64_t encoding)
{
    // Comes before the encoding check, so an unknown encoding is no error as long as there is
    // nothing to encode.
    if (!parameters)
        return std::optional<vyra::Data> {};
    if (encoding != PLXHTTPParameterEncodingJSON)
        return vyra::Error::withDescription(kHTTPErrorDomain, 0, "unknown parameter encoding");
    auto text = vyra::Json::serialize(vyra::Value(*parameters));
    return std::optional<vyra::Data>(vyra::Data(text.begin(), text.end()));
}

// Ignores its argument: performHTTPMethod() asks for the type only after bodyDataForParameters()
// has refused all encodings but JSON. A new encoding has to be added in both places.
std::string PLXHTTPClient::contentTypeForParameterEncoding(int64_t)
{
    return "application/json; charset=utf-8";
}
