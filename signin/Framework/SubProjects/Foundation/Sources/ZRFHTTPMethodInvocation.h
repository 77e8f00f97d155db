#pragma once

#include "platform/foundation/Error.h"
#include "platform/net/UrlConnection.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFHTTPMethod.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vyra {
class RunLoop;
}

class ZRFHTTPMethodInvocation;

inline constexpr const char* kZRFHTTPMethodInvocationErrorDomain
    = "com.quelm.yol.ds.tavrin.errordomain.HTTPMethodInvocation";
inline constexpr int64_t kZRFHTTPMethodInvocationInvalidArgumentError = 65539;
inline constexpr int64_t kZRFHTTPMethodInvocationFailedError = 65540;
// The connection error that becomes kZRFHTTPMethodInvocationInvalidArgumentError.
inline constexpr const char* kZRFPOSIXErrorDomain = "POSIX";
inline constexpr int64_t kZRFPOSIXInvalidArgument = 22;

class ZRFHTTPMethodInvocationAuthenticationHandler {
public:
    virtual ~ZRFHTTPMethodInvocationAuthenticationHandler() = default;
    virtual std::optional<vyra::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        ZRFHTTPMethodInvocation&, const vyra::UrlProtectionSpace&)
    {
        return std::nullopt;
    }
};

class ZRFHTTPMethodInvocationDelegate : public ZRFHTTPMethodInvocationAuthenticationHandler {
public:
    // The whole body; none when it was empty.
    virtual void httpMethodInvocationDidFinishWithResult(ZRFHTTPMethodInvocation&, const std::optional<vyra::Data>&) { }
    virtual void httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation&, const vyra::Error&) { }
};

// One HTTP exchange of the library on a run-loop driven connection: the whole body or an error reaches the
// delegate (not retained) on the loops and modes the invocation is scheduled in. A status other than 200 is a
// failure (65540, the status's text). The synchronous form runs one invocation in a private mode of the calling
// thread and gives up at timeout + 3 seconds.
class ZRFHTTPMethodInvocation : public vyra::UrlConnectionDelegate,
                                public std::enable_shared_from_this<ZRFHTTPMethodInvocation> {
public:
    static constexpr double kSynchronousGraceSeconds = 3;
    static constexpr const char* kSynchronousModeFormat
        = "com.quelm.yol.ds.tavrin.HTTPMethodSynchronousInvocationRunLoopMode.%p";

    static std::shared_ptr<ZRFHTTPMethodInvocation> invocation();
    // With `invokeImmediately` it schedules itself in the current thread's loop for the default mode and invokes.
    static std::shared_ptr<ZRFHTTPMethodInvocation> invocationWithMethodUrlTimeoutDelegateInvokeImmediately(
        std::shared_ptr<ZRFHTTPMethod> method, std::string url, double timeout,
        std::weak_ptr<ZRFHTTPMethodInvocationDelegate> delegate, bool invokeImmediately);
    ~ZRFHTTPMethodInvocation() override;

    void invoke();
    void cancel();
    void scheduleInRunLoopForMode(vyra::RunLoop& loop, const std::string& mode);
    void unscheduleFromRunLoopForMode(vyra::RunLoop& loop, const std::string& mode);

    std::shared_ptr<ZRFHTTPMethod> method() const { return m_method; }
    const std::string& url() const { return m_url; }
    double timeout() const { return m_timeout; }
    std::shared_ptr<ZRFHTTPMethodInvocationDelegate> delegate() const;
    void setDelegate(std::weak_ptr<ZRFHTTPMethodInvocationDelegate> delegate);
    bool isWaitingForResponse() const { return m_isWaitingForResponse.load(); }
    void setIsWaitingForResponse(bool waiting) { m_isWaitingForResponse = waiting; }
    bool isFinished() const { return m_isFinished.load(); }
    // The loop recorded for each mode.
    std::map<std::string, vyra::RunLoop*> runLoops() const;

    static std::optional<vyra::Error> invokeHTTPMethodSynchronouslyWithURLAuthenticationHandlerTimeoutResult(
        std::shared_ptr<ZRFHTTPMethod> method, const std::string& url,
        ZRFHTTPMethodInvocationAuthenticationHandler* authenticationHandler, double timeout,
        std::optional<vyra::Data>* result);

    // The connection's events.
    bool connectionCanAuthenticateAgainstProtectionSpace(
        vyra::UrlConnection&, const vyra::UrlProtectionSpace& space) override;
    std::optional<vyra::UrlCredential> connectionDidReceiveAuthenticationChallenge(
        vyra::UrlConnection&, const vyra::UrlProtectionSpace& space) override;
    void connectionDidReceiveResponse(vyra::UrlConnection&, const vyra::HttpUrlResponse& response) override;
    void connectionDidReceiveData(vyra::UrlConnection&, const vyra::Data& data) override;
    void connectionDidFinishLoading(vyra::UrlConnection&) override;
    void connectionDidFailWithError(vyra::UrlConnection&, const vyra::Error& error) override;

private:
    ZRFHTTPMethodInvocation() = default;
    void fail(vyra::Error error);

    std::shared_ptr<ZRFHTTPMethod> m_method;
    std::string m_url;
    double m_timeout = 0;
    mutable std::mutex m_delegateMutex;
    std::weak_ptr<ZRFHTTPMethodInvocationDelegate> m_delegate;
    std::atomic<bool> m_isWaitingForResponse { false };
    std::atomic<bool> m_isFinished { false };
    // Lock order: invocation guard, then scheduling guard.
    std::recursive_mutex m_invocationGuard;
    mutable std::recursive_mutex m_schedulingGuard;
    std::map<std::string, vyra::RunLoop*> m_runLoops;
    std::shared_ptr<vyra::UrlConnection> m_connection;
    std::optional<vyra::Data> m_receivedDataAccumulator;
};
