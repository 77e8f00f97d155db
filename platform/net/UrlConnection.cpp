/*
 * Runs one UrlSession streaming load and turns its callbacks into delegate calls on a run loop.
 * start() takes a new generation number and gives the session handlers that hold the connection
 * weakly; they pass each event to deliver(), which queues it on the first scheduled loop. There
 * the generation is compared just before the delegate is called, so cancel() or another start()
 * silences older events by raising the number. One mutex guards the schedule, the generation and
 * the task.
 */
#include "platform/net/UrlConnection.h"

#include "platform/net/Url.h"
#include "platform/net/UrlSession.h"
#include "platform/runtime/RunLoop.h"

#include <algorithm>
#include <map>

namespace vyra {

namespace {

// Shared by all connections and made on first use. Being serial, it keeps a load's response, body
// pieces and completion in the order they were handed over.
TaskQueuePtr connectionQueue()
{
    static TaskQueuePtr queue = TaskQueues::createSerial("com.vyra.urlconnection");
    return queue;
}

}

// start() and deliver() rely on weak_from_this(), which needs a shared_ptr owner, so the
// constructor is private. std::make_shared could not reach it, hence the plain new.
std::shared_ptr<UrlConnection> UrlConnection::create(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate)
{
    return std::shared_ptr<UrlConnection>(new UrlConnection(std::move(request), std::move(delegate)));
}

UrlConnection::UrlConnection(UrlRequest request, std::weak_ptr<UrlConnectionDelegate> delegate)
    : m_request(std::move(request))
    , m_delegate(std::move(delegate))
{
}

// A running load does not keep the connection alive, so dropping the last reference stops it.
// Loops are held as raw pointers: each must outlive its entry in the schedule.
UrlConnection::~UrlConnection()
{
    std::lock_guard lock(m_mutex);
    if (m_task)
        m_task->cancel();
    for (auto& [loop, mode] : m_schedule)
        loop->removeSource(mode);
}

void UrlConnection::scheduleInRunLoopForMode(RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    auto entry = std::make_pair(&loop, mode);
    // A repeated pair is ignored, so each entry stands for one addSource(), matched later by one
    // removeSource().
    if (std::find(m_schedule.begin(), m_schedule.end(), entry) != m_schedule.end())
        return;
    m_schedule.push_back(entry);
    loop.addSource(mode);
}

void UrlConnection::unscheduleFromRunLoopForMode(RunLoop& loop, const std::string& mode)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find(m_schedule.begin(), m_schedule.end(), std::make_pair(&loop, mode));
    if (found == m_schedule.end())
        return;
    m_schedule.erase(found);
    loop.removeSource(mode);
}

void UrlConnection::deliver(uint64_t generation, std::function<void(UrlConnection&, UrlConnectionDelegate&)> event)
{
    std::weak_ptr<UrlConnection> weak = weak_from_this();
    auto perform = [weak, generation, event = std::move(event)] {
        auto self = weak.lock();
        if (!self)
            return;
        {
            // Checked when the event runs, not when it is queued, so a cancel() made in between
            // still drops it. The lock ends before the delegate call because the delegate may call
            // cancel() or start(), which take this non-recursive mutex.
            std::lock_guard lock(self->m_mutex);
            if (self->m_generation != generation)
                return;
        }
        if (auto delegate = self->m_delegate.lock())
            event(*self, *delegate);
    };
    std::lock_guard lock(m_mutex);
    // With nothing scheduled the event is dropped, not kept for later.
    if (m_schedule.empty())
        return;
    auto& [loop, mode] = m_schedule.front();
    std::set<std::string> modes;
    // Gathers every mode of the first entry's loop. With (A, x), (B, x), (A, y) scheduled, the
    // event is queued once on A for modes x and y, and B gets nothing.
    for (auto& [candidate, candidateMode] : m_schedule) {
        if (candidate == loop)
            modes.insert(candidateMode);
    }
    loop->performInModes(std::move(perform), std::move(modes));
}

void UrlConnection::start()
{
    uint64_t generation;
    std::shared_ptr<UrlSessionTask> previous;
    {
        std::lock_guard lock(m_mutex);
        // Raised before the old task is cancelled, so the failure that cancelling may report
        // already counts as outdated.
        generation = ++m_generation;
        previous = std::move(m_task);
    }
    if (previous)
        previous->cancel();
    std::optional<UrlProtectionSpace> space;
    if (auto url = Url::parse(m_request.url()); url && url->scheme == "https") {
        space.emplace();
        space->host = url->host;
        space->port = url->port;
        space->protocol = UrlProtectionSpace::kProtocolHttps;
        space->authenticationMethod = UrlProtectionSpace::kAuthenticationMethodServerTrust;
        space->receivesCredentialSecurely = true;
    }
    std::weak_ptr<UrlConnection> weak = weak_from_this();
    UrlSessionStreamHandlers handlers;
    // The server's trust is known once its handshake is over, so its challenge comes just before the answer.
    handlers.response = [weak, generation, space](const HttpUrlResponse& response, std::vector<Data> certificates) {
        auto self = weak.lock();
        if (!self)
            return;
        if (space) {
            auto challenged = *space;
            challenged.serverTrust = std::move(certificates);
            self->deliver(generation, [challenged](UrlConnection& connection, UrlConnectionDelegate& delegate) {
                if (delegate.connectionCanAuthenticateAgainstProtectionSpace(connection, challenged))
                    delegate.connectionDidReceiveAuthenticationChallenge(connection, challenged);
            });
        }
        self->deliver(generation, [response](UrlConnection& connection, UrlConnectionDelegate& delegate) {
            delegate.connectionDidReceiveResponse(connection, response);
        });
    };
    handlers.data = [weak, generation](Data piece) {
        auto self = weak.lock();
        if (!self)
            return;
        self->deliver(
            generation, [piece = std::move(piece)](UrlConnection& connection, UrlConnectionDelegate& delegate) {
                delegate.connectionDidReceiveData(connection, piece);
            });
    };
    auto task = UrlSession::shared()->streamingDataTaskWithRequest(
        m_request, std::move(handlers),
        [weak, generation](Data, std::optional<HttpUrlResponse> response, std::optional<Error> error) {
            auto self = weak.lock();
            if (!self)
                return;
            // A completion with neither error nor response still has to end the load, so it is
            // reported as kErrorTransferFailed.
            if (error || !response) {
                auto failure = error.value_or(Error(UrlSession::kErrorDomain, UrlSession::kErrorTransferFailed));
                self->deliver(generation, [failure](UrlConnection& connection, UrlConnectionDelegate& delegate) {
                    delegate.connectionDidFailWithError(connection, failure);
                });
                return;
            }
            self->deliver(generation, [](UrlConnection& connection, UrlConnectionDelegate& delegate) {
                delegate.connectionDidFinishLoading(connection);
            });
        },
        connectionQueue());
    std::lock_guard lock(m_mutex);
    // The lock was free while the task was being made. If this start() took generation 4 and a
    // cancel() has since made it 5, the new task is stopped instead of stored.
    if (m_generation == generation)
        m_task = std::move(task);
    else
        task->cancel();
}

void UrlConnection::cancel()
{
    std::shared_ptr<UrlSessionTask> task;
    {
        std::lock_guard lock(m_mutex);
        // Makes events already queued on the loop outdated too, which stopping the task alone
        // would not do.
        ++m_generation;
        task = std::move(m_task);
    }
    if (task)
        task->cancel();
}

std::string UrlConnection::localizedStringForStatusCode(long statusCode)
{
    static const std::map<long, const char*> texts = {
        { 200, "no error" },
        { 201, "created" },
        { 204, "no content" },
        { 301, "moved permanently" },
        { 302, "found" },
        { 304, "not modified" },
        { 400, "bad request" },
        { 401, "unauthorized" },
        { 403, "forbidden" },
        { 404, "not found" },
        { 405, "method not allowed" },
        { 408, "request timed out" },
        { 409, "conflict" },
        { 410, "no longer exists" },
        { 413, "request too large" },
        { 429, "too many requests" },
        { 500, "internal server error" },
        { 501, "unimplemented" },
        { 502, "bad gateway" },
        { 503, "service unavailable" },
        { 504, "gateway timed out" },
    };
    // Exact codes win over their class: 404 gives "not found", 418 falls through to "client
    // error", and 600 is unknown.
    auto found = texts.find(statusCode);
    if (found != texts.end())
        return found->second;
    if (statusCode >= 100 && statusCode < 200)
        return "informational";
    if (statusCode >= 200 && statusCode < 300)
        return "success";
    if (statusCode >= 300 && statusCode < 400)
        return "redirected";
    if (statusCode >= 400 && statusCode < 500)
        return "client error";
    if (statusCode >= 500 && statusCode < 600)
        return "server error";
    return "unknown status";
}

}
