#pragma once

// The feedback portal for tests: one local HTTPS server standing for the portal, token and submission hosts of
// every environment (their configured names reach it through URL loading's resolve override, with a certificate
// made for them at test time). Answers are scripted per method and path ("code 16 once, then success"); every
// request is recorded with its host, path, query, headers and body. Make it after the app's bundle is set (the
// host names come from the deployment's configuration).
//
// serve() makes it the whole portal of a fixture (the `test-server portal` program serves one across processes):
// the participant's ticket and device-token sign-ins, the projects list and details, forms, responses (new ones
// made by "start"), their answers and completion, announcement acknowledgements, upload tokens and the
// submission host. Scripted answers given after serve() take the place of the fixture's for their path.
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/net/testing/HttpsTestServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TestPortal {
public:
    using Reply = vyra::testing::HttpsTestServer::Reply;
    using Request = vyra::testing::HttpsTestServer::Request;

    // The name tests give the development host ("developmentHost" is the user's to set).
    static constexpr const char* kDevelopmentHost = "feedback-dev.quelm.test";

    // What a portal holds, read from JSON (see feedback/tests/portal-server/ for the format).
    struct Fixture {
        int64_t participantID = 0;
        std::string participantName;
        std::string deviceToken;
        // Portal error codes the ticket sign-in answers with instead of the participant (28 outdated, 10 not one).
        std::vector<int64_t> signInErrors;
        // The participant signed in on the phone before: the program leaves the app's session on the root.
        bool signedInOnPhone = false;
        // Portal objects as the portal sends them: projects (with their builds, forms, predicates and
        // announcements), full forms, and the participant's responses (surveys among them).
        vyra::Array projects;
        vyra::Array forms;
        vyra::Array responses;

        static vyra::Result<Fixture> parse(const std::string& json);
        static vyra::Result<Fixture> readFile(const std::filesystem::path& path);
    };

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

    // Answers as the fixture's portal from now on.
    void serve(Fixture fixture);
    // Responses made by "start" so far, in order.
    std::vector<int64_t> startedResponseIDs() const;

    // What it received, left in `folder` for a check made after its process ends: "requests.txt" (a
    // "METHOD path" line per request, in order), "answers-<response>.json" (the answers last saved for each
    // response) and "upload-<response>.tar.gz" (the archive last submitted for each response).
    vyra::Status writeReceived(const std::filesystem::path& folder) const;

    // The configured hosts it stands for: the three service hosts, the two submission hosts and the development one.
    static std::vector<std::string> hostNames();

private:
    struct Served;
    void serveResponse(const std::shared_ptr<Served>& served, int64_t responseID);

    std::unique_ptr<vyra::testing::HttpsTestServer> m_server;
    std::shared_ptr<Served> m_served;
};
