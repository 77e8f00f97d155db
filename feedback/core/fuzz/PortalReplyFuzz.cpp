// A portal answer: any status text and body give success exactly for 200-299, else one "HTTPErrorDomain" error
// whose code is the status, whose records are well-formed portal errors, and whose expired record (if any) is
// the first code 16 among them.
#include "feedback/core/net/PLXHTTPClient.h"
#include "feedback/core/net/PLXJSONErrors.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <charconv>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // "<status>\n--\n<body>"
    auto parts = vyra::fuzz::parts(vyra::fuzz::textOf(data, size));
    long status = 0;
    // No digits, or a number too big for a long, leave status at 0, which counts as a failure.
    // Text after the digits is ignored, so "200x" runs as 200.
    std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), status);
    std::string_view body = parts.size() > 1 ? parts[1] : std::string_view();
    vyra::HttpUrlResponse response;
    response.statusCode = status;
    auto outcome = PLXHTTPClient::outcomeOfReply(response, vyra::Data(body.begin(), body.end()));

    bool success = status >= 200 && status <= 299;
    // Compared both ways: a failure on 204 breaks the check just as a missing failure on 404 does.
    VYRA_FUZZ_CHECK(outcome.failure.has_value() == !success);
    if (success) {
        VYRA_FUZZ_CHECK(!outcome.expired);
        return 0;
    }
    VYRA_FUZZ_CHECK(outcome.failure->domain == PLXHTTPClient::kHTTPErrorDomain);
    VYRA_FUZZ_CHECK(outcome.failure->code == status);
    // at() throws when the "data" entry is absent, so a failure that drops the body ends the run
    // too; an empty body must still be there with size 0.
    VYRA_FUZZ_CHECK(outcome.failure->details.at("data").data().size() == body.size());
    auto records = outcome.failure->details.find(PLXSeedPortalErrorsKey);
    bool sawExpired = false;
    if (records != outcome.failure->details.end()) {
        for (auto& record : records->second.array()) {
            VYRA_FUZZ_CHECK(record["code"].isInteger());
            VYRA_FUZZ_CHECK(record["details"]["message"].isString());
            // The flag stays set once seen, so a 16 followed by a 5 still requires an expired
            // record below.
            sawExpired = sawExpired || record["code"].toInteger() == PLXHTTPClient::kSessionExpiredCode;
        }
    }
    // Without a records entry the flag is still false, so expired must be empty as well.
    VYRA_FUZZ_CHECK(outcome.expired.has_value() == sawExpired);
    if (outcome.expired)
        VYRA_FUZZ_CHECK(outcome.expired->code == PLXHTTPClient::kSessionExpiredCode);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // The seeds sit at both ends of the success range (200 and 299) and outside it (2000, -1), and
    // vary the record fields: a code as text, a null or numeric message, no message.
    return {
        "200\n--\n{}",
        "204\n--\n",
        "299\n--\nok",
        "2000\n--\n",
        "401\n--\n{\"errors\":[{\"code\":16,\"message\":\"expired\"},{\"code\":5}]}",
        "403\n--\n{\"errors\":[{\"code\":28,\"message\":\"update\"},{\"code\":10,\"message\":null}]}",
        "422\n--\n{\"errors\":[{\"code\":\"16\",\"message\":\"m\"},{\"code\":3,\"message\":7}]}",
        "500\n--\n{\"errors\":null}",
        "404\n--\nnot json",
        "-1\n--\n[1,2]",
    };
}
