/*
 * Builds the terms request from the cached URL configuration and sends it. Sending first makes
 * sure that the configuration has been fetched, then asks urlRequest for the finished request, so
 * a subclass override takes part. Failures to build a request and answers from the network both
 * reach the handler on a global queue.
 */
#include "platform/account/GenericTermsRequest.h"

#include "platform/account/UserAccountCenter.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/UrlSession.h"

namespace vyra {

GenericTermsRequest::GenericTermsRequest(Dictionary parameters)
    : m_parameters(std::move(parameters))
{
}

std::optional<UrlRequest> GenericTermsRequest::urlRequest() const
{
    // Reads the cache and never starts a fetch, so a direct call before the first fetch returns
    // nothing.
    auto configuration = UserAccountCenter::cachedUrlConfiguration();
    if (!configuration || configuration->genericTermsUrl.empty())
        return std::nullopt;
    UrlRequest request(
        configuration->genericTermsUrl, UrlRequestCachePolicy::ReloadIgnoringLocalCacheData, kTimeoutInterval);
    request.setHttpMethod("POST");
    request.setHttpBody(PropertyListCodec::serialize(Value(m_parameters), PropertyListCodec::Format::Xml).valueOr({}));
    request.setValueForHttpHeaderField("application/x-plist", "Content-Type");
    request.setValueForHttpHeaderField(UserAccountCenter::deviceClientInfoHeader(), "X-Vuv-Client-Info");
    return request;
}

void GenericTermsRequest::performRequestWithHandler(Handler handler)
{
    auto self = std::static_pointer_cast<GenericTermsRequest>(shared_from_this());
    // The configuration argument is ignored because the fetch stores it in the cache before
    // calling back, and urlRequest reads it there.
    UserAccountCenter::fetchUrlConfiguration([self, handler](auto, std::optional<Error> configurationError) {
        auto request = self->urlRequest();
        if (!request) {
            // The fallback error covers a configuration that arrived without a terms address,
            // where the fetch itself reports no error.
            auto error = configurationError.value_or(Error::withDescription(UserAccountCenter::kStoreErrorDomain,
                UserAccountCenter::kStoreErrorNoConfiguration, "no terms address"));
            // The fetch may call back on another queue, so the error hops to the queue that
            // answers use.
            TaskQueues::global()->async([handler, error] { handler(std::nullopt, {}, error); });
            return;
        }
        UrlSession::shared()->dataTaskWithRequest(
            *request,
            [self, handler](Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
                handler(std::move(response), std::move(body), std::move(error));
            },
            TaskQueues::global());
    });
}

}
