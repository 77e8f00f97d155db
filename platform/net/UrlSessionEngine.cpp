/*
 * Runs the loads of every session over one libcurl multi handle, driven from a single serial
 * queue, and keeps the tables of sessions, unfinished tasks and task identifiers. start() queues
 * begin(), which checks the request, configures a handle and adds it; pump() requeues itself while
 * transfers remain, and complete() turns libcurl's result into the transfer's finish(). The
 * libcurl callbacks run on that same queue, so `transfers` and `pumping` need no lock.
 * registryMutex guards the tables and `mutex` the active count. Outcomes and progress cross to the
 * session's delegate queue.
 */
#include "platform/net/UrlSessionEngine.h"

#include "platform/net/HostReachability.h"
#include "platform/net/HttpCookieStorage.h"
#include "platform/net/Url.h"
#include "platform/net/UrlSessionTrust.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

namespace vyra {

namespace {

// How long one turn of the transfer loop waits for socket activity before the queue takes its next task.
constexpr int kPollMilliseconds = 20;

// The request's address goes into the details beside the description, so the error alone tells
// which load failed.
Error makeError(UrlSession::ErrorCode code, const std::string& url, const std::string& description)
{
    return Error(UrlSession::kErrorDomain, code,
        Dictionary { { Error::kDescriptionKey, Value(description) }, { UrlSession::kFailingUrlKey, Value(url) } });
}

// Sorts libcurl's many results into the few codes callers see. A connection that broke after it
// was made, gave no answer or ended the body early becomes kErrorConnectionLost; a result with no
// case here becomes kErrorTransferFailed. complete() asks for this after ruling out the transfer's
// own reasons to stop.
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

// The certificates the server showed in the handshake of the transfer's connection, leaf first.
std::vector<Data> peerCertificates(CURL* handle)
{
    curl_tlssessioninfo* info = nullptr;
    // The pointer is an SSL* just when libcurl runs on OpenSSL; with another TLS backend the cast
    // below would read a foreign structure. A plain http transfer has no TLS session, so it gives
    // an empty list too.
    if (curl_easy_getinfo(handle, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info
        || info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return {};
    auto* ssl = static_cast<SSL*>(info->internals);
    std::vector<X509*> chain;
    // The chain and its certificates are borrowed from the TLS session. Nothing is freed here, and
    // the raw pointers are used up before the function returns.
    if (STACK_OF(X509)* shown = SSL_get_peer_cert_chain(ssl)) {
        for (int i = 0; i < sk_X509_num(shown); ++i)
            chain.push_back(sk_X509_value(shown, i));
    }
    // A resumed session may keep the leaf alone.
    X509* leaf = chain.empty() ? SSL_get0_peer_certificate(ssl) : nullptr;
    if (leaf)
        chain.push_back(leaf);
    std::vector<Data> certificates;
    for (X509* certificate : chain) {
        // The first call measures the DER form, the second writes it. i2d_X509 moves the pointer
        // it is given past the bytes written, hence the separate `out`. A certificate that cannot
        // be measured empties the whole answer rather than leaving a gap in the chain.
        int size = i2d_X509(certificate, nullptr);
        if (size <= 0)
            return {};
        Data der(size_t(size), 0);
        unsigned char* out = der.data();
        i2d_X509(certificate, &out);
        certificates.push_back(std::move(der));
    }
    return certificates;
}

bool networkUnreachable()
{
    // Missing flags mean the state is unknown, and that counts as reachable: the load is tried,
    // and libcurl reports what goes wrong.
    auto flags = HostReachability::shared().flagsForHost("");
    return flags && !(*flags & HostReachability::kFlagReachable);
}

}

UrlSession::Engine& UrlSession::Engine::shared()
{
    // Never destroyed: transfers may still finish while the process exits.
    static Engine* engine = new Engine;
    return *engine;
}

UrlSession::Engine::Engine()
    : queue(TaskQueues::createSerial("com.vyra.urlsession"))
{
    // The global set-up has to come before the multi handle is made. Reached through shared(),
    // this runs once, because C++ guards the initialisation of a local static against other
    // threads.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi = curl_multi_init();
}

void UrlSession::Engine::registerSession(const std::shared_ptr<UrlSession>& session)
{
    std::lock_guard lock(registryMutex);
    // The pointer kept is weak, so being listed does not keep a session alive. A second session
    // with the same group takes the place of the first.
    sessions[session->m_group] = session;
}

std::shared_ptr<UrlSession> UrlSession::Engine::sessionForGroup(const std::string& group)
{
    std::lock_guard lock(registryMutex);
    auto found = sessions.find(group);
    // Null stands both for a group that is not listed and for a session that has since gone; the
    // callers here treat the two alike and deliver nothing.
    return found == sessions.end() ? nullptr : found->second.lock();
}

uint64_t UrlSession::Engine::nextIdentifier(const std::string& group, const std::string& background)
{
    std::lock_guard lock(registryMutex);
    // Without a background name the count lives in memory, per group: the first task gets 1, the
    // second 2, and a new process begins again at 1.
    if (background.empty())
        return ++counters[group];
    auto& journal = journalLocked(background);
    // Identifiers stay unique across relaunches: the next one is kept with the tasks.
    uint64_t next = journal.next++;
    // Saved before the number is handed out, so a process that ends right afterwards does not give
    // it to another task later. With `next` at 5, the task gets 5 and the saved journal says 6.
    saveJournalLocked(background);
    return next;
}

void UrlSession::Engine::addLive(const UrlSessionTransferPtr& transfer)
{
    std::lock_guard lock(registryMutex);
    live[transfer->m_group].push_back(transfer);
}

void UrlSession::Engine::removeLive(const UrlSessionTransfer& transfer)
{
    std::lock_guard lock(registryMutex);
    // find() rather than operator[], so a group that endBackgroundTransfers() dropped does not
    // come back as an empty entry.
    auto found = live.find(transfer.m_group);
    if (found == live.end())
        return;
    std::erase_if(found->second, [&](const UrlSessionTransferPtr& candidate) { return candidate.get() == &transfer; });
}

void UrlSession::Engine::deliverOutcome(const UrlSessionTransferPtr& transfer, const std::optional<Error>& error)
{
    // The journal comes before the search for a listener. With no session or delegate the function
    // stops below, and the outcome waits in the journal for restoreBackgroundSession().
    if (!transfer->m_background.empty())
        journalOutcome(*transfer, transfer->response(), error);
    auto session = sessionForGroup(transfer->m_group);
    auto delegate = session ? session->delegate() : nullptr;
    if (!delegate)
        return;
    // The closure keeps the session and the transfer alive until the delegate has heard. The
    // journal entry goes after that call, not before: if the process ends in between, the outcome
    // can be told again instead of being lost.
    session->delegateQueue()->async([this, session, delegate, transfer, error] {
        delegate->urlSessionTaskDidCompleteWithError(*session, transfer, error);
        if (!transfer->m_background.empty())
            forgetJournalEntry(transfer->m_background, transfer->m_identifier);
    });
}

void UrlSession::Engine::reportProgress(const UrlSessionTransferPtr& transfer, int64_t sent)
{
    // Swapping in the new total gives the bytes since the last report: 1000 before and 4096 now
    // make a delta of 3096. libcurl repeats the same total on idle turns, and those give 0 and
    // stay silent.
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

void UrlSession::Engine::prepareUpload(UrlSessionTransfer& transfer)
{
    if (!transfer.m_uploadFile)
        return;
    std::error_code error;
    // A size that cannot be read becomes 0 and is no error yet; begin() opens the file and fails
    // the task if that does not work. configure() announces this number as the length of the body,
    // so it must be set before the transfer begins.
    auto size = std::filesystem::file_size(*transfer.m_uploadFile, error);
    transfer.m_expected = error ? 0 : int64_t(size);
}

void UrlSession::Engine::getTasks(const std::shared_ptr<UrlSession>& session, UrlSession::TasksCompletion completion)
{
    std::vector<UrlSessionTaskPtr> data, upload;
    {
        std::lock_guard lock(registryMutex);
        // The lists are gathered under the lock and delivered after it is released, on the
        // delegate queue, so the completion can call back into the engine without meeting a held
        // registryMutex.
        for (auto& transfer : live[session->m_group]) {
            if (transfer->isFinished())
                continue;
            (transfer->isUpload() ? upload : data).push_back(transfer);
        }
    }
    session->delegateQueue()->async(
        [completion = std::move(completion), data = std::move(data), upload = std::move(upload)]() mutable {
            // The third list is empty because tasks are sorted into uploads and data alone.
            completion(std::move(data), std::move(upload), {});
        });
}

void UrlSession::Engine::endBackgroundTransfers()
{
    // On the queue, because `transfers` and the multi handle belong to it, and with sync, so that
    // libcurl has let go of the background handles when this returns.
    queue->sync([this] {
        // registryMutex is taken first and `mutex` inside it. Code that needs both must keep this
        // order, or two threads can block each other.
        std::lock_guard lock(registryMutex);
        for (auto it = transfers.begin(); it != transfers.end();) {
            if (it->second->m_background.empty()) {
                ++it;
                continue;
            }
            // Ended without a word, as with the process.
            it->second->m_finished = true;
            // The handle leaves the multi before the map drops its reference, because libcurl's
            // callbacks hold the transfer's bare address.
            curl_multi_remove_handle(multi, it->first);
            it = transfers.erase(it);
            std::lock_guard countLock(mutex);
            --active;
        }
        for (auto it = live.begin(); it != live.end();)
            it = it->first.starts_with(kBackgroundGroupPrefix) ? live.erase(it) : std::next(it);
        for (auto it = sessions.begin(); it != sessions.end();)
            it = it->first.starts_with(kBackgroundGroupPrefix) ? sessions.erase(it) : std::next(it);
        // Only the copies in memory go. The next journalLocked() reads the files again, as a new
        // process would.
        journals.clear();
    });
}

void UrlSession::Engine::start(const UrlSessionTransferPtr& transfer)
{
    {
        // Counted before the task is queued, so `active` includes transfers still waiting for
        // their turn. Whoever ends a started transfer must take it off again exactly once.
        std::lock_guard lock(mutex);
        ++active;
    }
    queue->async([this, transfer] { begin(transfer); });
}

void UrlSession::Engine::begin(const UrlSessionTransferPtr& transfer)
{
    // A cancel() that came first has already finished the transfer. It left the count alone
    // because the transfer was not in flight, so the count is settled here.
    if (transfer->isFinished()) {
        finished();
        return;
    }
    auto& request = transfer->m_request;
    // Each early way out below pairs finish(), which gives the task its outcome, with finished(),
    // which undoes the count made by start(). Without the second call `active` would stay too
    // high.
    auto url = Url::parse(request.url());
    if (!url || (url->scheme != "http" && url->scheme != "https")) {
        transfer->finish({}, std::nullopt, makeError(kErrorBadUrl, request.url(), "unsupported URL"));
        finished();
        return;
    }
    if (networkUnreachable()) {
        transfer->finish(
            {}, std::nullopt, makeError(kErrorNotConnectedToInternet, request.url(), "the network is not reachable"));
        finished();
        return;
    }
    if (transfer->m_uploadFile) {
        // Opened when the transfer's turn comes, so a task still waiting in the queue holds no
        // open file.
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
    // From here to its removal the map keeps the transfer alive for libcurl, which has only bare
    // pointers to it. It must be in the map before pump() runs, since onProgress() and complete()
    // look it up by handle.
    transfers[transfer->m_handle] = transfer;
    curl_multi_add_handle(multi, transfer->m_handle);
    // One chain of pump() tasks serves all transfers. The flag keeps a second transfer from
    // starting a second chain.
    if (!pumping) {
        pumping = true;
        queue->async([this] { pump(); });
    }
}

void UrlSession::Engine::configure(UrlSessionTransfer& transfer, const Url& url)
{
    auto& request = transfer.m_request;
    CURL* handle = curl_easy_init();
    transfer.m_handle = handle;
    // libcurl copies text options such as this one, so the string need not outlast the call. It
    // does not copy the request body, the lists or the certificate bundle, and so those are kept
    // in the transfer.
    curl_easy_setopt(handle, CURLOPT_URL, url.absoluteString.c_str());
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &transfer);
    // Stops libcurl from using signals for its time-outs, which do not go together with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Redirects come back to the caller: header fields meant for one host never follow to another.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate name the host being asked; the line above checks
    // that it leads to an accepted authority.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The request's time-out bounds each wait, for the connection and then for the next bytes either way
    // (onProgress watches those); however long a load that keeps moving takes, only the resource time-out
    // ends it.
    if (request.timeoutInterval() > 0)
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeoutInterval() * 1000));
    // Converted to milliseconds, so 1.5 seconds become 1500. With 0 or less the option stays
    // unset, and libcurl puts no limit on the transfer as a whole.
    if (transfer.m_resourceTimeout > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS,
            static_cast<long>(std::min(transfer.m_resourceTimeout * 1000, double(LONG_MAX))));
    // The measure of silence starts now. Left unset, the first onProgress() could count time from
    // before the transfer began.
    transfer.m_lastProgress = std::chrono::steady_clock::now();
    // libcurl makes no progress calls by default. Without this line neither the stall check nor
    // the reports of sent bytes would run.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    transfer.m_caBlob = UrlSessionTrust::certificateBundle();
    for (auto& entry : UrlSessionTrust::connectToEntries())
        transfer.m_connectTo = curl_slist_append(transfer.m_connectTo, entry.c_str());
    if (transfer.m_connectTo)
        curl_easy_setopt(handle, CURLOPT_CONNECT_TO, transfer.m_connectTo);
    if (transfer.m_caBlob) {
        // The transfer holds the bundle while libcurl reads it.
        curl_blob blob { const_cast<char*>(transfer.m_caBlob->data()), transfer.m_caBlob->size(), CURL_BLOB_NOCOPY };
        // The small blob structure may be a local, as libcurl copies it; with CURL_BLOB_NOCOPY it
        // keeps the pointer to the bytes.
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
    } else if (strcasecmp(method.c_str(), "GET") == 0) {
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (strcasecmp(method.c_str(), "HEAD") == 0) {
        // A custom "HEAD" word would not do: libcurl would then wait for a body that the server
        // does not send.
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        // CURLOPT_POSTFIELDS keeps a pointer, so the body is copied into the transfer first. Its
        // size is given separately because a body may contain zero bytes, where libcurl would
        // otherwise stop counting.
        transfer.m_body.assign(request.httpBody().begin(), request.httpBody().end());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(transfer.m_body.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, transfer.m_body.data());
        if (strcasecmp(method.c_str(), "POST") != 0)
            curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    HttpHeaderFields fields = request.allHttpHeaderFields();
    // A Cache-Control field that the request already carries is left as it is.
    if (request.cachePolicy() == UrlRequestCachePolicy::ReloadIgnoringLocalCacheData && !fields.value("Cache-Control"))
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
        // An own "a=1" and a stored "b=2" go out as one field, "a=1; b=2". With no stored cookie
        // left, the request's field is untouched.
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

size_t UrlSession::Engine::onRead(char* buffer, size_t size, size_t count, void* context)
{
    auto* file = static_cast<FILE*>(context);
    size_t read = std::fread(buffer, 1, size * count, file);
    // To libcurl, 0 means the end of the body. A failed read has to be told apart from the end of
    // the file, so it aborts the transfer.
    if (read == 0 && std::ferror(file))
        return CURL_READFUNC_ABORT;
    return read;
}

int UrlSession::Engine::onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    auto* transfer = static_cast<UrlSessionTransfer*>(context);
    // libcurl calls this on every turn of the transfer loop. Its deadlines run on the real clock, and so does
    // this one: a transfer's bytes move in real time, whatever clock the platform's timers use.
    auto now = std::chrono::steady_clock::now();
    // Movement in either direction starts the wait afresh, so a slow upload is not cut off for
    // want of an answer while its bytes still go out.
    if (downloaded != transfer->m_lastDownloaded || uploaded != transfer->m_lastUploaded) {
        transfer->m_lastDownloaded = downloaded;
        transfer->m_lastUploaded = uploaded;
        transfer->m_lastProgress = now;
    } else if (double timeout = transfer->m_request.timeoutInterval();
               timeout > 0 && now - transfer->m_lastProgress > std::chrono::duration<double>(timeout)) {
        // A nonzero return makes libcurl give up with a result of its own; the flag lets
        // complete() report a time-out instead. With a limit of 60 seconds, a load whose two
        // totals stand still for 61 ends here.
        transfer->m_stalled = true;
        return 1;
    }
    if (!transfer->m_file)
        return 0;
    auto& engine = shared();
    // reportProgress() needs the shared pointer, and the callback has a bare one, so the map
    // supplies it. No lock is needed on the engine's queue.
    auto found = engine.transfers.find(transfer->m_handle);
    if (found != engine.transfers.end())
        engine.reportProgress(found->second, int64_t(uploaded));
    return 0;
}

size_t UrlSession::Engine::onBody(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<UrlSessionTransfer*>(context);
    size_t bytes = size * count;
    if (transfer->isStreaming()) {
        // A body that streams is held by its reader, piece by piece, as it comes.
        streamResponse(*transfer);
        // The bytes belong to libcurl and last for this call alone, so they are copied before they
        // cross to the transfer's queue. streamResponse() has queued the answer by now, ahead of
        // the first piece.
        if (transfer->m_stream.data && bytes) {
            transfer->m_queue->async([handler = transfer->m_stream.data, piece = Data(data, data + bytes)]() mutable {
                handler(std::move(piece));
            });
        }
        return bytes;
    }
    // With a limit of 1000 and 900 bytes held, 100 more still fit and 200 more end the load.
    if (int64_t(transfer->m_received.size() + bytes) > transfer->m_maximumBodyBytes) {
        // Taking fewer bytes than given ends the transfer.
        transfer->m_bodyTooLarge = true;
        // Swapping with an empty buffer gives the memory back at once; clear() could keep it
        // reserved.
        Data().swap(transfer->m_received);
        return 0;
    }
    transfer->m_received.insert(transfer->m_received.end(), data, data + bytes);
    return bytes;
}

size_t UrlSession::Engine::onHeader(char* data, size_t size, size_t count, void* context)
{
    auto* transfer = static_cast<UrlSessionTransfer*>(context);
    // libcurl hands over one line at a time, with its line ending and without a closing zero. Each
    // path returns the full size, since a different number would abort the transfer.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.empty()) {
        // The end of a header; an interim answer's (1xx) is not the answer.
        long status = 0;
        curl_easy_getinfo(transfer->m_handle, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 200 && transfer->isStreaming())
            streamResponse(*transfer);
        return size * count;
    }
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
    // Also kept line by line for complete(), because joined Set-Cookie values cannot be split
    // reliably: their dates contain commas.
    if (strcasecmp(name.c_str(), "Set-Cookie") == 0)
        transfer->m_setCookies.push_back(value);
    transfer->m_response.headerFields.add(name, value);
    return size * count;
}

void UrlSession::Engine::streamResponse(UrlSessionTransfer& transfer)
{
    // onHeader(), onBody() and complete() call this, and whichever comes first sends the answer.
    if (transfer.m_responseStreamed)
        return;
    transfer.m_responseStreamed = true;
    long status = 0;
    curl_easy_getinfo(transfer.m_handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.m_response.statusCode = status;
    transfer.m_response.url = transfer.m_request.url();
    if (!transfer.m_stream.response)
        return;
    // The captures are made here, on the engine's queue, so the certificates are read from the
    // handle now and the handler's queue does not touch libcurl.
    transfer.m_queue->async([handler = transfer.m_stream.response, response = transfer.m_response,
                                certificates = peerCertificates(transfer.m_handle)]() mutable {
        handler(response, std::move(certificates));
    });
}

void UrlSession::Engine::pump()
{
    int running = 0;
    // The body, header, read and progress callbacks run inside this call, and it does not wait for
    // the network.
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        // Both fields are read before the call, because removing the handle inside complete()
        // makes the message invalid.
        complete(message->easy_handle, message->data.result);
    }
    // begin() starts the loop again. As both run on the queue, no transfer can slip in between
    // this check and the cleared flag.
    if (transfers.empty()) {
        pumping = false;
        return;
    }
    curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    // Queued again rather than looped, so a waiting begin() or cancel() gets its turn between two
    // rounds.
    queue->async([this] { pump(); });
}

void UrlSession::Engine::complete(CURL* handle, CURLcode result)
{
    auto it = transfers.find(handle);
    if (it == transfers.end())
        return;
    // This copy keeps the transfer alive once the map lets go. The handle can still be asked for
    // its results after it has left the multi.
    auto transfer = it->second;
    transfers.erase(it);
    curl_multi_remove_handle(multi, handle);
    auto& request = transfer->m_request;
    // The transfer's own reasons for stopping come before libcurl's account of it.
    std::optional<Error> failure;
    // Both of these stops also reach libcurl as a failed write or an aborted callback, which would
    // hide the real reason.
    if (transfer->m_bodyTooLarge)
        failure = makeError(kErrorBodyTooLarge, request.url(),
            "the answer's body is larger than " + std::to_string(transfer->m_maximumBodyBytes) + " bytes");
    else if (transfer->m_stalled)
        failure = makeError(kErrorTimedOut, request.url(),
            "nothing moved for " + std::to_string(request.timeoutInterval()) + " seconds");
    else if (result != CURLE_OK)
        failure = makeError(codeForCurlResult(result), request.url(), curl_easy_strerror(result));
    if (failure) {
        transfer->finish({}, std::nullopt, std::move(failure));
        finished();
        return;
    }
    long status = 0;
    // Any status counts as success: a 404 reaches the caller as a response with that status and no
    // error.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer->m_response.statusCode = status;
    transfer->m_response.url = request.url();
    if (transfer->m_file) {
        curl_off_t uploaded = 0;
        curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &uploaded);
        // Reports bytes sent since the last progress call, so the total is complete before the
        // outcome is delivered.
        reportProgress(transfer, int64_t(uploaded));
    }
    if (request.httpShouldHandleCookies() && !transfer->m_setCookies.empty()) {
        auto storage = request.cookieStorage() ? request.cookieStorage() : HttpCookieStorage::shared();
        // Stored before finish(), so a request made in reaction to the outcome already finds the
        // new cookies.
        storage->setCookiesFromSetCookieLines(transfer->m_setCookies, request.url());
    }
    if (transfer->isStreaming())
        streamResponse(*transfer);
    transfer->finish(std::move(transfer->m_received), transfer->m_response, std::nullopt);
    finished();
}

void UrlSession::Engine::cancel(const UrlSessionTransferPtr& transfer)
{
    queue->async([this, transfer] {
        // A transfer that has not begun has no handle yet. It is finished all the same, and
        // begin() then finds it finished and settles the count.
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

void UrlSession::Engine::finished()
{
    std::lock_guard lock(mutex);
    --active;
}

}
