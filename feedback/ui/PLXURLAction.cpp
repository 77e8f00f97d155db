/*
 * Reads, checks and builds the app's links, and maps bundle identifiers to feedback areas. A link
 * is cut up by partsOf, its query becomes a map, and the host decides which entity and identifier
 * the action stands for. The constructor takes what it can from any text and reports no error, so
 * validateURL is the strict test.
 */
#include "feedback/ui/PLXURLAction.h"

#include "feedback/core/model/PLXBugForm.h"
#include "feedback/core/model/PLXFormResponse.h"
#include "feedback/core/model/PLXProject.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/ResourceBundle.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace {

struct LinkParts {
    std::string scheme;
    std::string host;
    std::string query;
};

// The scheme before "://", the host up to the path, query or fragment, the query up to the fragment.
LinkParts partsOf(const std::string& url)
{
    LinkParts parts;
    auto separator = url.find("://");
    if (separator == std::string::npos)
        return parts;
    parts.scheme = url.substr(0, separator);
    auto hostStart = separator + 3;
    auto hostEnd = url.find_first_of("/?#", hostStart);
    parts.host = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    auto queryStart = url.find('?', hostStart);
    if (queryStart == std::string::npos)
        return parts;
    auto fragment = url.find('#', queryStart);
    parts.query
        = url.substr(queryStart + 1, fragment == std::string::npos ? std::string::npos : fragment - queryStart - 1);
    return parts;
}

std::vector<std::string> split(const std::string& text, char divider)
{
    // There is at least one piece, and empty ones are kept: "a&&b" gives "a", "" and "b".
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        auto end = text.find(divider, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return pieces;
        start = end + 1;
    }
}

// The leading integer of a text (blanks, a sign, digits), 0 without one, held at the 64-bit limits.
int64_t integerValue(const std::string& text)
{
    size_t index = text.find_first_not_of(" \t\n");
    if (index == std::string::npos)
        return 0;
    bool negative = text[index] == '-';
    if (text[index] == '-' || text[index] == '+')
        ++index;
    int64_t value = 0;
    for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
        int digit = text[index] - '0';
        // Tested before multiplying, as signed overflow is undefined. After 922337203685477580 a
        // digit 7 still fits and gives the maximum, while an 8 returns the limit.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Only plain digits naming a positive 64-bit integer.
bool isPositiveIdentifier(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int64_t value = 0;
    // The digit test above has ruled out signs and blanks; from_chars reports a number too large
    // for 64 bits. "007" passes as 7, "0" does not.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// The parameter that carries the identifier for a host, or null for a host of none of the actions.
const char* identifierParameter(const std::string& host)
{
    // Shared by validateURL and urlStringForAction, so built and checked links agree. The
    // constructor spells these keys itself and has to be changed along with them.
    if (host == PLXURLAction::kNewAction)
        return "projectID";
    if (host == PLXURLAction::kNewSurveyAction || host == PLXURLAction::kContinueSurveyAction)
        return "id";
    return nullptr;
}

std::string parameter(const std::map<std::string, std::string>& items, const char* key)
{
    auto found = items.find(key);
    return found == items.end() ? std::string() : found->second;
}

}

std::shared_ptr<PLXURLAction> PLXURLAction::actionWithURL(const std::string& url)
{
    return std::make_shared<PLXURLAction>(url);
}

PLXURLAction::PLXURLAction(const std::string& url)
    : m_url(url)
{
    auto parts = partsOf(url);
    m_action = parts.host;
    if (parts.host.empty())
        return;
    // A host that matches none of the actions leaves just the URL and the action set. A missing
    // identifier reads as 0, and "12ab" as 12, which validateURL would refuse.
    auto items = queryItemsForURL(url);
    if (parts.host == kNewAction) {
        m_bundleID = parameter(items, "bundleID");
        m_projectID = integerValue(parameter(items, "projectID"));
        m_entityName = PLXProject::entityName();
        m_entityID = m_projectID;
    } else if (parts.host == kNewSurveyAction) {
        m_entityName = PLXBugForm::entityName();
        m_entityID = integerValue(parameter(items, "id"));
    } else if (parts.host == kContinueSurveyAction) {
        m_entityName = PLXFormResponse::entityName();
        m_entityID = integerValue(parameter(items, "id"));
    }
}

std::map<std::string, std::string> PLXURLAction::queryItemsForURL(const std::string& url)
{
    std::map<std::string, std::string> items;
    auto query = partsOf(url).query;
    if (query.empty())
        return items;
    for (auto& piece : split(query, '&')) {
        auto pair = split(piece, '=');
        // Pieces without exactly one "=" are dropped, and a repeated key keeps its last value:
        // "a=1&b&c=2=3&a=4" leaves only a = 4. "a=" is kept with an empty value.
        if (pair.size() == 2)
            items[pair[0]] = pair[1];
    }
    return items;
}

bool PLXURLAction::validateURL(const std::string& url)
{
    auto parts = partsOf(url);
    if (parts.scheme != kScheme)
        return false;
    auto key = identifierParameter(parts.host);
    if (!key)
        return false;
    return isPositiveIdentifier(parameter(queryItemsForURL(url), key));
}

std::string PLXURLAction::urlStringForAction(const std::string& action, int64_t entityID)
{
    auto key = identifierParameter(action);
    if (!key)
        return {};
    // The identifier is not checked here: a link built with 0 or a negative number fails
    // validateURL.
    return std::string(kScheme) + "://" + action + "?" + key + "=" + std::to_string(entityID);
}

std::string PLXURLAction::mappingForBundleID(const std::optional<std::string>& bundleID)
{
    // rfind from position 0 can match only at the start, so the prefix further inside an
    // identifier does not count. No identifier also means the third-party area, whereas a mapping
    // file that can't be found, read or parsed gives an empty string.
    if (!bundleID || bundleID->rfind("com.quelm.", 0) != 0)
        return kThirdPartyArea;
    auto path = vyra::ResourceBundle::mainBundle()->pathForResource("bundle-mapping", "json");
    if (!path)
        return {};
    auto contents = vyra::FileUtilities::readFile(*path);
    if (!contents)
        return {};
    auto mapping = vyra::Json::parse(std::string(contents.value().begin(), contents.value().end()));
    if (!mapping || !mapping.value().isDictionary())
        return {};
    return mapping.value()[*bundleID].toString();
}

std::string PLXURLAction::description() const
{
    char self[64];
    // A longer text is cut to 63 characters and still terminated.
    std::snprintf(self, sizeof self, "<%s: %p>", className().c_str(), static_cast<const void*>(this));
    return "[" + std::string(self) + "] URLAction: " + m_url;
}
