#include "feedback/core/tests/TestPortal.h"

#include "feedback/core/settings/PLXDeployment.h"
#include "platform/foundation/Json.h"
#include "platform/net/Url.h"

#include <atomic>

std::vector<std::string> TestPortal::hostNames()
{
    std::vector<std::string> names { kDevelopmentHost };
    for (auto key :
        { PLXDeployment::kProductionHostKey, PLXDeployment::kInternalProductionHostKey, PLXDeployment::kStagingHostKey,
            PLXDeployment::kProductionSubmissionHostKey, PLXDeployment::kTestSubmissionHostKey }) {
        if (auto url = vyra::Url::parse(PLXDeployment::stringForKey(key)))
            names.push_back(url->host);
    }
    return names;
}

TestPortal::TestPortal()
    : m_server(std::make_unique<vyra::testing::HttpsTestServer>(hostNames()))
{
}

void TestPortal::script(const std::string& method, const std::string& path, std::vector<Reply> replies)
{
    if (replies.empty())
        replies.push_back(Reply(404, "text/plain", ""));
    auto turn = std::make_shared<std::atomic<size_t>>(0);
    m_server->on(method, path, [replies = std::move(replies), turn](const Request&) {
        size_t index = turn->fetch_add(1);
        return replies[std::min(index, replies.size() - 1)];
    });
}

TestPortal::Reply TestPortal::errors(int status, const std::vector<std::pair<int64_t, std::string>>& codes)
{
    vyra::Array list;
    for (auto& [code, message] : codes)
        list.push_back(
            vyra::Value(vyra::Dictionary { { "code", vyra::Value(code) }, { "message", vyra::Value(message) } }));
    return json(status, vyra::Json::serialize(vyra::Value(vyra::Dictionary { { "errors", vyra::Value(list) } })));
}
