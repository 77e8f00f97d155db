#pragma once

// The feedback portal for tests: one local HTTPS server standing for the portal, token and submission hosts of
// every environment (their configured names reach it through URL loading's resolve override, with a certificate
// made for them at test time). Answers are scripted per method and path ("code 16 once, then success"); every
// request is recorded with its host, path, query, headers and body. Make it after the app's bundle is set (the
// host names come from the deployment's configuration).
#include "platform/net/testing/HttpsTestServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TestPortal {
public:
    using Reply = vyra::testing::HttpsTestServer::Reply;
    using Request = vyra::testing::HttpsTestServer::Request;

    // The name tests give the development host ("developmentHost" is the user's to set).
    static constexpr const char* kDevelopmentHost = "feedback-dev.quelm.test";

    TestPortal();

    // Answers requests of that method and path with `replies` in turn; the last one answers every later request.
    void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
    void answer(const std::string& method, const std::string& path, Reply reply) { script(method, path, { reply }); }

    static Reply json(int status, std::string body) { return Reply(status, "application/json", std::move(body)); }
    // A reply whose "errors" array holds one object per (code, message).
    static Reply errors(int status, const std::vector<std::pair<int64_t, std::string>>& codes);

    std::vector<Request> requests() const { return m_server->requests(); }
    std::vector<Request> requestsTo(const std::string& path) const { return m_server->requestsTo(path); }
    void clearRequests() { m_server->clearRequests(); }
    vyra::testing::HttpsTestServer& server() { return *m_server; }

    // The configured hosts it stands for: the three service hosts, the two submission hosts and the development one.
    static std::vector<std::string> hostNames();

private:
    std::unique_ptr<vyra::testing::HttpsTestServer> m_server;
};
