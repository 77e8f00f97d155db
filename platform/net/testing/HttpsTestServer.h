#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra::testing {

// A local HTTPS server for tests, standing in for the account and terms services. It listens on 127.0.0.1
// only, on a port the system picks. An authority made for this run (fresh keys, never on disk) signs the
// server's certificate, so a connection checks a real chain; URL loading is told to trust the authority while
// the server lives. Every request is recorded. Host names given at creation are in the certificate too, and
// URL loading sends their connections here while the server lives, so a test can stand in for configured
// service hosts ("https://service.example/path" reaches this server). A server takes back only the trust and
// host mappings it added, so several may serve one test. publish() makes it reachable from other processes on a
// root as well (a test server program started by the launcher's "test-server").
class HttpsTestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        // Field names as sent; look them up with header().
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The value of a field (names compare without case); empty when absent.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };
    struct Reply {
        Reply() = default;
        Reply(int status_, std::string contentType_, std::string body_,
            std::vector<std::pair<std::string, std::string>> headers_ = {})
            : status(status_)
            , contentType(std::move(contentType_))
            , body(std::move(body_))
            , headers(std::move(headers_))
        {
        }
        int status = 200;
        std::string contentType = "application/x-plist";
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // In place of `body`: a body sent in chunks as it is made. Asked for piece 0, 1, ... until it answers
        // none; it may wait before it answers (a server that paces its reply, or holds it).
        std::function<std::optional<std::string>(size_t index)> pieces;
    };
    using Handler = std::function<Reply(const Request&)>;
    // How fast request bodies are read: a slow peer, or one that stops reading after some bytes and stays
    // silent until the server goes away.
    struct Pace {
        // 0: as fast as they come.
        int64_t bytesPerSecond = 0;
        std::optional<int64_t> stallAfter;
    };

    explicit HttpsTestServer(std::vector<std::string> hostNames = {});
    HttpsTestServer(std::vector<std::string> hostNames, Pace pace);
    ~HttpsTestServer();
    HttpsTestServer(const HttpsTestServer&) = delete;
    HttpsTestServer& operator=(const HttpsTestServer&) = delete;

    // "https://127.0.0.1:<port>".
    std::string baseUrl() const;
    std::string url(const std::string& path) const { return baseUrl() + path; }
    int port() const { return m_port; }
    // The authority's certificate (PEM), the one to trust for this server.
    const std::string& certificatePem() const { return m_certificatePem; }
    // The certificate the server shows in its handshake (PEM), signed by the authority.
    const std::string& serverCertificatePem() const { return m_serverCertificatePem; }

    // Makes the server reachable from other processes on the root folder `root`: the authority's PEM goes into
    // its anchors folder (UrlSession::kAnchorsFolder) as a file of this server's own, and a line
    // "HOST 127.0.0.1:PORT" for each host name into its resolve file (UrlSession::kResolveFile), under a lock.
    // unpublish() and the destructor take back exactly those. Throws when they cannot be written.
    void publish(const std::string& root);
    void unpublish();

    // Answers requests of that method and path (exact); anything else gets 404.
    void on(const std::string& method, const std::string& path, Handler handler);
    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& path) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    std::string m_certificatePem;
    std::string m_serverCertificatePem;
    std::vector<std::string> m_hostNames;
    // What publish() wrote: the anchor file and the resolve file whose lines are this server's.
    std::string m_publishedAnchor;
    std::string m_publishedResolveFile;
    std::vector<std::string> m_publishedLines;
};

}
