#include "platform/net/UrlSession.h"

#include "platform/net/HostReachability.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <curl/curl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <vector>

namespace vyra {

namespace {

constexpr const char* kSystemCertificateBundle = "/etc/ssl/certs/ca-certificates.crt";
// How long one turn of the transfer loop waits for socket activity before the queue takes its next task.
constexpr int kPollMilliseconds = 20;

std::mutex& trustMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string>& trustedPems()
{
    static std::vector<std::string> pems;
    return pems;
}

// "host::address:port" entries for libcurl's connect-to list.
std::vector<std::string>& resolveOverrides()
{
    static std::vector<std::string> entries;
    return entries;
}

std::string systemCertificates()
{
    static const std::string bundle = [] {
        std::ifstream file(kSystemCertificateBundle, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }();
    return bundle;
}

Error makeError(UrlSession::ErrorCode code, const std::string& url, const std::string& description)
{
    return Error(UrlSession::kErrorDomain, code,
        Dictionary { { Error::kDescriptionKey, Value(description) }, { UrlSession::kFailingUrlKey, Value(url) } });
}

UrlSession::ErrorCode codeForCurlResult(CURLcode result)
{
    switch (result) {
    case CURLE_OPERATION_TIMEDOUT:
        return UrlSession::kErrorTimedOut;
    case CURLE_COULDNT_CONNECT:
        return UrlSession::kErrorCannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
        return UrlSession::kErrorCannotFindHost;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return UrlSession::kErrorDNSLookupFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return UrlSession::kErrorConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return UrlSession::kErrorSecureConnectionFailed;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return UrlSession::kErrorBadUrl;
    default:
        return UrlSession::kErrorTransferFailed;
    }
}

bool networkUnreachable()
{
    auto flags = HostReachability::shared().flagsForHost("");
    return flags && !(*flags & HostReachability::kFlagReachable);
}

}

class UrlSessionTransfer final : public UrlSessionTask, public std::enable_shared_from_this<UrlSessionTransfer> {
public:
    UrlSessionTransfer(UrlRequest request, UrlSession::Completion completion, TaskQueuePtr queue)
        : m_request(std::move(request))
        , m_completion(std::move(completion))
        , m_queue(std::move(queue))
    {
    }
    ~UrlSessionTransfer() override
    {
        if (m_headerList)
            curl_slist_free_all(m_headerList);
        if (m_connectTo)
            curl_slist_free_all(m_connectTo);
        if (m_handle)
            curl_easy_cleanup(m_handle);
    }

    void cancel() override;
    const UrlRequest& originalRequest() const override { return m_request; }
    bool isFinished() const override { return m_finished.load(); }

    // Runs the completion once, on the callback queue.
    void finish(Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error)
    {
        if (m_finished.exchange(true))
            return;
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        if (!completion)
            return;
        m_queue->async([completion = std::move(completion), body = std::move(body), response = std::move(response),
                           error = std::move(error)]() mutable {
            completion(std::move(body), std::move(response), std::move(error));
        });
    }

    UrlRequest m_request;
    UrlSession::Completion m_completion;
    TaskQueuePtr m_queue;
    std::atomic<bool> m_finished { false };
    CURL* m_handle = nullptr;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_connectTo = nullptr;
    std::string m_body;
    Data m_received;
    HttpUrlResponse m_response;
    std::vector<std::string> m_setCookies;
    std::string m_caBlob;
};

struct UrlSession::Engine {
    static Engine& shared()
    {
        // Never destroyed: transfers may still finish while the process exits.
        static Engine* engine = new Engine;
        return *engine;
    }

    Engine()
        : queue(TaskQueues::createSerial("com.vyra.urlsession"))
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }

    void start(const std::shared_ptr<UrlSessionTransfer>& transfer)
    {
        {
            std::lock_guard lock(mutex);
            ++active;
        }
        queue->async([this, transfer] { begin(transfer); });
    }

    void begin(const std::shared_ptr<UrlSessionTransfer>& transfer)
    {
        if (transfer->isFinished()) {
            finished();
            return;
        }
        auto& request = transfer->m_request;
        auto url = Url::parse(request.url());
        if (!url || (url->scheme != "http" && url->scheme != "https")) {
            transfer->finish({}, std::nullopt, makeError(kErrorBadUrl, request.url(), "unsupported URL"));
            finished();
            return;
        }
        if (networkUnreachable()) {
            transfer->finish({}, std::nullopt,
                makeError(kErrorNotConnectedToInternet, request.url(), "the network is not reachable"));
            finished();
            return;
        }
        configure(*transfer, *url);
        transfers[transfer->m_handle] = transfer;
        curl_multi_add_handle(multi, transfer->m_handle);
        if (!pumping) {
            pumping = true;
            queue->async([this] { pump(); });
        }
    }

    void configure(UrlSessionTransfer& transfer, const Url& url)
    {
        auto& request = transfer.m_request;
        CURL* handle = curl_easy_init();
        transfer.m_handle = handle;
        curl_easy_setopt(handle, CURLOPT_URL, url.absoluteString.c_str());
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        // Redirects come back to the caller: header fields meant for one host never follow to another.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
        if (request.timeoutInterval() > 0)
            curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeoutInterval() * 1000));
        {
            std::lock_guard lock(trustMutex());
            if (!trustedPems().empty()) {
                transfer.m_caBlob = systemCertificates();
                for (auto& pem : trustedPems())
                    transfer.m_caBlob += "\n" + pem;
            }
            for (auto& entry : resolveOverrides())
                transfer.m_connectTo = curl_slist_append(transfer.m_connectTo, entry.c_str());
        }
        if (transfer.m_connectTo)
            curl_easy_setopt(handle, CURLOPT_CONNECT_TO, transfer.m_connectTo);
        if (!transfer.m_caBlob.empty()) {
            curl_blob blob { transfer.m_caBlob.data(), transfer.m_caBlob.size(), CURL_BLOB_NOCOPY };
            curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        }

        const auto& method = request.httpMethod();
        if (strcasecmp(method.c_str(), "GET") == 0) {
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        } else if (strcasecmp(method.c_str(), "HEAD") == 0) {
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
        } else {
            transfer.m_body.assign(request.httpBody().begin(), request.httpBody().end());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.m_body.size()));
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer.m_body.data());
            if (strcasecmp(method.c_str(), "POST") != 0)
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        HttpHeaderFields fields = request.allHttpHeaderFields();
        if (request.cachePolicy() == UrlRequestCachePolicy::ReloadIgnoringLocalCacheData
            && !fields.value("Cache-Control"))
            fields.set("Cache-Control", "no-cache");
        if (request.httpShouldHandleCookies()) {
            auto storage = request.cookieStorage() ? request.cookieStorage() : HttpCookieStorage::shared();
            // Stored cookies join the request's own, which win for a name both have.
            auto own = fields.value("Cookie").value_or("");
            auto stored = storage->cookiesForUrl(url.absoluteString);
            std::erase_if(stored, [&](const HttpCookie& cookie) {
                auto at = own.find(cookie.name + "=");
                return at != std::string::npos && (at == 0 || own[at - 1] == ' ' || own[at - 1] == ';');
            });
            if (auto joined = HttpCookieStorage::requestHeaderFieldsWithCookies(stored).value("Cookie"))
                fields.set("Cookie", own.empty() ? *joined : own + "; " + *joined);
        }
        // No waiting for a "100 Continue" before the body.
        fields.set("Expect", "");
        for (auto& [name, value] : fields.all()) {
            // "Name;" sends a field with an empty value; "Name:" alone would remove it.
            auto line = value.empty() && name != "Expect" ? name + ";" : name + ": " + value;
            transfer.m_headerList = curl_slist_append(transfer.m_headerList, line.c_str());
        }
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, transfer.m_headerList);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* context)
    {
        auto* transfer = static_cast<UrlSessionTransfer*>(context);
        transfer->m_received.insert(transfer->m_received.end(), data, data + size * count);
        return size * count;
    }

    static size_t onHeader(char* data, size_t size, size_t count, void* context)
    {
        auto* transfer = static_cast<UrlSessionTransfer*>(context);
        std::string line(data, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.starts_with("HTTP/")) {
            // A new answer (after an interim one): its fields start afresh.
            transfer->m_response.headerFields = {};
            transfer->m_setCookies.clear();
            return size * count;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos)
            return size * count;
        auto name = line.substr(0, colon);
        auto value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(value.begin());
        if (strcasecmp(name.c_str(), "Set-Cookie") == 0)
            transfer->m_setCookies.push_back(value);
        transfer->m_response.headerFields.add(name, value);
        return size * count;
    }

    void pump()
    {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            complete(message->easy_handle, message->data.result);
        }
        if (transfers.empty()) {
            pumping = false;
            return;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        queue->async([this] { pump(); });
    }

    void complete(CURL* handle, CURLcode result)
    {
        auto it = transfers.find(handle);
        if (it == transfers.end())
            return;
        auto transfer = it->second;
        transfers.erase(it);
        curl_multi_remove_handle(multi, handle);
        auto& request = transfer->m_request;
        if (result != CURLE_OK) {
            transfer->finish(
                {}, std::nullopt, makeError(codeForCurlResult(result), request.url(), curl_easy_strerror(result)));
            finished();
            return;
        }
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        transfer->m_response.statusCode = status;
        transfer->m_response.url = request.url();
        if (request.httpShouldHandleCookies() && !transfer->m_setCookies.empty()) {
            auto storage = request.cookieStorage() ? request.cookieStorage() : HttpCookieStorage::shared();
            storage->setCookiesFromSetCookieLines(transfer->m_setCookies, request.url());
        }
        transfer->finish(std::move(transfer->m_received), transfer->m_response, std::nullopt);
        finished();
    }

    void cancel(const std::shared_ptr<UrlSessionTransfer>& transfer)
    {
        queue->async([this, transfer] {
            auto it = transfer->m_handle ? transfers.find(transfer->m_handle) : transfers.end();
            bool inFlight = it != transfers.end();
            if (inFlight) {
                transfers.erase(it);
                curl_multi_remove_handle(multi, transfer->m_handle);
            }
            if (transfer->isFinished())
                return;
            transfer->finish(
                {}, std::nullopt, makeError(kErrorCancelled, transfer->m_request.url(), "the load was cancelled"));
            if (inFlight)
                finished();
        });
    }

    void finished()
    {
        std::lock_guard lock(mutex);
        --active;
    }

    TaskQueuePtr queue;
    CURLM* multi = nullptr;
    // Touched on the queue only.
    std::map<CURL*, std::shared_ptr<UrlSessionTransfer>> transfers;
    bool pumping = false;
    std::mutex mutex;
    size_t active = 0;
};

void UrlSessionTransfer::cancel()
{
    UrlSession::Engine::shared().cancel(shared_from_this());
}

std::shared_ptr<UrlSession> UrlSession::shared()
{
    static auto session = std::make_shared<UrlSession>();
    return session;
}

UrlSessionTaskPtr UrlSession::dataTaskWithRequest(
    const UrlRequest& request, Completion completion, TaskQueuePtr callbackQueue)
{
    auto transfer = std::make_shared<UrlSessionTransfer>(
        request, std::move(completion), callbackQueue ? std::move(callbackQueue) : TaskQueues::main());
    Engine::shared().start(transfer);
    return transfer;
}

void UrlSession::addTrustedCertificatePem(const std::string& pem)
{
    std::lock_guard lock(trustMutex());
    trustedPems().push_back(pem);
}

void UrlSession::removeAllTrustedCertificates()
{
    std::lock_guard lock(trustMutex());
    trustedPems().clear();
}

void UrlSession::addResolveOverride(const std::string& host, const std::string& address, int port)
{
    std::lock_guard lock(trustMutex());
    resolveOverrides().push_back(host + "::" + address + ":" + std::to_string(port));
}

void UrlSession::removeAllResolveOverrides()
{
    std::lock_guard lock(trustMutex());
    resolveOverrides().clear();
}

size_t UrlSession::activeTransferCount()
{
    auto& engine = Engine::shared();
    std::lock_guard lock(engine.mutex);
    return engine.active;
}

}
