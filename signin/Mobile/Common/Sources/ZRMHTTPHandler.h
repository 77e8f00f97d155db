#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/EventCenter.h"
#include "signin/Framework/SubProjects/Foundation/Sources/ZRFHTTPMethodInvocation.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The base of every request of the sign-in protocol: the body in the service's property-list envelope
// {"Header": {"Version": "2"}, "Request": ...}, one exchange on the main run loop, the reply envelope
// {"Response": ...} unpacked, server errors ("ec", "em", "ed") detected and every failure converted into the
// library's domain, then one completion call per finished exchange. Main thread.
class ZRMHTTPHandler : public ZRFHTTPMethodInvocationDelegate, public std::enable_shared_from_this<ZRMHTTPHandler> {
public:
    static constexpr const char* kCancelRequestsNotification = "CancelRequests";
    static constexpr const char* kContentType = "text/x-xml-plist";
    static constexpr const char* kProtocolVersion = "2";
    static constexpr double kDefaultTimeout = 60;
    static constexpr const char* kMalformedReply = "Response from server is malformed";

    using Completion = std::function<void(const std::optional<vyra::Dictionary>&, const std::optional<vyra::Error>&)>;
    using Finalize = std::function<void(ZRMHTTPHandler&)>;
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    // A new handler with the default header, observing "CancelRequests" and the return to the foreground.
    static std::shared_ptr<ZRMHTTPHandler> handler() { return create<ZRMHTTPHandler>(); }
    template <typename Kind, typename... Arguments> static std::shared_ptr<Kind> create(Arguments&&... arguments)
    {
        auto made = std::make_shared<Kind>(std::forward<Arguments>(arguments)...);
        made->observeNotices();
        return made;
    }
    ZRMHTTPHandler();
    ~ZRMHTTPHandler() override;

    // The reply dictionary of a reply body, or the error (-100360 for a body that is no property list).
    static std::optional<vyra::Dictionary> responseWithDataError(
        const std::optional<vyra::Data>& body, vyra::Error* error);
    // "key=value" pairs joined by "&", values escaped; none when a value cannot be escaped.
    static std::optional<std::string> requestString(const Parameters& parameters);
    // Percent-escapes a text for a URL, ":/?!$&'()*+,;=#[] " included; none for a text that is not UTF-8.
    static std::optional<std::string> stringByAddingPercentEscapesForHTTPUsingEncoding(const std::string& text);
    // An error of the library's domain: unchanged when it is one already, else converted by the table.
    static vyra::Error convertToZRMError(const vyra::Error& error);

    virtual vyra::Dictionary requestHeader();
    virtual vyra::Dictionary requestBody();
    virtual vyra::Dictionary httpRequestDictionary();
    virtual vyra::Data httpPOSTBody();
    virtual void didStopWithResponse(const vyra::Dictionary& response);
    virtual void didStopWithError(const vyra::Error& error);
    virtual void launchMethodInvocation();
    virtual void didReceiveResponse(const vyra::Dictionary& response);

    void callCompletionBlockWithResponseError(
        const std::optional<vyra::Dictionary>& response, const std::optional<vyra::Error>& error);
    void cancelMethodInvocation();
    void requestWillCanceled() { m_isCanceled = true; }
    std::optional<std::string> urlWithRequest(const std::optional<Parameters>& parameters) const;
    void finalizeInvocation();

    void httpMethodInvocationDidFinishWithResult(
        ZRFHTTPMethodInvocation& invocation, const std::optional<vyra::Data>& result) override;
    void httpMethodInvocationDidFailWithError(ZRFHTTPMethodInvocation& invocation, const vyra::Error& error) override;
    std::optional<vyra::UrlCredential> httpMethodInvocationCredentialForProtectionSpace(
        ZRFHTTPMethodInvocation& invocation, const vyra::UrlProtectionSpace& space) override;

    const std::optional<std::string>& address() const { return m_address; }
    void setAddress(std::optional<std::string> address) { m_address = std::move(address); }
    const std::string& httpMethod() const { return m_httpMethod; }
    void setHttpMethod(std::string method) { m_httpMethod = std::move(method); }
    const ZRFHTTPMethod::HeaderFields& httpHeader() const { return m_httpHeader; }
    void setHttpHeader(ZRFHTTPMethod::HeaderFields header) { m_httpHeader = std::move(header); }
    const std::optional<Parameters>& httpGETParameters() const { return m_httpGETParameters; }
    void setHttpGETParameters(std::optional<Parameters> parameters) { m_httpGETParameters = std::move(parameters); }
    double timeout() const { return m_timeout.load(); }
    void setTimeout(double seconds) { m_timeout = seconds; }
    // The time limit of one exchange: timeout(), or 60 s below 1 s.
    double effectiveTimeout() const;
    std::shared_ptr<ZRFHTTPMethodInvocation> methodInvocation() const { return m_methodInvocation; }
    bool isCanceled() const { return m_isCanceled.load(); }
    void setCompletionBlock(Completion completion) { m_completionBlock = std::move(completion); }
    void setFinalizeBlock(Finalize finalize) { m_finalizeBlock = std::move(finalize); }
    bool hasFinalizeBlock() const { return static_cast<bool>(m_finalizeBlock); }

protected:
    void observeNotices();
    void applicationWillEnterForeground();

private:
    std::optional<std::string> m_address;
    std::string m_httpMethod = kZRFHTTPMethodNamePOST;
    ZRFHTTPMethod::HeaderFields m_httpHeader { { "Content-Type", kContentType } };
    std::optional<Parameters> m_httpGETParameters;
    std::atomic<double> m_timeout { 0 };
    std::shared_ptr<ZRFHTTPMethodInvocation> m_methodInvocation;
    std::atomic<bool> m_isCanceled { false };
    Completion m_completionBlock;
    Finalize m_finalizeBlock;
    vyra::EventCenter::TokenPtr m_cancelObservation;
    vyra::EventCenter::TokenPtr m_foregroundObservation;
};
