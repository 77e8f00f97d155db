// Sign-in and upload-token replies: any body gives a device token (non-empty text) or code 10, and an upload
// token whose text could not add a header and whose person identifier is an integer, or a "PLXFilerErrorDomain"
// error.
#include "feedback/core/net/PLXFilerToken.h"
#include "feedback/core/net/PLXSeedPortalAPI.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto parsed = vyra::Json::parse(vyra::fuzz::textOf(data, size));
    if (!parsed)
        return 0;
    auto signIn = PLXSeedPortalAPI::signInFromReply(*parsed);
    if (signIn) {
        VYRA_FUZZ_CHECK(!signIn->first.empty());
    } else {
        VYRA_FUZZ_CHECK(signIn.error().domain == PLXSeedPortalAPI::kErrorDomain);
        VYRA_FUZZ_CHECK(signIn.error().code == PLXPortalErrorNotParticipant);
    }
    auto token = PLXFilerToken::fromReply(*parsed, 9);
    if (!token) {
        VYRA_FUZZ_CHECK(token.error().domain == PLXFilerToken::kErrorDomain);
        return 0;
    }
    VYRA_FUZZ_CHECK(token->formResponseID() == 9);
    VYRA_FUZZ_CHECK(!token->token().empty());
    VYRA_FUZZ_CHECK(std::none_of(token->token().begin(), token->token().end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }));
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    return {
        R"({"token":"dt","participant_id":4})",
        R"({"token":null,"participant_id":4})",
        R"({"token":12,"participant_id":"5"})",
        R"({"error_code":0,"token":"tk","dsid":"42"})",
        R"({"error_code":3,"token":"tk","dsid":42})",
        R"({"token":"tk\r\nX-Evil: 1","dsid":42})",
        R"({"token":"tk","dsid":4.5})",
        R"({"token":"tk","dsid":"4x","error_code":null})",
        "[1,2]",
        "\"text\"",
    };
}
