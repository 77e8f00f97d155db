// Replies of the sign-in service: any body gives a reply dictionary or the unreadable-reply error (-100360) or
// the malformed-reply error (server domain, -1); checking a reply ends in exactly one outcome, an error always
// of the library's domain.
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPHandler.h"

namespace {

// Both ways a check can end add to one counter, so ending twice, ending once each way and not
// ending at all each show as a count other than 1.
class CheckingHandler : public ZRMHTTPHandler {
public:
    void didStopWithResponse(const vyra::Dictionary&) override { ++m_outcomes; }
    void didStopWithError(const vyra::Error& error) override
    {
        ++m_outcomes;
        // The domain is checked after the conversion, as the raw error may still carry another
        // domain, such as that of the server.
        VYRA_FUZZ_CHECK(convertToZRMError(error).domain == kTavrinMobileErrorDomain);
    }
    int m_outcomes = 0;
};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vyra::Error error;
    auto reply = ZRMHTTPHandler::responseWithDataError(vyra::Data(data, data + size), &error);
    if (!reply) {
        // Domain and code are compared as pairs: -1 is accepted in the server's domain alone, and
        // the unreadable-reply code in the library's own.
        VYRA_FUZZ_CHECK((error.domain == kTavrinMobileErrorDomain && error.code == kZRMErrorTokenNotVerified)
            || (error.domain == kHTTPServerErrorDomain && error.code == -1));
        return 0;
    }
    // A new handler for each input starts the counter at 0; a shared one would carry counts from
    // one input into the next.
    auto handler = ZRMHTTPHandler::create<CheckingHandler>();
    handler->didReceiveResponse(*reply);
    // The count is read as soon as the call returns, so the handler must reach its end within
    // didReceiveResponse and not in a later task.
    VYRA_FUZZ_CHECK(handler->m_outcomes == 1);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    auto xml = [](const vyra::Value& value) {
        auto bytes = vyra::PropertyListCodec::serialize(value, vyra::PropertyListCodec::Format::Xml);
        return std::string(bytes->begin(), bytes->end());
    };
    auto binary = [](const vyra::Value& value) {
        auto bytes = vyra::PropertyListCodec::serialize(value, vyra::PropertyListCodec::Format::Binary);
        return std::string(bytes->begin(), bytes->end());
    };
    auto reply = [](vyra::Dictionary response) {
        return vyra::Value(vyra::Dictionary { { "Response", vyra::Value(std::move(response)) } });
    };
    // The error code comes as a number and as text, the message once as bytes instead of text. The
    // last four have the wrong shape: an array at the top, no "Response", a "Response" that is
    // text, and a body that is no property list.
    return {
        xml(reply({ { "ec", vyra::Value(0) }, { "tk", vyra::Value("token") } })),
        xml(reply({ { "ec", vyra::Value("-20101") }, { "em", vyra::Value("wrong") }, { "ed", vyra::Value("why") } })),
        xml(reply({ { "ec", vyra::Value(-90003) } })),
        binary(reply({ { "ec", vyra::Value(-1009) }, { "em", vyra::Value(vyra::Data { 1, 2 }) } })),
        xml(vyra::Value(vyra::Array { vyra::Value(1) })),
        xml(vyra::Value(vyra::Dictionary { { "Other", vyra::Value(1) } })),
        xml(vyra::Value(vyra::Dictionary { { "Response", vyra::Value("text") } })),
        "<<<",
    };
}
