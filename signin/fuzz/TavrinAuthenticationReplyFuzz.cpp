// Replies of the authentication exchange: any body ends the exchange in exactly one outcome, an error always of
// the library's domain, and a server certificate in it is stored only when it chains to the realm anchors (which
// no input can forge), so the stored key version stays the built-in one.
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/External/Sources/ZRMExternalInitialToken.h"
#include "signin/Mobile/External/Sources/ZRMHTTPExternalAuthenticationHandler.h"
#include "signin/fuzz/TavrinFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto services = fuzzServices();
    vyra::Error error;
    auto reply = ZRMHTTPHandler::responseWithDataError(vyra::Data(data, data + size), &error);
    if (!reply)
        return 0;
    auto request = std::make_shared<ZRMExternalAuthenticationRequestImpl>();
    request->setUserName(std::string("ada"));
    request->setRealm(std::string(kProductionRealm));
    auto token = ZRMInitialToken::initialTokenWithRequest<ZRMExternalInitialToken>(request);
    auto handler = ZRMHTTPAuthenticationHandler::handlerWithToken<ZRMHTTPExternalAuthenticationHandler>(token);
    handler->setRequest(request);
    int outcomes = 0;
    handler->setCompletionBlock([&](const auto& response, const auto& failure) {
        ++outcomes;
        VYRA_FUZZ_CHECK(response.has_value() != failure.has_value());
        VYRA_FUZZ_CHECK(!failure || failure->domain == kTavrinMobileErrorDomain);
    });
    handler->didReceiveResponse(*reply);
    VYRA_FUZZ_CHECK(outcomes == 1);
    VYRA_FUZZ_CHECK(
        services->m_provision->publicKeyVersionForRealm(kProductionRealm) == std::optional<std::string>("0"));
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        replyBody(
            { { "pt", vyra::Value(vyra::Data { 1, 2, 3 }) }, { "ph", vyra::Value("00") }, { "t", vyra::Value("0") } }),
        replyBody({ { "pt", vyra::Value(vyra::Data { 1 }) }, { "t", vyra::Value("2") },
            { "dp", vyra::Value("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n") } }),
        replyBody({ { "ec", vyra::Value("-20101") }, { "em", vyra::Value("wrong") } }),
        replyBody({ { "t", vyra::Value(3) } }),
        replyBody({}),
    };
}
