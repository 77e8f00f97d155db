#include "platform/net/UrlSession.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/net/HostReachability.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/runtime/SystemConsoleLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

constexpr const char* kJournalFolder = "/var/db/urlsessions";

// The PEM files of the platform's anchors folder under the root, joined.
std::string platformAnchors()
{
    std::string pems;
    std::error_code error;
    auto folder = ContainerPaths::resolve(UrlSession::kAnchorsFolder);
    std::vector<std::filesystem::path> files;
    for (auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".pem")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (auto& file : files) {
        if (auto bytes = FileUtilities::readFile(file))
            pems += "\n" + std::string(bytes->begin(), bytes->end());
    }
    return pems;
}

// A background identifier as a file name: anything but letters, digits, ".", "-" and "_" becomes "_".
std::string journalFileName(const std::string& identifier)
{
    std::string name;
    for (char c : identifier)
        name += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') ? c : '_';
    if (name.empty() || name.front() == '.')
        name.insert(name.begin(), '_');
    return name + ".plist";
}

// What the journal keeps of one background task.
struct JournalEntry {
    std::string url;
    std::string method;
    HttpHeaderFields headers;
    std::string file;
    bool completed = false;
    int64_t sent = 0;
    int64_t expected = 0;
    std::optional<long> status;
    std::optional<Error> error;
};

struct Journal {
    uint64_t next = 1;
    std::map<uint64_t, JournalEntry> tasks;
};

Value journalAsValue(const Journal& journal)
{
    Dictionary tasks;
    for (auto& [identifier, entry] : journal.tasks) {
        Array headers;
        for (auto& [name, value] : entry.headers.all())
            headers.push_back(Value(Array { Value(name), Value(value) }));
        Dictionary item { { "url", Value(entry.url) }, { "method", Value(entry.method) }, { "headers", Value(headers) },
            { "file", Value(entry.file) }, { "completed", Value(entry.completed) }, { "sent", Value(entry.sent) },
            { "expected", Value(entry.expected) } };
        if (entry.status)
            item["status"] = Value(int64_t(*entry.status));
        if (entry.error)
            item["error"] = Value(Dictionary { { "domain", Value(entry.error->domain) },
                { "code", Value(entry.error->code) }, { "details", Value(entry.error->details) } });
        tasks[std::to_string(identifier)] = Value(item);
    }
    return Value(Dictionary { { "next", Value(int64_t(journal.next)) }, { "tasks", Value(tasks) } });
}

Journal journalFromValue(const Value& value)
{
    Journal journal;
    if (value["next"].isInteger() && value["next"].toInteger() > 0)
        journal.next = uint64_t(value["next"].toInteger());
    if (!value["tasks"].isDictionary())
        return journal;
    for (auto& [key, item] : value["tasks"].dictionary()) {
        if (!item.isDictionary())
            continue;
        JournalEntry entry;
        entry.url = item["url"].toString();
        entry.method = item["method"].toString();
        if (item["headers"].isArray()) {
            for (auto& pair : item["headers"].array()) {
                if (pair.isArray() && pair.size() == 2)
                    entry.headers.add(pair.at(0).toString(), pair.at(1).toString());
            }
        }
        entry.file = item["file"].toString();
        entry.completed = item["completed"].toBool();
        entry.sent = item["sent"].toInteger();
        entry.expected = item["expected"].toInteger();
        if (item["status"].isInteger())
            entry.status = long(item["status"].toInteger());
        if (item["error"].isDictionary()) {
            auto& error = item["error"];
            entry.error = Error(error["domain"].toString(), error["code"].toInteger(),
                error["details"].isDictionary() ? error["details"].dictionary() : Dictionary {});
        }
        uint64_t identifier = std::strtoull(key.c_str(), nullptr, 10);
        journal.tasks[identifier] = std::move(entry);
        // Never hand out an identifier the journal already holds.
        journal.next = std::max(journal.next, identifier + 1);
    }
    return journal;
}

bool networkUnreachable()
{
    auto flags = HostReachability::shared().flagsForHost("");
    return flags && !(*flags & HostReachability::kFlagReachable);
}

}

class UrlSessionTransfer final : public UrlSessionTask {
public:
    UrlSessionTransfer(UrlRequest request, UrlSession::Completion completion, TaskQueuePtr queue, std::string group,
        uint64_t identifier)
        : m_request(std::move(request))
        , m_completion(std::move(completion))
        , m_queue(std::move(queue))
        , m_group(std::move(group))
        , m_identifier(identifier)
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
        if (m_file)
            std::fclose(m_file);
    }

    void cancel() override;
    void resume() override;
    const UrlRequest& originalRequest() const override { return m_request; }
    bool isFinished() const override { return m_finished.load(); }
    uint64_t taskIdentifier() const override { return m_identifier; }
    UrlSessionTaskState state() const override { return m_state.load(); }
    bool isUpload() const override { return m_uploadFile.has_value(); }
    int64_t countOfBytesSent() const override { return m_sent.load(); }
    int64_t countOfBytesExpectedToSend() const override { return m_expected.load(); }
    std::optional<HttpUrlResponse> response() const override
    {
        std::lock_guard lock(m_responseMutex);
        return m_finalResponse;
    }

    // Ends the task once: its completion on the callback queue, or the outcome to its session's delegate.
    void finish(Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error);

    UrlRequest m_request;
    UrlSession::Completion m_completion;
    TaskQueuePtr m_queue;
    std::string m_group;
    uint64_t m_identifier;
    // The background identifier, for a task of a background session.
    std::string m_background;
    std::optional<std::filesystem::path> m_uploadFile;
    std::atomic<UrlSessionTaskState> m_state { UrlSessionTaskState::Suspended };
    std::atomic<bool> m_started { false };
    std::atomic<bool> m_finished { false };
    std::atomic<int64_t> m_sent { 0 };
    std::atomic<int64_t> m_expected { 0 };
    mutable std::mutex m_responseMutex;
    std::optional<HttpUrlResponse> m_finalResponse;
    CURL* m_handle = nullptr;
    curl_slist* m_headerList = nullptr;
    curl_slist* m_connectTo = nullptr;
    FILE* m_file = nullptr;
    std::string m_body;
    Data m_received;
    HttpUrlResponse m_response;
    std::vector<std::string> m_setCookies;
    std::string m_caBlob;
};

using TransferPtr = std::shared_ptr<UrlSessionTransfer>;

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

    // Sessions, tasks and journals -------------------------------------------------------------------------------

    void registerSession(const std::shared_ptr<UrlSession>& session)
    {
        std::lock_guard lock(registryMutex);
        sessions[session->m_group] = session;
    }

    std::shared_ptr<UrlSession> sessionForGroup(const std::string& group)
    {
        std::lock_guard lock(registryMutex);
        auto found = sessions.find(group);
        return found == sessions.end() ? nullptr : found->second.lock();
    }

    // Under registryMutex.
    // Journals are kept by their file, so a test's new root starts with its own.
    Journal& journalLocked(const std::string& identifier)
    {
        auto path = UrlSession::journalPath(identifier);
        auto found = journals.find(path.string());
        if (found != journals.end())
            return found->second;
        Journal journal;
        if (auto bytes = FileUtilities::readFile(path)) {
            auto parsed = PropertyListCodec::parse(*bytes);
            if (parsed && parsed->isDictionary())
                journal = journalFromValue(*parsed);
            else
                SystemConsoleLog::log(LogLevel::Error, "UrlSession",
                    "the journal of " + identifier + " is unreadable; its tasks are lost");
        }
        return journals[path.string()] = std::move(journal);
    }

    void saveJournalLocked(const std::string& identifier)
    {
        auto path = UrlSession::journalPath(identifier);
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        auto bytes = PropertyListCodec::serialize(
            journalAsValue(journalLocked(identifier)), PropertyListCodec::Format::Binary);
        auto written = bytes ? FileUtilities::writeFileAtomically(path, *bytes) : Status(bytes.error());
        if (!written.ok())
            SystemConsoleLog::log(LogLevel::Error, "UrlSession",
                "cannot write the journal " + path.string() + ": " + written.error().description());
    }

    uint64_t nextIdentifier(const std::string& group, const std::string& background)
    {
        std::lock_guard lock(registryMutex);
        if (background.empty())
            return ++counters[group];
        auto& journal = journalLocked(background);
        // Identifiers stay unique across relaunches: the next one is kept with the tasks.
        uint64_t next = journal.next++;
        saveJournalLocked(background);
        return next;
    }

    void addLive(const TransferPtr& transfer)
    {
        std::lock_guard lock(registryMutex);
        live[transfer->m_group].push_back(transfer);
    }

    void removeLive(const UrlSessionTransfer& transfer)
    {
        std::lock_guard lock(registryMutex);
        auto found = live.find(transfer.m_group);
        if (found == live.end())
            return;
        std::erase_if(found->second, [&](const TransferPtr& candidate) { return candidate.get() == &transfer; });
    }

    void journalRunning(const UrlSessionTransfer& transfer)
    {
        if (transfer.m_background.empty())
            return;
        std::lock_guard lock(registryMutex);
        JournalEntry entry;
        entry.url = transfer.m_request.url();
        entry.method = transfer.m_request.httpMethod();
        entry.headers = transfer.m_request.allHttpHeaderFields();
        entry.file = transfer.m_uploadFile ? transfer.m_uploadFile->string() : std::string();
        entry.expected = transfer.m_expected.load();
        journalLocked(transfer.m_background).tasks[transfer.m_identifier] = std::move(entry);
        saveJournalLocked(transfer.m_background);
    }

    void journalOutcome(const UrlSessionTransfer& transfer, const std::optional<HttpUrlResponse>& response,
        const std::optional<Error>& error)
    {
        std::lock_guard lock(registryMutex);
        auto& tasks = journalLocked(transfer.m_background).tasks;
        auto found = tasks.find(transfer.m_identifier);
        if (found == tasks.end())
            return;
        auto& entry = found->second;
        entry.completed = true;
        entry.sent = transfer.m_sent.load();
        entry.expected = transfer.m_expected.load();
        if (response)
            entry.status = response->statusCode;
        entry.error = error;
        saveJournalLocked(transfer.m_background);
    }

    void forgetJournalEntry(const std::string& background, uint64_t identifier)
    {
        std::lock_guard lock(registryMutex);
        if (journalLocked(background).tasks.erase(identifier))
            saveJournalLocked(background);
    }

    // The outcome to the session's delegate; a background task's stays in the journal until it was heard.
    void deliverOutcome(const TransferPtr& transfer, const std::optional<Error>& error)
    {
        if (!transfer->m_background.empty())
            journalOutcome(*transfer, transfer->response(), error);
        auto session = sessionForGroup(transfer->m_group);
        auto delegate = session ? session->delegate() : nullptr;
        if (!delegate)
            return;
        session->delegateQueue()->async([this, session, delegate, transfer, error] {
            delegate->urlSessionTaskDidCompleteWithError(*session, transfer, error);
            if (!transfer->m_background.empty())
                forgetJournalEntry(transfer->m_background, transfer->m_identifier);
        });
    }

    void reportProgress(const TransferPtr& transfer, int64_t sent)
    {
        int64_t delta = sent - transfer->m_sent.exchange(sent);
        if (delta <= 0)
            return;
        auto session = sessionForGroup(transfer->m_group);
        auto delegate = session ? session->delegate() : nullptr;
        if (!delegate)
            return;
        int64_t expected = transfer->m_expected.load();
        session->delegateQueue()->async([session, delegate, transfer, delta, sent, expected] {
            delegate->urlSessionTaskDidSendBodyData(*session, transfer, delta, sent, expected);
        });
    }

    // A background session made (again): outcomes that waited are delivered, then the end of those events;
    // tasks the journal holds as running that no transfer of this process carries (the process ended) start
    // again from their files.
    void restoreBackgroundSession(const std::shared_ptr<UrlSession>& session)
    {
        const auto& identifier = session->m_configuration.identifier;
        std::vector<std::pair<TransferPtr, std::optional<Error>>> waited;
        std::vector<TransferPtr> restart;
        {
            std::lock_guard lock(registryMutex);
            auto& running = live[session->m_group];
            for (auto& item : journalLocked(identifier).tasks) {
                uint64_t taskIdentifier = item.first;
                auto& entry = item.second;
                bool carried = std::any_of(running.begin(), running.end(),
                    [&](const TransferPtr& transfer) { return transfer->m_identifier == taskIdentifier; });
                if (carried)
                    continue;
                UrlRequest request(entry.url);
                request.setHttpMethod(entry.method);
                for (auto& [name, value] : entry.headers.all())
                    request.addValueForHttpHeaderField(value, name);
                auto transfer
                    = std::make_shared<UrlSessionTransfer>(request, nullptr, nullptr, session->m_group, taskIdentifier);
                transfer->m_background = identifier;
                if (!entry.file.empty())
                    transfer->m_uploadFile = entry.file;
                if (!entry.completed) {
                    restart.push_back(transfer);
                    continue;
                }
                transfer->m_finished = true;
                transfer->m_started = true;
                transfer->m_state = UrlSessionTaskState::Completed;
                transfer->m_sent = entry.sent;
                transfer->m_expected = entry.expected;
                if (entry.status) {
                    HttpUrlResponse response;
                    response.url = request.url();
                    response.statusCode = *entry.status;
                    transfer->m_finalResponse = response;
                }
                waited.emplace_back(transfer, entry.error);
            }
        }
        auto delegate = session->delegate();
        if (delegate && !waited.empty()) {
            for (auto& [waitedTransfer, waitedError] : waited) {
                auto transfer = waitedTransfer;
                auto error = waitedError;
                session->delegateQueue()->async([this, session, delegate, transfer, error] {
                    delegate->urlSessionTaskDidCompleteWithError(*session, transfer, error);
                    forgetJournalEntry(transfer->m_background, transfer->m_identifier);
                });
            }
            session->delegateQueue()->async(
                [session, delegate] { delegate->urlSessionDidFinishEventsForBackgroundSession(*session); });
        }
        for (auto& transfer : restart) {
            prepareUpload(*transfer);
            addLive(transfer);
            transfer->m_started = true;
            transfer->m_state = UrlSessionTaskState::Running;
            start(transfer);
        }
    }

    static void prepareUpload(UrlSessionTransfer& transfer)
    {
        if (!transfer.m_uploadFile)
            return;
        std::error_code error;
        auto size = std::filesystem::file_size(*transfer.m_uploadFile, error);
        transfer.m_expected = error ? 0 : int64_t(size);
    }

    void getTasks(const std::shared_ptr<UrlSession>& session, UrlSession::TasksCompletion completion)
    {
        std::vector<UrlSessionTaskPtr> data, upload;
        {
            std::lock_guard lock(registryMutex);
            for (auto& transfer : live[session->m_group]) {
                if (transfer->isFinished())
                    continue;
                (transfer->isUpload() ? upload : data).push_back(transfer);
            }
        }
        session->delegateQueue()->async(
            [completion = std::move(completion), data = std::move(data), upload = std::move(upload)]() mutable {
                completion(std::move(data), std::move(upload), {});
            });
    }

    void endBackgroundTransfers()
    {
        queue->sync([this] {
            std::lock_guard lock(registryMutex);
            for (auto it = transfers.begin(); it != transfers.end();) {
                if (it->second->m_background.empty()) {
                    ++it;
                    continue;
                }
                // Ended without a word, as with the process.
                it->second->m_finished = true;
                curl_multi_remove_handle(multi, it->first);
                it = transfers.erase(it);
                std::lock_guard countLock(mutex);
                --active;
            }
            for (auto it = live.begin(); it != live.end();)
                it = it->first.starts_with(kBackgroundGroupPrefix) ? live.erase(it) : std::next(it);
            for (auto it = sessions.begin(); it != sessions.end();)
                it = it->first.starts_with(kBackgroundGroupPrefix) ? sessions.erase(it) : std::next(it);
            journals.clear();
        });
    }

    // Transfers --------------------------------------------------------------------------------------------------

    void start(const TransferPtr& transfer)
    {
        {
            std::lock_guard lock(mutex);
            ++active;
        }
        queue->async([this, transfer] { begin(transfer); });
    }

    void begin(const TransferPtr& transfer)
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
        if (transfer->m_uploadFile) {
            transfer->m_file = std::fopen(transfer->m_uploadFile->c_str(), "rb");
            if (!transfer->m_file) {
                transfer->finish({}, std::nullopt,
                    makeError(kErrorTransferFailed, request.url(),
                        "cannot read the file " + transfer->m_uploadFile->string() + ": " + std::strerror(errno)));
                finished();
                return;
            }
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
            auto anchors = platformAnchors();
            if (!trustedPems().empty() || !anchors.empty()) {
                transfer.m_caBlob = systemCertificates() + anchors;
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
        if (transfer.m_file) {
            // The body streams from the file; its size is known, so no chunked encoding.
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_READFUNCTION, &Engine::onRead);
            curl_easy_setopt(handle, CURLOPT_READDATA, transfer.m_file);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.m_expected.load()));
            if (strcasecmp(method.c_str(), "POST") != 0)
                curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
            curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
            curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
        } else if (strcasecmp(method.c_str(), "GET") == 0) {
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

    static size_t onRead(char* buffer, size_t size, size_t count, void* context)
    {
        auto* file = static_cast<FILE*>(context);
        size_t read = std::fread(buffer, 1, size * count, file);
        if (read == 0 && std::ferror(file))
            return CURL_READFUNC_ABORT;
        return read;
    }

    static int onProgress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* transfer = static_cast<UrlSessionTransfer*>(context);
        auto& engine = shared();
        auto found = engine.transfers.find(transfer->m_handle);
        if (found != engine.transfers.end())
            engine.reportProgress(found->second, int64_t(uploaded));
        return 0;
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
        if (transfer->m_file) {
            curl_off_t uploaded = 0;
            curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            reportProgress(transfer, int64_t(uploaded));
        }
        if (request.httpShouldHandleCookies() && !transfer->m_setCookies.empty()) {
            auto storage = request.cookieStorage() ? request.cookieStorage() : HttpCookieStorage::shared();
            storage->setCookiesFromSetCookieLines(transfer->m_setCookies, request.url());
        }
        transfer->finish(std::move(transfer->m_received), transfer->m_response, std::nullopt);
        finished();
    }

    void cancel(const TransferPtr& transfer)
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

    static constexpr const char* kBackgroundGroupPrefix = "background:";

    TaskQueuePtr queue;
    CURLM* multi = nullptr;
    // Touched on the queue only.
    std::map<CURL*, TransferPtr> transfers;
    bool pumping = false;
    std::mutex mutex;
    size_t active = 0;
    // Sessions by group, their tasks not yet finished, the background journals read so far, and each default
    // session's last task identifier.
    std::mutex registryMutex;
    std::map<std::string, std::weak_ptr<UrlSession>> sessions;
    std::map<std::string, std::vector<TransferPtr>> live;
    std::map<std::string, Journal> journals;
    std::map<std::string, uint64_t> counters;
    uint64_t sessionCount = 0;
};

void UrlSessionTransfer::finish(Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error)
{
    if (m_finished.exchange(true))
        return;
    {
        std::lock_guard lock(m_responseMutex);
        m_finalResponse = response;
    }
    m_state = UrlSessionTaskState::Completed;
    auto& engine = UrlSession::Engine::shared();
    engine.removeLive(*this);
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (!completion) {
        engine.deliverOutcome(sharedAs<UrlSessionTransfer>(), error);
        return;
    }
    m_queue->async([completion = std::move(completion), body = std::move(body), response = std::move(response),
                       error = std::move(error)]() mutable {
        completion(std::move(body), std::move(response), std::move(error));
    });
}

void UrlSessionTransfer::cancel()
{
    m_state = UrlSessionTaskState::Canceling;
    UrlSession::Engine::shared().cancel(sharedAs<UrlSessionTransfer>());
}

void UrlSessionTransfer::resume()
{
    if (m_started.exchange(true))
        return;
    m_state = UrlSessionTaskState::Running;
    auto& engine = UrlSession::Engine::shared();
    engine.journalRunning(*this);
    engine.start(sharedAs<UrlSessionTransfer>());
}

UrlSessionConfiguration UrlSessionConfiguration::backgroundSessionConfigurationWithIdentifier(std::string identifier)
{
    UrlSessionConfiguration configuration;
    configuration.identifier = std::move(identifier);
    return configuration;
}

UrlSession::UrlSession(UrlSessionConfiguration configuration, std::weak_ptr<UrlSessionDelegate> delegate,
    TaskQueuePtr delegateQueue, std::string group)
    : m_configuration(std::move(configuration))
    , m_delegate(std::move(delegate))
    , m_delegateQueue(std::move(delegateQueue))
    , m_group(std::move(group))
{
}

UrlSession::~UrlSession()
{
    // A background session's name outlives it (a session made again takes it over); a default one's does not.
    if (m_configuration.isBackground())
        return;
    auto& engine = Engine::shared();
    std::lock_guard lock(engine.registryMutex);
    auto found = engine.sessions.find(m_group);
    if (found != engine.sessions.end() && found->second.expired())
        engine.sessions.erase(found);
    engine.counters.erase(m_group);
}

std::shared_ptr<UrlSession> UrlSession::shared()
{
    static std::shared_ptr<UrlSession> session = [] {
        std::shared_ptr<UrlSession> made(new UrlSession({}, {}, TaskQueues::main(), "shared"));
        Engine::shared().registerSession(made);
        return made;
    }();
    return session;
}

std::shared_ptr<UrlSession> UrlSession::sessionWithConfiguration(
    UrlSessionConfiguration configuration, std::weak_ptr<UrlSessionDelegate> delegate, TaskQueuePtr delegateQueue)
{
    auto& engine = Engine::shared();
    std::string group;
    if (configuration.isBackground()) {
        group = Engine::kBackgroundGroupPrefix + configuration.identifier;
    } else {
        std::lock_guard lock(engine.registryMutex);
        group = "session:" + std::to_string(++engine.sessionCount);
    }
    if (!delegateQueue)
        delegateQueue = TaskQueues::createSerial("com.vyra.urlsession.delegate");
    std::shared_ptr<UrlSession> session(
        new UrlSession(std::move(configuration), std::move(delegate), std::move(delegateQueue), group));
    engine.registerSession(session);
    if (session->m_configuration.isBackground())
        engine.queue->async([session] { Engine::shared().restoreBackgroundSession(session); });
    return session;
}

namespace {

// The session's extra fields under the request's own, and its cache policy unless the request chose one.
UrlRequest withSessionSettings(UrlRequest request, const UrlSessionConfiguration& configuration)
{
    for (auto& [name, value] : configuration.httpAdditionalHeaders.all()) {
        if (!request.valueForHttpHeaderField(name))
            request.setValueForHttpHeaderField(value, name);
    }
    if (request.cachePolicy() == UrlRequestCachePolicy::UseProtocolCachePolicy)
        request.setCachePolicy(configuration.requestCachePolicy);
    return request;
}

}

UrlSessionTaskPtr UrlSession::dataTaskWithRequest(
    const UrlRequest& request, Completion completion, TaskQueuePtr callbackQueue)
{
    auto& engine = Engine::shared();
    auto transfer = std::make_shared<UrlSessionTransfer>(withSessionSettings(request, m_configuration),
        std::move(completion), callbackQueue ? std::move(callbackQueue) : TaskQueues::main(), m_group,
        engine.nextIdentifier(m_group, std::string()));
    transfer->m_started = true;
    transfer->m_state = UrlSessionTaskState::Running;
    engine.addLive(transfer);
    engine.start(transfer);
    return transfer;
}

UrlSessionTaskPtr UrlSession::uploadTaskWithRequestFromFile(
    const UrlRequest& request, const std::filesystem::path& file)
{
    auto& engine = Engine::shared();
    auto transfer = std::make_shared<UrlSessionTransfer>(withSessionSettings(request, m_configuration), nullptr,
        nullptr, m_group, engine.nextIdentifier(m_group, m_configuration.identifier));
    transfer->m_background = m_configuration.identifier;
    transfer->m_uploadFile = file;
    Engine::prepareUpload(*transfer);
    engine.addLive(transfer);
    return transfer;
}

void UrlSession::getTasksWithCompletionHandler(TasksCompletion completion)
{
    if (!completion)
        return;
    auto self = sharedAs<UrlSession>();
    Engine::shared().queue->async([self, completion = std::move(completion)]() mutable {
        Engine::shared().getTasks(self, std::move(completion));
    });
}

std::filesystem::path UrlSession::journalPath(const std::string& identifier)
{
    return ContainerPaths::resolve(std::string(kJournalFolder) + "/" + journalFileName(identifier));
}

void UrlSession::endBackgroundTransfersForTesting()
{
    Engine::shared().endBackgroundTransfers();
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
