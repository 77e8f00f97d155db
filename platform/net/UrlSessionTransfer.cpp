/*
 * Takes a URL task from its first resume to its single outcome. Resuming journals the task and
 * gives it to the shared engine, and cancelling goes through that engine too. Finishing stores the
 * response, takes the task off the engine's live tasks, then posts the completion to its queue or,
 * without one, has the engine deliver the outcome.
 */
#include "platform/net/UrlSessionTransfer.h"

#include "platform/net/UrlSessionEngine.h"

namespace vyra {

UrlSessionTransfer::UrlSessionTransfer(
    UrlRequest request, UrlSession::Completion completion, TaskQueuePtr queue, std::string group, uint64_t identifier)
    : m_request(std::move(request))
    , m_completion(std::move(completion))
    , m_queue(std::move(queue))
    , m_group(std::move(group))
    , m_identifier(identifier)
{
}

UrlSessionTransfer::~UrlSessionTransfer()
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

void UrlSessionTransfer::applyConfiguration(const UrlSessionConfiguration& configuration)
{
    m_resourceTimeout = configuration.timeoutIntervalForResource;
    m_maximumBodyBytes = configuration.maximumBodyBytesInMemory;
}

void UrlSessionTransfer::finish(Data body, std::optional<HttpUrlResponse> response, std::optional<Error> error)
{
    // The exchange lets one caller through even when two race; a later outcome is dropped whole.
    if (m_finished.exchange(true))
        return;
    {
        // Stored before the state turns Completed, so a reader that sees Completed finds the
        // response in place.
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
    // Journaled before the start, so the load cannot end ahead of its entry.
    engine.journalRunning(*this);
    engine.start(sharedAs<UrlSessionTransfer>());
}

}
