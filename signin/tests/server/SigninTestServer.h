#pragma once

#include "platform/foundation/Value.h"
#include "platform/net/testing/HttpsTestServer.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra::testing {
class TestCertificateAuthority;
}

// The sign-in service for tests, in-process or as the `test-server signin` program: it serves the realm hosts and
// the developer test host on an HttpsTestServer and speaks the wire format of the sign-in protocol. Realm keys
// (RSA 2048) are made at start, their certificates signed by a realm authority made at start too; accounts and
// applications come from a fixture (JSON):
//
//   {"realms": [{"name": "PRODUCTION.TAVRIN", "host": "signin.tavrin.example", "keyVersions": ["0", "1"],
//                "currentKeyVersion": "0"}],
//    "developerTestHost": "signin-dev.tavrin.example",
//    "applications": [{"id": 4711, "key": "feedback-key"}],
//    "accounts": [{"name": "ada", "realm": "PRODUCTION.TAVRIN", "password": "pw", "disabled": false,
//                  "mustReset": false, "pid": 1001}],
//    "clockToleranceSeconds": 300}
//
// Key version "0" of a realm is its built-in certificate (one for production, one shared by every other realm);
// applyDeploymentOverrides() points the library's deployment values at this server's certificates and authority.
class SigninTestServer {
public:
    static constexpr const char* kAuthenticatePath = "/zrmob/profileservice/authenticate";
    static constexpr const char* kValidatePath = "/zrmob/profileservice/validateserviceticket";

    // Server codes this server answers with.
    static constexpr int64_t kWrongCredentials = -20101;
    static constexpr int64_t kPasswordResetRequired = -20104;
    static constexpr int64_t kAccountDisabled = -20209;
    static constexpr int64_t kWrongClock = -21096;
    static constexpr int64_t kUnknownApplication = -20300;
    static constexpr int64_t kTokenNotReadable = -90001;
    static constexpr int64_t kSessionUnknown = -90002;

    struct Realm {
        std::string name;
        std::string host;
        std::vector<std::string> keyVersions { "0" };
        std::string currentKeyVersion = "0";
    };
    struct Account {
        std::string name;
        std::string realm;
        std::string password;
        bool disabled = false;
        bool mustReset = false;
        vyra::Value pid;
    };
    struct Application {
        int64_t id = 0;
        std::string key;
    };
    struct Fixture {
        std::vector<Realm> realms;
        std::string developerTestHost;
        std::vector<Application> applications;
        std::vector<Account> accounts;
        double clockToleranceSeconds = 300;

        static std::optional<Fixture> parse(const std::string& json, std::string* error = nullptr);
        static std::optional<Fixture> readFile(const std::filesystem::path& path, std::string* error = nullptr);
    };

    // One request as it came and as this server read it.
    struct Recorded {
        std::string path;
        std::string host;
        // The "Request" dictionary of the envelope.
        std::optional<vyra::Dictionary> body;
        // The decrypted token source (initial token or ticket) and its text.
        std::optional<vyra::Dictionary> source;
        std::string sourceText;
        // The decrypted old-format password proof.
        std::optional<vyra::Dictionary> oldFormatProof;
        // The code answered, 0 for success; none for a scripted answer.
        std::optional<int64_t> answeredCode;
    };

    // What the next request (or every one, `always`) gets instead of the protocol's answer.
    struct Script {
        enum class Kind { ErrorCode, Status, Body };
        Kind kind = Kind::ErrorCode;
        int64_t errorCode = 0;
        std::string errorMessage;
        int status = 200;
        std::string body;
        bool always = false;
    };

    explicit SigninTestServer(Fixture fixture);
    ~SigninTestServer();
    SigninTestServer(const SigninTestServer&) = delete;
    SigninTestServer& operator=(const SigninTestServer&) = delete;

    vyra::testing::HttpsTestServer& https() { return *m_https; }
    const Fixture& fixture() const { return m_fixture; }
    // The library's deployment values for this server: built-in certificates and the realm anchors.
    vyra::Dictionary deploymentOverrides() const;
    // Writes them into the deployment's override domain under the current root.
    void applyDeploymentOverrides() const;
    // The authority that signs the realm certificates (PEM).
    std::string realmAuthorityPem() const;
    // A certificate of the realm authority valid from `fromDays` to `toDays` around now (PEM).
    std::string issueRealmCertificatePem(const std::string& commonName, double fromDays, double toDays) const;
    // The certificate of a realm's key of that version (PEM); empty when there is none.
    std::string certificatePem(const std::string& realm, const std::string& version) const;

    // Scripting.
    void script(Script script);
    void failNext(int64_t code, std::string message = "scripted failure", bool always = false);
    void answerNext(int status, std::string body, bool always = false);
    // The next request waits until release(); waitForHeld() returns once it has arrived.
    void holdNext();
    void waitForHeld();
    void release();
    void setCurrentKeyVersion(const std::string& realm, const std::string& version);
    // Sends this PEM as "dp" in place of the realm's current certificate.
    void setOfferedCertificatePem(std::optional<std::string> pem);
    // Changes the SSO token before it is encrypted, or the whole reply of a successful sign-in.
    using Editor = std::function<void(vyra::Dictionary&)>;
    void setTokenEditor(Editor editor);
    void setReplyEditor(Editor editor);
    // The server's clock (ms since 1970); the platform clock's wall date by default.
    void setClock(std::function<uint64_t()> clock);

    std::vector<Recorded> recorded() const;
    std::vector<Recorded> recordedTo(const std::string& path) const;
    // Session tokens handed out and still live.
    size_t liveSessionCount() const;

private:
    struct Key;
    struct Session {
        std::string user;
        int64_t application = 0;
    };
    struct HeldState {
        std::mutex mutex;
        std::condition_variable changed;
        bool holdNext = false;
        bool arrived = false;
        bool released = false;
    };

    vyra::testing::HttpsTestServer::Reply handle(const vyra::testing::HttpsTestServer::Request& request);
    vyra::Dictionary authenticate(const vyra::Dictionary& body, const Realm& realm, Recorded& record);
    vyra::Dictionary validate(const vyra::Dictionary& body, const Realm& realm, Recorded& record);
    std::optional<vyra::Dictionary> openEnvelope(
        const vyra::Dictionary& envelope, const Realm& realm, Recorded& record) const;
    const Realm* realmForHost(const std::string& host) const;
    const Key* keyFor(const std::string& realm, const std::string& version) const;
    std::string slotFor(const std::string& realm, const std::string& version) const;
    const Application* application(const vyra::Dictionary& source, const char* idKey, const char* keyKey) const;
    uint64_t now() const;

    Fixture m_fixture;
    std::unique_ptr<vyra::testing::TestCertificateAuthority> m_authority;
    std::map<std::string, std::unique_ptr<Key>> m_keys;
    mutable std::mutex m_mutex;
    std::deque<Script> m_scripts;
    std::optional<std::string> m_offeredPem;
    std::function<uint64_t()> m_clock;
    Editor m_tokenEditor;
    Editor m_replyEditor;
    std::vector<Recorded> m_recorded;
    std::map<std::string, Session> m_sessions;
    std::shared_ptr<HeldState> m_held = std::make_shared<HeldState>();
    std::unique_ptr<vyra::testing::HttpsTestServer> m_https;
};
