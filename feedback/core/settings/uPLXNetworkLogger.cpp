/*
 * Builds a console entry for an HTTP exchange from its method, URL and, if asked, its body.
 * logRequestWithURL() lets entryForRequest() decide from two user defaults whether there is an
 * entry and whether formattedData() adds the body. Body text that parses as JSON is redacted as a
 * value tree, other text by pattern.
 */
#include "feedback/core/settings/uPLXNetworkLogger.h"

#include "feedback/core/settings/PLXSharedConstants.h"
#include "platform/foundation/Json.h"
#include "platform/prefs/PrefsDomainStore.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <regex>

namespace {

bool isTokenKey(const std::string& key)
{
    return key == "token" || key == "device_token";
}

void redactTokens(vyra::Value& value)
{
    if (auto* dictionary = value.ifDictionary()) {
        for (auto& [key, member] : *dictionary) {
            // A token that is itself an object or array is replaced whole; null stays, which shows
            // that no token came.
            if (isTokenKey(key) && !member.isNull())
                member = vyra::Value(uPLXNetworkLogger::kRedacted);
            else
                redactTokens(member);
        }
    } else if (auto* array = value.ifArray()) {
        for (auto& element : *array)
            redactTokens(element);
    }
}

// A body that is no JSON can still carry a token member (a truncated reply, say): blank such values too.
std::string redactText(std::string text)
{
    // Group 1 keeps the key, colon and spacing. The value part steps over escaped quotes, so a
    // quote inside the token does not end the match early.
    static const std::regex member(R"re(("(?:device_)?token"\s*:\s*)"(?:[^"\\]|\\.)*")re");
    return std::regex_replace(text, member, std::string("$1\"") + uPLXNetworkLogger::kRedacted + "\"");
}

}

std::string uPLXNetworkLogger::buildTime()
{
    // Fixed when this source file is compiled, so it does not tell when the exchange took place.
    return __TIME__;
}

std::string uPLXNetworkLogger::formattedData(const vyra::Data& data, const std::optional<vyra::Error>& error)
{
    std::string text(data.begin(), data.end());
    if (error)
        return redactText(text);
    auto parsed = vyra::Json::parse(text);
    if (!parsed)
        return redactText(text);
    redactTokens(*parsed);
    return vyra::Json::serialize(*parsed, true);
}

std::optional<std::string> uPLXNetworkLogger::entryForRequest(const std::string& url, const std::string& method,
    const vyra::Data& response, const std::optional<vyra::Error>& error)
{
    PLXSharedConstants::initialize();
    auto defaults = vyra::PrefsDomainStore::standard();
    // The data switch alone writes nothing: without the spam switch there is no entry to add a
    // body to.
    if (!defaults->boolForKey(PLXNetworkLoggerSpamKey))
        return std::nullopt;
    std::string entry = "\n(" + buildTime() + ") " + method + ": " + url + " \n";
    if (defaults->boolForKey(PLXNetworkLoggerDataKey))
        entry += formattedData(response, error) + "\n";
    return entry + "\n";
}

void uPLXNetworkLogger::logRequestWithURL(const std::string& url, const std::string& method, const vyra::Data& response,
    const std::optional<vyra::Error>& error)
{
    if (auto entry = entryForRequest(url, method, response, error))
        vyra::SystemConsoleLog::log(vyra::LogLevel::Notice, "Plexa", *entry);
}
