/*
 * Runs an HTTP request on a run-loop driven connection and passes the collected body or an error
 * to a weakly held delegate. Loops are recorded per mode; invoking builds the connection on first
 * use, attaches it to the recorded loops and starts it, after which the connection's events drive
 * the rest. The synchronous form takes the same path but spins the calling thread's loop in a
 * private mode until the finished flag is set. Loops are kept as raw pointers, so they must
 * outlive their registration.
 */
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFHTTPMethodInvocation.h"

#include "platform/foundation/Clock.h"
#include "platform/net/Url.h"
#include "platform/runtime/RunLoop.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"

#include <cstdio>
#include <pthread.h>

namespace {

// Stores what the one invocation of a synchronous call ends with.
class SynchronousInvocationHelper : public ZRFHTTPMethodInvocationDelegate {
public:
    explicit SynchronousInvocationHelper(ZRFHTTPMethodInvocationAuthenticationHandler* handler)
        : m_authenticationHandler(handler)
    {
    }
    void httpMethodInvocationDidFinishWithResult(
        ZRFHTTPMethodInvocation&, const std::optional<vyra::Data>& result) override
    {
        m_result = result;
    }
    void httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation&, const vyra::Error& error) override
    {
        m_error = error;
    }
    std::optional<vyra::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        ZRFHTTPMethodInvocation& invocation, const vyra::UrlProtectionSpace& space) override
    {
        // Without a handler no credential is offered, so the invocation also answers that it
        // cannot authenticate.
        if (!m_authenticationHandler)
            return std::nullopt;
        return m_authenticationHandler->httpMethodInvocationCredentialForProtectionSpace(invocation, space);
    }

    // Not owned, and may be null; it must stay alive until the synchronous call returns.
    ZRFHTTPMethodInvocationAuthenticationHandler* m_authenticationHandler;
    std::optional<vyra::Error> m_error;
    std::optional<vyra::Data> m_result;
};

}

std::shared_ptr<ZRFHTTPMethodInvocation> ZRFHTTPMethodInvocation::invocation()
{
    // The constructor is private, out of reach of make_shared. Shared ownership is required
    // because the event methods call shared_from_this.
    return std::shared_ptr<ZRFHTTPMethodInvocation>(new ZRFHTTPMethodInvocation);
}

std::shared_ptr<ZRFHTTPMethodInvocation>
ZRFHTTPMethodInvocation::invocationWithMethodUrlTimeoutDelegateInvokeImmediately(std::shared_ptr<ZRFHTTPMethod> method,
    std::string url, double timeout, std::weak_ptr<ZRFHTTPMethodInvocationDelegate> delegate, bool invokeImmediately)
{
    auto made = invocation();
    made->m_method = std::move(method);
    made->m_url = std::move(url);
    made->m_timeout = timeout;
    made->m_delegate = std::move(delegate);
    if (invokeImmediately) {
        // Recording the loop first lets invoke attach the new connection before starting it.
        made->scheduleInRunLoopForMode(vyra::RunLoop::current(), vyra::RunLoop::kDefaultMode);
        made->invoke();
    }
    return made;
}

ZRFHTTPMethodInvocation::~ZRFHTTPMethodInvocation()
{
    if (!m_connection)
        return;
    // Cancels before detaching. The recorded loops are dereferenced here, so they must still
    // exist.
    m_connection->cancel();
    for (auto& [mode, loop] : m_runLoops)
        m_connection->unscheduleFromRunLoopForMode(*loop, mode);
}

std::shared_ptr<ZRFHTTPMethodInvocationDelegate> ZRFHTTPMethodInvocation::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    // The returned shared pointer keeps the delegate alive for the length of a callback; it is
    // null once the delegate is gone.
    return m_delegate.lock();
}

void ZRFHTTPMethodInvocation::setDelegate(std::weak_ptr<ZRFHTTPMethodInvocationDelegate> delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = std::move(delegate);
}

std::map<std::string, vyra::RunLoop*> ZRFHTTPMethodInvocation::runLoops() const
{
    std::lock_guard lock(m_schedulingGuard);
    return m_runLoops;
}

void ZRFHTTPMethodInvocation::invoke()
{
    // Carried out of the locked block so that the delegate hears of the failure after this call
    // has released the invocation guard.
    std::optional<vyra::Error> error;
    {
        std::lock_guard invocationLock(m_invocationGuard);
        // The connection is built once. A later call starts the same one again and does not read
        // the method, URL or timeout anew.
        if (!m_connection) {
            vyra::UrlRequest request(m_url, vyra::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, m_timeout);
            // Without a method the request is a POST with no header fields and no body.
            auto method = m_method ? m_method : ZRFHTTPMethod::method();
            request.setHttpMethod(method->name());
            for (auto& [name, value] : method->headerFields().value_or(ZRFHTTPMethod::HeaderFields {}))
                request.setValueForHttpHeaderField(value, name);
            request.setHttpBody(method->body().value_or(vyra::Data {}));
            if (vyra::Url::parse(m_url)) {
                // The invocation owns the connection, so it hands over only a weak reference to
                // itself; a strong one could form a cycle.
                m_connection = vyra::UrlConnection::create(request, weak_from_this());
                ZRF_LOG(kZRFLogInfo, "Begins to load the data for the URL request %s %s", method->name().c_str(),
                    m_url.c_str());
                // Attaches the loops recorded so far. Any recorded later are attached by
                // scheduleInRunLoopForMode, which then finds a connection.
                std::lock_guard schedulingLock(m_schedulingGuard);
                for (auto& [mode, loop] : m_runLoops)
                    m_connection->scheduleInRunLoopForMode(*loop, mode);
            } else {
                error = vyra::Error::withDescription(kZRFHTTPMethodInvocationErrorDomain,
                    kZRFHTTPMethodInvocationFailedError,
                    "Failed to create the URL connection for the request " + method->name() + " " + m_url);
            }
        }
        if (!error) {
            // The state is reset before the start because events may arrive on another thread's
            // loop at once, and a later reset could erase what they had set.
            m_isFinished = false;
            m_receivedDataAccumulator.reset();
            m_isWaitingForResponse = true;
            ZRF_LOG(kZRFLogDebug, "Method invocation is waiting for respone");
            m_connection->start();
        }
    }
    if (error)
        fail(*error);
}

void ZRFHTTPMethodInvocation::cancel()
{
    ZRF_LOG(kZRFLogDebug, "Cancelling the method invocation for %s", m_url.c_str());
    // Cancelling drops the collected data, but does not itself set the finished flag or call the
    // delegate.
    m_isWaitingForResponse = false;
    std::lock_guard lock(m_invocationGuard);
    if (m_connection)
        m_connection->cancel();
    m_receivedDataAccumulator.reset();
}

void ZRFHTTPMethodInvocation::scheduleInRunLoopForMode(vyra::RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_schedulingGuard);
    // Each mode has one loop. A second loop for the same mode replaces the first, which is
    // detached beforehand so that the connection does not stay attached to both.
    auto found = m_runLoops.find(mode);
    if (found != m_runLoops.end() && m_connection)
        m_connection->unscheduleFromRunLoopForMode(*found->second, mode);
    m_runLoops[mode] = &loop;
    if (m_connection)
        m_connection->scheduleInRunLoopForMode(loop, mode);
}

void ZRFHTTPMethodInvocation::unscheduleFromRunLoopForMode(vyra::RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_schedulingGuard);
    // Erased even when there is no connection yet, so that a later invoke does not attach to this
    // mode.
    m_runLoops.erase(mode);
    if (m_connection)
        m_connection->unscheduleFromRunLoopForMode(loop, mode);
}

bool ZRFHTTPMethodInvocation::connectionCanAuthenticateAgainstProtectionSpace(
    vyra::UrlConnection&, const vyra::UrlProtectionSpace& space)
{
    // Holds the invocation alive in case the delegate releases the last outside reference during
    // its callback. The other connection events do the same.
    auto self = shared_from_this();
    auto target = delegate();
    // Asks for the credential and keeps only whether there was one. The delegate may be asked
    // again for the same space when the challenge arrives, so it must tolerate repeated calls.
    return target && target->httpMethodInvocationCredentialForProtectionSpace(*this, space).has_value();
}

std::optional<vyra::UrlCredential> ZRFHTTPMethodInvocation::connectionDidReceiveAuthenticationChallenge(
    vyra::UrlConnection&, const vyra::UrlProtectionSpace& space)
{
    auto self = shared_from_this();
    auto target = delegate();
    return target ? target->httpMethodInvocationCredentialForProtectionSpace(*this, space) : std::nullopt;
}

void ZRFHTTPMethodInvocation::connectionDidReceiveResponse(vyra::UrlConnection&, const vyra::HttpUrlResponse& response)
{
    auto self = shared_from_this();
    ZRF_LOG(kZRFLogInfo, "Conection did receive response: %ld %s", response.statusCode, response.url.c_str());
    // Data gathered before this response must not mix with its body.
    m_receivedDataAccumulator.reset();
    if (response.statusCode != 200) {
        fail(vyra::Error::withDescription(kZRFHTTPMethodInvocationErrorDomain, kZRFHTTPMethodInvocationFailedError,
            vyra::UrlConnection::localizedStringForStatusCode(response.statusCode)));
    }
}

void ZRFHTTPMethodInvocation::connectionDidReceiveData(vyra::UrlConnection&, const vyra::Data& data)
{
    auto self = shared_from_this();
    ZRF_LOG(kZRFLogInfo, "Conection did receive data.");
    // Created by the first piece of data, so a response that brings none leaves the result absent
    // rather than empty. Later pieces are appended in order of arrival.
    if (!m_receivedDataAccumulator)
        m_receivedDataAccumulator.emplace();
    m_receivedDataAccumulator->insert(m_receivedDataAccumulator->end(), data.begin(), data.end());
}

void ZRFHTTPMethodInvocation::connectionDidFinishLoading(vyra::UrlConnection&)
{
    auto self = shared_from_this();
    ZRF_LOG(kZRFLogInfo, "Conection did finish loading.");
    ZRF_LOG(kZRFLogDebug, "Method invocation for %s has finished", m_url.c_str());
    // Both flags change before the callback, so a delegate that reads them sees the final state.
    m_isFinished = true;
    m_isWaitingForResponse = false;
    auto result = std::move(m_receivedDataAccumulator);
    // A moved-from optional still holds a value, so the reset is what empties it. Doing this
    // before the callback leaves nothing stale if the delegate invokes again.
    m_receivedDataAccumulator.reset();
    if (auto target = delegate())
        target->httpMethodInvocationDidFinishWithResult(*this, result);
}

void ZRFHTTPMethodInvocation::connectionDidFailWithError(vyra::UrlConnection&, const vyra::Error& error)
{
    auto self = shared_from_this();
    fail(error);
}

// Common end for a refused URL, a status other than 200 and a connection error. The flags are set
// before the delegate is told.
void ZRFHTTPMethodInvocation::fail(vyra::Error error)
{
    ZRF_LOG(kZRFLogDebug, "Method invocation for %s has failed", m_url.c_str());
    m_isFinished = true;
    m_isWaitingForResponse = false;
    // POSIX error 22 is reported as 65539, with its domain, code and details kept under the
    // underlying-error key. Other errors pass through unchanged.
    if (error.domain == kZRFPOSIXErrorDomain && error.code == kZRFPOSIXInvalidArgument)
        error = vyra::Error(kZRFHTTPMethodInvocationErrorDomain, kZRFHTTPMethodInvocationInvalidArgumentError,
            vyra::Dictionary { { vyra::Error::kUnderlyingErrorKey,
                vyra::Value(vyra::Dictionary { { "domain", vyra::Value(error.domain) },
                    { "code", vyra::Value(error.code) }, { "details", vyra::Value(error.details) } }) } });
    ZRF_LOG(kZRFLogInfo, "Conection did fail with error: %s", error.description().c_str());
    if (auto target = delegate())
        target->httpMethodInvocationDidFailWithError(*this, error);
}

std::optional<vyra::Error>
ZRFHTTPMethodInvocation::invokeHTTPMethodSynchronouslyWithURLAuthenticationHandlerTimeoutResult(
    std::shared_ptr<ZRFHTTPMethod> method, const std::string& url,
    ZRFHTTPMethodInvocationAuthenticationHandler* authenticationHandler, double timeout,
    std::optional<vyra::Data>* result)
{
    char mode[160];
    // The thread's handle in the name gives each waiting thread its own mode, so sources
    // registered only in other modes do not run during the wait.
    std::snprintf(mode, sizeof mode, kSynchronousModeFormat, reinterpret_cast<void*>(pthread_self()));
    // The invocation holds its delegate weakly, so this local pointer is what keeps the helper
    // alive.
    auto helper = std::make_shared<SynchronousInvocationHelper>(authenticationHandler);
    // Not invoked at once, since that would schedule it in the default mode instead of the private
    // one.
    auto invocation = invocationWithMethodUrlTimeoutDelegateInvokeImmediately(method, url, timeout, helper, false);
    auto& loop = vyra::RunLoop::current();
    invocation->scheduleInRunLoopForMode(loop, mode);
    // A URL that does not parse fails inside this call, so the finished flag is already set and
    // the loop below is skipped.
    invocation->invoke();
    // With a timeout of 10 the wait ends after 13 seconds, which gives the request's own timeout a
    // chance to arrive as an error first.
    double deadline = vyra::Clock::now() + timeout + kSynchronousGraceSeconds;
    while (!invocation->isFinished()) {
        auto outcome = loop.runInModeUntil(mode, deadline, true);
        // One exchange takes several events, so after each handled source the finished flag is
        // checked again.
        if (outcome == vyra::RunLoop::RunResult::kHandledSource)
            continue;
        const char* why = outcome == vyra::RunLoop::RunResult::kFinished ? "the mode has no sources"
            : outcome == vyra::RunLoop::RunResult::kStopped              ? "the run loop was stopped"
                                                                         : "the time ran out";
        ZRF_LOG(kZRFLogDebug, "Synchronous invocation ended: %s", why);
        break;
    }
    // Detaching and clearing the delegate come before the results are read, so later events no
    // longer reach the helper.
    invocation->unscheduleFromRunLoopForMode(loop, mode);
    invocation->setDelegate({});
    auto error = helper->m_error;
    // Written even when an error is returned, so the caller's earlier value is always replaced. A
    // null pointer means the body is not wanted.
    if (result)
        *result = helper->m_result;
    return error;
}
