#include "platform/net/testing/HttpsTestServer.h"

#include "platform/net/UrlSession.h"

#include <atomic>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <strings.h>
#include <thread>

namespace vyra::testing {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};

std::unique_ptr<EVP_PKEY, KeyDeleter> makeKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("test server: no key");
    return std::unique_ptr<EVP_PKEY, KeyDeleter>(key);
}

void addExtension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("test server: bad certificate extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// A self-signed certificate for 127.0.0.1, localhost and `hostNames`, valid for a day.
std::unique_ptr<X509, CertificateDeleter> makeCertificate(EVP_PKEY* key, const std::vector<std::string>& hostNames)
{
    std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    std::string names = "IP:127.0.0.1,DNS:localhost";
    for (auto& host : hostNames)
        names += ",DNS:" + host;
    addExtension(certificate.get(), NID_subject_alt_name, names.c_str());
    if (!X509_sign(certificate.get(), key, EVP_sha256()))
        throw std::runtime_error("test server: signing failed");
    return certificate;
}

std::string pemOf(X509* certificate)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(length));
    BIO_free(bio);
    return pem;
}

}

std::string HttpsTestServer::Request::header(const std::string& name) const
{
    for (auto& [field, value] : headers) {
        if (strcasecmp(field.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

bool HttpsTestServer::Request::hasHeader(const std::string& name) const
{
    for (auto& field : headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

struct HttpsTestServer::Impl {
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    std::atomic<bool> listenEnded { false };
    mutable std::mutex mutex;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::vector<Request> requests;

    void handle(const httplib::Request& in, httplib::Response& out)
    {
        Request request;
        request.method = in.method;
        request.path = in.path;
        for (auto& [name, value] : in.params)
            request.query += (request.query.empty() ? "" : "&") + name + "=" + value;
        for (auto& [name, value] : in.headers)
            request.headers.emplace_back(name, value);
        request.body = in.body;
        Handler handler;
        {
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
        if (!reply.body.empty())
            out.set_content(reply.body, reply.contentType);
    }
};

HttpsTestServer::HttpsTestServer(std::vector<std::string> hostNames)
    : m_impl(std::make_unique<Impl>())
{
    auto key = makeKey();
    auto certificate = makeCertificate(key.get(), hostNames);
    m_certificatePem = pemOf(certificate.get());
    m_impl->server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
    if (!m_impl->server->is_valid())
        throw std::runtime_error("test server: TLS setup failed");
    // One request per connection: stopping the server never waits for an idle keep-alive connection.
    m_impl->server->set_keep_alive_max_count(1);
    auto* impl = m_impl.get();
    auto route = [impl](const httplib::Request& in, httplib::Response& out) { impl->handle(in, out); };
    m_impl->server->Get(".*", route);
    m_impl->server->Post(".*", route);
    m_impl->server->Put(".*", route);
    m_impl->server->Delete(".*", route);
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
    UrlSession::addTrustedCertificatePem(m_certificatePem);
    for (auto& host : hostNames)
        UrlSession::addResolveOverride(host, "127.0.0.1", m_port);
}

HttpsTestServer::~HttpsTestServer()
{
    UrlSession::removeAllTrustedCertificates();
    UrlSession::removeAllResolveOverrides();
    m_impl->server->stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
}

std::string HttpsTestServer::baseUrl() const
{
    return "https://127.0.0.1:" + std::to_string(m_port);
}

void HttpsTestServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->handlers[{ method, path }] = std::move(handler);
}

std::vector<HttpsTestServer::Request> HttpsTestServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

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
