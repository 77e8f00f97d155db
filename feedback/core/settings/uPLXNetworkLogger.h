#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>

// The HTTP exchange log: one entry per exchange on the system console when "NetworkLoggerSpam" is on, with
// the reply body when "NetworkLoggerData" is on too. Token members of a JSON body ("token", "device_token")
// are written as "<redacted>": the log must not hand out a session.
class uPLXNetworkLogger {
public:
    static constexpr const char* kRedacted = "<redacted>";

    static void logRequestWithURL(const std::string& url, const std::string& method, const vyra::Data& response,
        const std::optional<vyra::Error>& error);
    // The entry as written; none when nothing is logged.
    static std::optional<std::string> entryForRequest(const std::string& url, const std::string& method,
        const vyra::Data& response, const std::optional<vyra::Error>& error);
    // The body as UTF-8 text: with an error as it is, otherwise JSON pretty-printed (tokens redacted), or as it
    // is when it is no JSON.
    static std::string formattedData(const vyra::Data& data, const std::optional<vyra::Error>& error);
    // The time of day the program was built.
    static std::string buildTime();
};
