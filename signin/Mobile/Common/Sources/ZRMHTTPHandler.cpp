/*
 * Sends a property-list request over HTTP and turns the outcome into a completion call with either
 * a response dictionary or an error of the library's domain. launchMethodInvocation builds the URL
 * and body and starts the invocation on the main thread; its callbacks release the invocation,
 * parse the reply and pass it through didReceiveResponse to one of the didStop methods. Subclasses
 * can step in at these points, for instance to launch again instead of finishing. The handler must
 * be owned by a shared_ptr, because it hands out weak references to itself and holds itself alive
 * while blocks run.
 */
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"

#include "platform/foundation/PercentEscaping.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/security/CertificateTrust.h"
#include "platform/ui/Application.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMBaseLocale.h"
#include "signin/Mobile/Common/Sources/ZRMError.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMLocaleConstants.h"

#include <algorithm>

namespace {

constexpr const char* kWrongCredentials = "Your Vellor or password was entered incorrectly.";
constexpr const char* kWrongTime = "The current time on this device seems to be incorrect. You can fix it by going to "
                                   "Settings > General > Date & Time, then try again.";
constexpr const char* kCannotVerify = "Can not verify token.";
constexpr const char* kOffline = "You appear to be offline. Please connect to the Internet and try again.";
// The service ticket of a request body: never written to the log.
constexpr const char* kServiceTicketKey = "st";

bool isIn(int64_t code, std::initializer_list<int64_t> codes)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::optional<std::string> detailText(const vyra::Error& error, const char* key)
{
    // A detail that is missing or is not a string counts as none, so callers need no type check.
    auto found = error.details.find(key);
    if (found == error.details.end() || !found->second.isString())
        return std::nullopt;
    return found->second.string();
}

// The code and the text key (none: the incoming description) of a converted error.
std::pair<int64_t, std::optional<std::string>> conversion(const vyra::Error& error)
{
    if (error.domain == kHTTPServerErrorDomain) {
        int64_t code = error.code;
        // This is the code the library itself gives a reply of the wrong shape. The user sees the
        // general text, while the failure reason is carried along by convertToZRMError.
        if (code == -1)
            return { kZRMErrorOther, std::string(kZRMOopsText) };
        if (isIn(code, { -80003, -20200, -20101 }))
            return { kZRMErrorWrongCredentials, std::string(kWrongCredentials) };
        if (isIn(code, { -90005, -21515, -21093, -21092, -20105, -20104 }))
            return { kZRMErrorPasswordResetRequired, ZRMPasswordResetText() };
        if (code == -20209)
            return { kZRMErrorAccountDisabled, ZRMDisabledAccountText() };
        if (code == -21096)
            return { kZRMErrorWrongDeviceTime, std::string(kWrongTime) };
        // A closed range of four codes, -90003 to -90000.
        if (code >= -90003 && code <= -90000)
            return { kZRMErrorTokenNotVerified, std::string(kCannotVerify) };
        // Without a text key, convertToZRMError falls back on the description that came with the
        // error, here the server's own message.
        return { kZRMErrorOther, std::nullopt };
    }
    if (error.domain == vyra::UrlSession::kErrorDomain) {
        // The offline case has its own code and advice, apart from the other connection failures
        // below, which share the general text.
        if (error.code == vyra::UrlSession::kErrorNotConnectedToInternet)
            return { kZRMErrorNotConnected, std::string(kOffline) };
        if (isIn(error.code, { -1008, -1006, -1005, -1004, -1003, -1001 }))
            return { kZRMErrorNetworkFailure, std::string(kZRMOopsText) };
    }
    return { kZRMErrorOther, std::nullopt };
}

vyra::Error serverError(int64_t code, const vyra::Value& message, const vyra::Value& description)
{
    vyra::Dictionary details;
    // Values that are not strings are left out, so the details hold usable text or nothing. The
    // message serves as the fallback description on conversion, the description as the failure
    // reason.
    if (message.isString())
        details[vyra::Error::kDescriptionKey] = message;
    if (description.isString())
        details[kZRMFailureReasonKey] = description;
    return vyra::Error(kHTTPServerErrorDomain, code, details);
}

// The envelope for the debug log, the service ticket written as "<redacted>".
std::string loggableBody(vyra::Dictionary envelope)
{
    // The ticket is masked in the dictionary passed for logging; httpPOSTBody builds its own, so
    // the request that is sent keeps the real value.
    auto request = envelope.find("Request");
    if (request != envelope.end()) {
        if (auto* body = request->second.ifDictionary(); body && body->count(kServiceTicketKey))
            (*body)[kServiceTicketKey] = vyra::Value("<redacted>");
    }
    return vyra::Value(envelope).description();
}

}

ZRMHTTPHandler::ZRMHTTPHandler() = default;

ZRMHTTPHandler::~ZRMHTTPHandler()
{
    // The invocation is shared and may outlive the handler, so it is told to stop reporting here.
    if (m_methodInvocation)
        m_methodInvocation->setDelegate({});
}

void ZRMHTTPHandler::observeNotices()
{
    // weak_from_this gives an empty pointer until a shared_ptr owns the handler, so this cannot be
    // called from the constructor. Capturing the weak pointer keeps the registrations from
    // prolonging the handler's life.
    std::weak_ptr<ZRMHTTPHandler> weak = weak_from_this();
    m_cancelObservation
        = vyra::EventCenter::defaultCenter().observe(kCancelRequestsNotification, [weak](const vyra::Notification&) {
              if (auto self = weak.lock())
                  self->requestWillCanceled();
          });
    m_foregroundObservation = vyra::EventCenter::defaultCenter().observe(
        vyra::kApplicationWillEnterForegroundNotification, [weak](const vyra::Notification&) {
            if (auto self = weak.lock())
                self->applicationWillEnterForeground();
        });
}

double ZRMHTTPHandler::effectiveTimeout() const
{
    // A time-out under one second, 0 included, counts as not set: 0.5 gives kDefaultTimeout, 1
    // stays 1.
    double seconds = m_timeout.load();
    return seconds < 1 ? kDefaultTimeout : seconds;
}

std::optional<vyra::Dictionary> ZRMHTTPHandler::responseWithDataError(
    const std::optional<vyra::Data>& body, vyra::Error* error)
{
    // A missing body is parsed as empty data, so it takes the same path as any other input to the
    // parser.
    auto parsed = vyra::PropertyListCodec::parse(body.value_or(vyra::Data {}));
    if (!parsed) {
        // This error is already in the library's domain, so convertToZRMError passes it on
        // unchanged, with the parser's description.
        if (error)
            *error = vyra::Error::withDescription(
                kTavrinMobileErrorDomain, kZRMErrorTokenNotVerified, parsed.error().description());
        return std::nullopt;
    }
    auto* top = parsed->ifDictionary();
    // When the top level is not a dictionary, a default iterator stands in; it is not compared,
    // because the condition below tests top first.
    auto response = top ? top->find("Response") : decltype(top->find("Response")) {};
    if (!top || response == top->end() || !response->second.isDictionary()) {
        // A well-formed list without a "Response" dictionary is reported in the server's domain
        // with code -1, which conversion turns into kZRMErrorOther.
        if (error)
            *error = vyra::Error(kHTTPServerErrorDomain, -1,
                vyra::Dictionary {
                    { kZRMFailureReasonKey, vyra::Value(ZRMBaseLocale::localizedString(kMalformedReply)) } });
        return std::nullopt;
    }
    return response->second.dictionary();
}

std::optional<std::string> ZRMHTTPHandler::stringByAddingPercentEscapesForHTTPUsingEncoding(const std::string& text)
{
    return vyra::percentEscaped(text);
}

std::optional<std::string> ZRMHTTPHandler::requestString(const Parameters& parameters)
{
    std::string query;
    for (auto& [key, value] : parameters) {
        // Only the values are escaped, so keys must already be fit for a URL. One value that
        // cannot be escaped gives up the whole query rather than sending part of it. The pairs a
        // and 1, b and 2 become "a=1&b=2".
        auto escaped = stringByAddingPercentEscapesForHTTPUsingEncoding(value);
        if (!escaped)
            return std::nullopt;
        if (!query.empty())
            query += "&";
        query += key + "=" + *escaped;
    }
    return query;
}

vyra::Error ZRMHTTPHandler::convertToZRMError(const vyra::Error& error)
{
    // Errors already in the library's domain are returned as they are, so converting twice does
    // not nest them.
    if (error.domain == kTavrinMobileErrorDomain)
        return error;
    auto [code, text] = conversion(error);
    // A text chosen by the library wins over the incoming description. For example, server code
    // -21096 becomes kZRMErrorWrongDeviceTime with the localized clock advice, and the server's
    // message survives only inside the underlying error.
    auto description = text ? std::optional<std::string>(ZRMBaseLocale::localizedString(*text))
                            : detailText(error, vyra::Error::kDescriptionKey);
    vyra::Dictionary details { { vyra::Error::kUnderlyingErrorKey, ZRMErrorAsValue(error) } };
    // The failure reason is copied only beside a description; without one it can still be read
    // from the underlying error.
    if (description) {
        details[vyra::Error::kDescriptionKey] = vyra::Value(*description);
        if (auto reason = detailText(error, kZRMFailureReasonKey))
            details[kZRMFailureReasonKey] = vyra::Value(*reason);
    }
    return vyra::Error(kTavrinMobileErrorDomain, code, details);
}

vyra::Dictionary ZRMHTTPHandler::requestHeader()
{
    return { { "Version", vyra::Value(kProtocolVersion) } };
}

vyra::Dictionary ZRMHTTPHandler::requestBody()
{
    return {};
}

vyra::Dictionary ZRMHTTPHandler::httpRequestDictionary()
{
    // Both parts come from virtual calls, so a subclass changes the request by overriding
    // requestBody or requestHeader and leaves the envelope as it is.
    return { { "Header", vyra::Value(requestHeader()) }, { "Request", vyra::Value(requestBody()) } };
}

vyra::Data ZRMHTTPHandler::httpPOSTBody()
{
    auto body = vyra::PropertyListCodec::serialize(
        vyra::Value(httpRequestDictionary()), vyra::PropertyListCodec::Format::Xml);
    // A body that cannot be encoded is logged and yields empty data, so callers get no separate
    // sign of the failure.
    if (!body) {
        ZRF_LOG(kZRFLogError, "Failed to encode the request body: %s", body.error().description().c_str());
        return {};
    }
    return *body;
}

std::optional<std::string> ZRMHTTPHandler::urlWithRequest(const std::optional<Parameters>& parameters) const
{
    if (!m_address)
        return std::nullopt;
    // Parameters that are absent, empty or impossible to escape all lead to the bare address,
    // without a trailing "?".
    auto query = parameters ? requestString(*parameters) : std::nullopt;
    if (query && !query->empty())
        return *m_address + "?" + *query;
    return m_address;
}

void ZRMHTTPHandler::launchMethodInvocation()
{
    auto url = urlWithRequest(m_httpGETParameters);
    if (!url)
        ZRF_LOG(kZRFLogError, "Failed to build the URL of the request to %s", m_address.value_or("(null)").c_str());
    // The level is tested first because the log line builds the whole request dictionary a second
    // time, which is wasted work when debug logging is off.
    if (ZRFLogSettingsGetLevelMask() & (1u << kZRFLogDebug)) {
        vyra::Dictionary header;
        for (auto& [name, value] : m_httpHeader)
            header[name] = vyra::Value(value);
        ZRF_LOG(kZRFLogDebug, "%s %s, header %s, body %s", m_httpMethod.c_str(), url.value_or("(null)").c_str(),
            vyra::Value(header).description().c_str(), loggableBody(httpRequestDictionary()).c_str());
    }
    auto method = ZRFHTTPMethod::methodWithNameHeaderFieldsBody(m_httpMethod, m_httpHeader, httpPOSTBody());
    auto invocation = ZRFHTTPMethodInvocation::invocationWithMethodUrlTimeoutDelegateInvokeImmediately(
        method, url.value_or(""), effectiveTimeout(), weak_from_this(), false);
    // Stored before the start, so that a callback arriving during invoke finds the invocation to
    // release.
    m_methodInvocation = invocation;
    // The closure holds its own reference, since finalizeInvocation may clear the member while
    // invoke is still running.
    auto start = [invocation] {
        invocation->scheduleInRunLoopForMode(vyra::RunLoop::current(), vyra::RunLoop::kDefaultMode);
        invocation->invoke();
    };
    // The invocation is scheduled on the main run loop whichever thread launches it. Another
    // thread waits until the start is done; the main thread runs it directly, because waiting
    // there for its own queue could not end.
    if (vyra::TaskQueues::isMainThread())
        start();
    else
        vyra::TaskQueues::main()->sync(start);
}

void ZRMHTTPHandler::finalizeInvocation()
{
    // Makes repeated calls harmless, for example a cancel after the invocation has already
    // finished.
    if (!m_methodInvocation)
        return;
    // Uses the current run loop, so this has to run on the main thread, where
    // launchMethodInvocation scheduled the invocation. Clearing the delegate then keeps a late
    // report from the old invocation away from a newer one.
    m_methodInvocation->unscheduleFromRunLoopForMode(vyra::RunLoop::current(), vyra::RunLoop::kDefaultMode);
    m_methodInvocation->setDelegate({});
    m_methodInvocation.reset();
}

void ZRMHTTPHandler::cancelMethodInvocation()
{
    // Cancelling does not call the completion block here; only the finalize block tells the owner
    // that the handler is done.
    if (m_methodInvocation)
        m_methodInvocation->cancel();
    finalizeInvocation();
    if (m_finalizeBlock) {
        // The block is copied first, so it may replace or clear m_finalizeBlock while it runs.
        auto finalize = m_finalizeBlock;
        finalize(*this);
    }
}

void ZRMHTTPHandler::applicationWillEnterForeground()
{
    // Only an invocation still waiting for its reply is started again; one that has not been
    // launched or is already released is left alone.
    if (!m_methodInvocation || !m_methodInvocation->isWaitingForResponse())
        return;
    ZRF_LOG(kZRFLogInfo, "Method invocation is waiting for respone. It should be relaunched");
    // The finalize block run by the cancel may drop the last outside reference, and the handler is
    // still needed for the launch.
    auto self = shared_from_this();
    cancelMethodInvocation();
    launchMethodInvocation();
}

void ZRMHTTPHandler::httpMethodInvocationDidFinishWithResult(
    ZRFHTTPMethodInvocation&, const std::optional<vyra::Data>& result)
{
    auto self = shared_from_this();
    // Released before the result is passed on, because a subclass or the completion block may
    // launch again at once; releasing afterwards would discard that new invocation.
    finalizeInvocation();
    vyra::Error error;
    auto response = responseWithDataError(result, &error);
    if (ZRFLogSettingsGetLevelMask() & (1u << kZRFLogDebug)) {
        ZRF_LOG(kZRFLogDebug, "-----------------------Response from server-----------------------");
        ZRF_LOG(
            kZRFLogDebug, "%s", response ? vyra::Value(*response).description().c_str() : error.description().c_str());
        ZRF_LOG(kZRFLogDebug, "%s", std::string(66, '-').c_str());
    }
    if (!response) {
        // A reply that could not be read goes to didStopWithError directly and skips
        // didReceiveResponse, so a subclass that resets state there has not done so yet.
        didStopWithError(error);
        return;
    }
    didReceiveResponse(*response);
}

void ZRMHTTPHandler::httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation&, const vyra::Error& error)
{
    auto self = shared_from_this();
    // The same order as for a result: a retry started inside didStopWithError stores a new
    // invocation, which must not be released here.
    finalizeInvocation();
    didStopWithError(error);
}

void ZRMHTTPHandler::didReceiveResponse(const vyra::Dictionary& response)
{
    auto found = response.find("ec");
    // A reply without "ec" counts as code 0, which is success.
    int64_t code = found == response.end() ? 0 : found->second.toInteger();
    if (code == 0) {
        didStopWithResponse(response);
        return;
    }
    auto value = [&](const char* key) {
        auto entry = response.find(key);
        return entry == response.end() ? vyra::Value() : entry->second;
    };
    ZRF_LOG(kZRFLogError, "Server error %lld: %s (%s)", static_cast<long long>(code), value("em").toString().c_str(),
        value("ed").toString().c_str());
    // Goes through the virtual didStopWithError, so subclasses see server errors and transport
    // failures at the same place.
    didStopWithError(serverError(code, value("em"), value("ed")));
}

void ZRMHTTPHandler::didStopWithResponse(const vyra::Dictionary& response)
{
    callCompletionBlockWithResponseError(response, std::nullopt);
}

void ZRMHTTPHandler::didStopWithError(const vyra::Error& error)
{
    // Conversion is left to this last step, so an override still sees the original domain and
    // code; ZRMHTTPAuthenticationHandler needs them to recognize connection failures.
    callCompletionBlockWithResponseError(std::nullopt, convertToZRMError(error));
}

void ZRMHTTPHandler::callCompletionBlockWithResponseError(
    const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error)
{
    // Keeps the handler alive across both blocks, as the completion block may release its owner's
    // reference.
    auto self = shared_from_this();
    if (m_completionBlock) {
        auto completion = m_completionBlock;
        completion(response, error);
    }
    // The finalize block is read after the completion block has run, so a change made there takes
    // effect, and clean-up follows delivery of the result.
    if (m_finalizeBlock) {
        auto finalize = m_finalizeBlock;
        finalize(*this);
    }
}

std::optional<vyra::UrlCredential> ZRMHTTPHandler::httpMethodInvocationCredentialForProtectionSpace(
    ZRFHTTPMethodInvocation&, const vyra::UrlProtectionSpace& space)
{
    ZRF_LOG(kZRFLogDebug, "Protection space: realm %s, method %s, protocol %s, host %s, port %d%s%s",
        space.realm.c_str(), space.authenticationMethod.c_str(), space.protocol.c_str(), space.host.c_str(), space.port,
        space.isProxy ? (", proxy " + space.proxyType).c_str() : "",
        space.receivesCredentialSecurely ? "" : "\tNOT SECURE CONNECTION");
    // Other kinds of challenge, such as a password request, get no credential from this handler.
    if (space.authenticationMethod != vyra::UrlProtectionSpace::kAuthenticationMethodServerTrust)
        return std::nullopt;
    std::vector<std::shared_ptr<vyra::Certificate>> chain;
    for (auto& der : space.serverTrust) {
        // Entries that cannot be decoded as certificates are skipped; if none remains, there is
        // nothing to evaluate and no credential is given.
        if (auto certificate = vyra::Certificate::createWithData(der))
            chain.push_back(certificate);
    }
    if (chain.empty())
        return std::nullopt;
    vyra::CertificateTrust trust(chain);
    // The credential depends on the result of the trust evaluation; a chain that is not trusted is
    // answered with none.
    if (!vyra::CertificateTrust::isTrusted(trust.evaluate()))
        return std::nullopt;
    return vyra::UrlCredential { space.serverTrust };
}
