// Replies of the ticket verification: any body ends in exactly one outcome, and the person's number read from
// any "pid" is the unsigned number its text spells or the value unchanged.
#include "platform/foundation/PropertyListCodec.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "signin/Framework/SubProjects/Core/Sources/ZRFLog.h"
#include "signin/Mobile/Common/Sources/ZRMErrorCode.h"
#include "signin/Mobile/Common/Sources/ZRMHTTPTicketVerificationHandler.h"
#include "signin/Mobile/Common/Sources/ZRMTicketVerificationResponse.h"
#include "signin/fuzz/TavrinFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzServices();
    vyra::Error error;
    auto reply = ZRMHTTPHandler::responseWithDataError(vyra::Data(data, data + size), &error);
    if (!reply)
        return 0;
    // The request is left empty, so the outcome hangs on the reply alone.
    auto handler
        = ZRMHTTPTicketVerificationHandler::handlerWithRequest(std::make_shared<ZRMTicketVerificationRequestImpl>());
    int outcomes = 0;
    // The block holds a reference to the local counter, so it must run before this function
    // returns; the check after didReceiveResponse asks for just that. Response and error must
    // never come together, nor both be absent.
    handler->setCompletionBlock([&](const auto& response, const auto& failure) {
        ++outcomes;
        VYRA_FUZZ_CHECK(response.has_value() != failure.has_value());
    });
    handler->didReceiveResponse(*reply);
    VYRA_FUZZ_CHECK(outcomes == 1);

    // The number is read through a response of its own, filled straight from the reply, so it is
    // checked even when the handler ended in an error and gave no response.
    ZRMTicketVerificationResponseImpl verified;
    verified.setRawResponseData(*reply);
    auto pid = verified.personDSID();
    auto found = reply->find("pid");
    // A uint64_t may come only from text: "+42" can give 42, while the number 1001 stays the value
    // it was and takes the other branch.
    if (std::holds_alternative<uint64_t>(pid)) {
        VYRA_FUZZ_CHECK(found != reply->end() && found->second.isString());
        const auto& text = found->second.string();
        // This bounds the characters and not their order: a minus sign, a space or a letter must
        // leave the text unconverted, so "-7" comes back as it is.
        VYRA_FUZZ_CHECK(!text.empty() && text.find_first_not_of("+0123456789") == std::string::npos);
    } else {
        // With no "pid" in the reply the result must equal an empty value.
        VYRA_FUZZ_CHECK(std::get<vyra::Value>(pid) == (found == reply->end() ? vyra::Value() : found->second));
    }
    return 0;
}

// The second seed is the largest number 64 unsigned bits hold; one more would overflow.
std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        replyBody({ { "pid", vyra::Value(int64_t(1001)) } }),
        replyBody({ { "pid", vyra::Value("18446744073709551615") } }),
        replyBody({ { "pid", vyra::Value("+42") } }),
        replyBody({ { "pid", vyra::Value("-7") } }),
        replyBody({ { "ec", vyra::Value(-90002) }, { "em", vyra::Value("unknown") } }),
    };
}
