/*
 * Runs an HTTPS server inside the test process, with keys and certificates made anew for each
 * instance. The constructor builds the chain, binds a loopback port, starts the listening thread
 * and then registers trust and host overrides with UrlSession; the destructor takes these back and
 * ends the thread. Requests are handled on the library's threads, recorded under a mutex and
 * passed to the handler registered for their method and path. Publishing puts the same trust and
 * host mappings into files under a root, separately from the in-process registration.
 */
#include "platform/net/testing/HttpsTestServer.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/net/UrlSession.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sstream>
#include <stdexcept>
#include <strings.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vyra::testing {

namespace {

constexpr int kPacedReceiveBufferBytes = 32 * 1024;

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

// Each call makes a new key; the constructor calls it twice, so the authority and the server do
// not share one.
std::unique_ptr<EVP_PKEY, KeyDeleter> makeKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("test server: no key");
    return std::unique_ptr<EVP_PKEY, KeyDeleter>(key);
}

// Parses OpenSSL's configuration syntax for `value`. Order matters to callers: "hash" is computed
// from the certificate's public key, so that must be set already, and an authority key identifier
// is taken from the issuer's subject key identifier.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("test server: bad certificate extension");
    // The certificate stores a copy at the end of its list (-1), so the extension made here is
    // still ours to free.
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// Fills what both certificates share. The caller still has to set the issuer and extensions and
// sign last, because the signature covers all of them.
std::unique_ptr<X509, CertificateDeleter> newCertificate(EVP_PKEY* key, const char* commonName, long serial)
{
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial);
    // Offsets in seconds from now. Starting an hour back keeps a slightly slow clock from finding
    // the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return certificate;
}

// The authority of this run, valid for a day: it signs nothing but the server's certificate.
std::unique_ptr<X509, CertificateDeleter> makeAuthority(EVP_PKEY* key)
{
    auto authority = newCertificate(key, "Vyra Test Authority", 1);
    // Issuer and subject are the same name: the authority signs itself and ends the chain.
    X509_set_issuer_name(authority.get(), X509_get_subject_name(authority.get()));
    // pathlen:0 lets it sign end certificates but no further authority below it.
    addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(authority.get(), authority.get(), NID_subject_key_identifier, "hash");
    if (!X509_sign(authority.get(), key, EVP_sha256()))
        throw std::runtime_error("test server: signing failed");
    return authority;
}

// The server's certificate for 127.0.0.1, localhost and `hostNames`, signed by the authority.
std::unique_ptr<X509, CertificateDeleter> makeServerCertificate(
    EVP_PKEY* key, X509* authority, EVP_PKEY* authorityKey, const std::vector<std::string>& hostNames)
{
    auto certificate = newCertificate(key, "127.0.0.1", 2);
    // Must equal the authority's subject, or a client cannot link the two into a chain.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(authority));
    addExtension(certificate.get(), authority, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate.get(), authority, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate.get(), authority, NID_ext_key_usage, "serverAuth");
    // "always" makes this fail when the authority has no subject key identifier, so
    // makeAuthority() has to add one.
    addExtension(certificate.get(), authority, NID_authority_key_identifier, "keyid:always");
    std::string names = "IP:127.0.0.1,DNS:localhost";
    for (auto& host : hostNames)
        names += ",DNS:" + host;
    addExtension(certificate.get(), authority, NID_subject_alt_name, names.c_str());
    if (!X509_sign(certificate.get(), authorityKey, EVP_sha256()))
        throw std::runtime_error("test server: signing failed");
    return certificate;
}

std::string pemOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    // `data` points into the BIO's own memory, so the text is copied before the BIO is freed.
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

// Changes the resolve file's lines under its lock file, so servers of several processes publish at once; the
// file is replaced whole, so a reader sees it before or after, never half-written.
void editResolveFile(const std::filesystem::path& file, const std::function<void(std::vector<std::string>&)>& change)
{
    // The lock needs a file that is never replaced: a lock on the resolve file itself would stay
    // with the old file once a new one takes its place.
    auto lockPath = file;
    lockPath += ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, and with it the
    // lock.
    FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lock.get() < 0)
        throw std::runtime_error("test server: cannot open " + lockPath.string());
    // Blocks until another holder is done; a signal may interrupt the wait, which is then taken up
    // again.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw std::runtime_error("test server: cannot lock " + lockPath.string());
    }
    std::vector<std::string> lines;
    // No text to read means starting from an empty list, so a first publication creates the file.
    if (auto text = FileUtilities::readTextFile(file)) {
        std::istringstream stream(*text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
    }
    change(lines);
    std::string text;
    for (auto& line : lines)
        text += line + "\n";
    if (!FileUtilities::writeFileAtomically(file, text).ok())
        throw std::runtime_error("test server: cannot write " + file.string());
}

}

// Of a repeated field only the first value is returned.
std::string HttpsTestServer::Request::header(const std::string& name) const
{
    for (auto& [field, value] : headers) {
        if (strcasecmp(field.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

// Tells a field sent with an empty value from an absent one, which header() answers alike.
bool HttpsTestServer::Request::hasHeader(const std::string& name) const
{
    for (auto& field : headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

// State shared by the test's thread and the server's threads. `mutex` guards handlers and
// requests, `paceMutex` guards `stopping`; `pace` is set before the thread starts and only read
// afterwards.
struct HttpsTestServer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    // Set when listening returns for whatever reason, so the constructor's wait ends even if the
    // server never ran.
    std::atomic<bool> listenEnded { false };
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<Request> requests;
    Pace pace;
    // Ends every paced wait: the server is going away.
    std::mutex paceMutex;
    std::condition_variable paceChanged;
    bool stopping = false;

    // Reads a request body at the server's pace; false when the server stalled until it was stopped.
    bool readBody(const httplib::ContentReader& reader, std::string& body)
    {
        auto start = std::chrono::steady_clock::now();
        return reader([&](const char* data, size_t length) {
            body.append(data, length);
            std::unique_lock lock(paceMutex);
            // Counts the chunk just appended, so the stall comes at the first chunk that reaches
            // the mark: with stallAfter 1000 and chunks of 600 bytes, at 1200.
            if (pace.stallAfter && int64_t(body.size()) >= *pace.stallAfter) {
                paceChanged.wait(lock, [&] { return stopping; });
                return false;
            }
            if (pace.bytesPerSecond <= 0)
                return true;
            // Due times count from the start of the body, so delays do not add up: at 32768 bytes
            // per second, 65536 bytes are due 2 seconds after `start`.
            auto due = start
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(double(body.size()) / double(pace.bytesPerSecond)));
            // The wait yields the predicate's value: false once the due time has come, so reading
            // goes on, and true when stopping, which breaks the body off.
            return !paceChanged.wait_until(lock, due, [&] { return stopping; });
        });
    }

    void handle(const httplib::Request& in, std::string body, httplib::Response& out)
    {
        Request request;
        request.method = in.method;
        request.path = in.path;
        // Joined from the parsed parameters without encoding them again: "q=a%20b" is recorded as
        // "q=a b".
        for (auto& [name, value] : in.params)
            request.query += (request.query.empty() ? "" : "&") + name + "=" + value;
        for (auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        request.body = std::move(body);
        Handler handler;
        {
            // Recording comes before the lookup, so requests answered with 404 are recorded too.
            // The handler is copied out and runs without the lock; it may call on() or requests(),
            // and several may run at once.
            std::lock_guard lock(mutex);
            requests.push_back(request);
            auto it = handlers.find({ in.method, in.path });
            if (it != handlers.end())
                handler = it->second;
        }
        if (!handler) {
            out.status = 404;
            return;
        }
        Reply reply = handler(request);
        out.status = reply.status;
        for (auto& [name, value] : reply.headers)
            out.set_header(name, value);
        if (reply.pieces) {
            // The provider is called once per piece; the shared counter carries the index between
            // calls. Pieces "ab", "c" and then none are asked for as 0, 1 and 2 and send "abc".
            auto next = std::make_shared<size_t>(0);
            out.set_chunked_content_provider(
                reply.contentType, [pieces = std::move(reply.pieces), next](size_t, httplib::DataSink& sink) {
                    auto piece = pieces((*next)++);
                    if (!piece) {
                        sink.done();
                        return true;
                    }
                    // A failed write is passed back, so no more pieces are asked for once the peer
                    // is gone.
                    return sink.write(piece->data(), piece->size());
                });
            return;
        }
        if (!reply.body.empty())
            out.set_content(reply.body, reply.contentType);
    }
};

HttpsTestServer::HttpsTestServer(std::vector<std::string> hostNames)
    : HttpsTestServer(std::move(hostNames), Pace {})
{
}

// The checks for key, certificate and port throw before the thread starts: a constructor that
// throws runs no destructor, so nothing would join the thread.
HttpsTestServer::HttpsTestServer(std::vector<std::string> hostNames, Pace pace)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->pace = pace;
    auto authorityKey = makeKey();
    auto authority = makeAuthority(authorityKey.get());
    auto key = makeKey();
    auto certificate = makeServerCertificate(key.get(), authority.get(), authorityKey.get(), hostNames);
    m_certificatePem = pemOf(authority.get());
    m_serverCertificatePem = pemOf(certificate.get());
    // The TLS context holds its own references to certificate and key, so the local owners may let
    // go when the constructor ends.
    m_impl->server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!m_impl->server->is_valid())
        throw std::runtime_error("test server: TLS setup failed");
    // One request per connection: stopping the server never waits for an idle keep-alive connection.
    m_impl->server->set_keep_alive_max_count(1);
    // A plain pointer is enough for the routes and the thread, since the destructor joins the
    // thread before the Impl goes.
    auto* impl = m_impl.get();
    auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->handle(in, in.body, out); };
    // Bodies are read here, at the server's pace.
    auto withBody = [impl](const httplib::Request& in, httplib::Response& out, const httplib::ContentReader& reader) {
        std::string body;
        // A body broken off is neither recorded nor given to a handler.
        if (!impl->readBody(reader, body)) {
            out.status = 400;
            return;
        }
        impl->handle(in, std::move(body), out);
    };
    // The patterns take every path; the choice by exact path is made in handle().
    m_impl->server->Get(".*", route);
    m_impl->server->Post(".*", withBody);
    m_impl->server->Put(".*", withBody);
    m_impl->server->Delete(".*", route);
    if (pace.bytesPerSecond > 0 || pace.stallAfter) {
        // A small receive window, so that a peer's sending follows the pace of reading closely.
        m_impl->server->set_socket_options([](socket_t socket) {
            // Setting a callback replaces the library's own options, so they are applied here
            // first.
            httplib::default_socket_options(socket);
            int size = kPacedReceiveBufferBytes;
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        });
    }
    // Binding apart from listening gives the port, or the failure, on this thread.
    m_port = m_impl->server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("test server: cannot bind 127.0.0.1");
    m_impl->thread = std::thread([impl] {
        impl->server->listen_after_bind();
        impl->listenEnded = true;
    });
    // stop() does nothing to a server that is not listening yet, so a server destroyed before its thread got
    // going would never return from join(): wait until it listens (or has given up).
    while (!m_impl->server->is_running() && !m_impl->listenEnded)
        std::this_thread::yield();
    // Registered once the server listens, so a constructor that failed earlier leaves no trust or
    // override behind.
    UrlSession::addTrustedCertificatePem(m_certificatePem);
    for (auto& host : hostNames)
        UrlSession::addResolveOverride(host, "127.0.0.1", m_port);
    m_hostNames = std::move(hostNames);
}

HttpsTestServer::~HttpsTestServer()
{
    // An exception must not leave a destructor, and editResolveFile() throws when it cannot open,
    // lock or write.
    try {
        unpublish();
    } catch (const std::exception&) {
        // A root taken away before the server: nothing of it is left to take back.
    }
    {
        // Changed under the lock, so a reader between its check and its sleep cannot miss the
        // wake-up. Without it a stalled body would keep its thread, and the join below, waiting
        // forever.
        std::lock_guard lock(m_impl->paceMutex);
        m_impl->stopping = true;
    }
    m_impl->paceChanged.notify_all();
    // Only what this server added: another server of the same test keeps its own.
    UrlSession::removeTrustedCertificatePem(m_certificatePem);
    for (auto& host : m_hostNames)
        UrlSession::removeResolveOverride(host, "127.0.0.1", m_port);
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string HttpsTestServer::baseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

// One root at a time: an earlier publication is taken back first. Each member is set after its
// write succeeds, so after a failure halfway unpublish() still knows what to remove.
void HttpsTestServer::publish(const std::string& root)
{
    unpublish();
    namespace fs = std::filesystem;
    // relative_path() drops the leading slash; joining an absolute path would discard `root`. "/r"
    // and "/etc/x" give "/r/etc/x" this way, but "/etc/x" without it.
    fs::path anchors = fs::path(root) / fs::path(UrlSession::kAnchorsFolder).relative_path();
    fs::path resolveFile = fs::path(root) / fs::path(UrlSession::kResolveFile).relative_path();
    fs::create_directories(anchors);
    fs::create_directories(resolveFile.parent_path());
    // Process id and port together keep the names of servers running at the same time apart.
    auto anchor = anchors / ("test-server-" + std::to_string(::getpid()) + "-" + std::to_string(m_port) + ".pem");
    if (!FileUtilities::writeFileAtomically(anchor, m_certificatePem).ok())
        throw std::runtime_error("test server: cannot write " + anchor.string());
    m_publishedAnchor = anchor.string();
    std::vector<std::string> lines;
    for (auto& host : m_hostNames)
        lines.push_back(host + " 127.0.0.1:" + std::to_string(m_port));
    editResolveFile(
        resolveFile, [&](std::vector<std::string>& all) { all.insert(all.end(), lines.begin(), lines.end()); });
    m_publishedResolveFile = resolveFile.string();
    m_publishedLines = std::move(lines);
}

void HttpsTestServer::unpublish()
{
    if (!m_publishedAnchor.empty()) {
        std::error_code error;
        // The error is ignored: a file already gone must not keep the resolve lines from being
        // taken back.
        std::filesystem::remove(m_publishedAnchor, error);
        m_publishedAnchor.clear();
    }
    if (m_publishedResolveFile.empty())
        return;
    // The members are emptied before the edit, which may throw, so a later call does not try the
    // same lines again.
    auto lines = std::move(m_publishedLines);
    auto file = std::move(m_publishedResolveFile);
    m_publishedLines.clear();
    m_publishedResolveFile.clear();
    // One line each: another server of the same port and names (a later run) keeps its own.
    editResolveFile(file, [&](std::vector<std::string>& all) {
        // Erases the first match per line and skips a missing one: from {A, A, B}, taking back {A}
        // leaves {A, B}.
        for (auto& line : lines) {
            auto found = std::find(all.begin(), all.end(), line);
            if (found != all.end())
                all.erase(found);
        }
    });
}

// A second handler for the same method and path replaces the first; a request already being
// answered keeps its copy.
void HttpsTestServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handlers[{ method, path }] = std::move(handler);
}

// Returns a copy, so the test can look through it while further requests arrive.
std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

// Matches the path without its query and for every method, in the order recorded.
std::vector<HttpsTestServer::Request> HttpsTestServer::requestsTo(const std::string& path) const
{
    std::lock_guard lock(m_impl->mutex);
    std::vector<Request> result;
    for (auto& request : m_impl->requests) {
        if (request.path == path)
            result.push_back(request);
    }
    return result;
}

void HttpsTestServer::clearRequests()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

}
