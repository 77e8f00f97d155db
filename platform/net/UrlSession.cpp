/*
 * Makes sessions and their tasks, and leaves the transfers themselves to the engine. Each session
 * has a group name under which the engine registers it and numbers its tasks. A data task is
 * marked running and started at once, while an upload is only prepared and listed, and waits for
 * resume(). Session settings are merged into a copy of the request before the transfer is built,
 * so later changes to the caller's request have no effect on it.
 */
#include "platform/net/UrlSession.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/net/UrlSessionEngine.h"

namespace vyra {

namespace {

constexpr const char* kJournalFolder = "/var/db/urlsessions";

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
    // The registry entry does not own its session, and by now this one's has expired. An entry
    // that is still alive belongs to another session and must stay.
    if (found != engine.sessions.end() && found->second.expired())
        engine.sessions.erase(found);
    engine.counters.erase(m_group);
}

std::shared_ptr<UrlSession> UrlSession::shared()
{
    // The static reference keeps this session alive between calls, and its initialiser registers
    // it just once, even when threads race here.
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
        // Taken only for the counter and released before registerSession() is called. The first
        // default session becomes "session:1", the next "session:2", so their groups never
        // coincide.
        std::lock_guard lock(engine.registryMutex);
        group = "session:" + std::to_string(++engine.sessionCount);
    }
    if (!delegateQueue)
        delegateQueue = TaskQueues::createSerial("com.vyra.urlsession.delegate");
    std::shared_ptr<UrlSession> session(
        new UrlSession(std::move(configuration), std::move(delegate), std::move(delegateQueue), group));
    engine.registerSession(session);
    // Asks the stored configuration, since the parameter has been moved from. Restoring is queued
    // after registration, and the captured pointer keeps the session alive until it has run.
    if (session->m_configuration.isBackground())
        engine.queue->async([session] { Engine::shared().restoreBackgroundSession(session); });
    return session;
}

namespace {

// The session's extra fields under the request's own, and its cache policy unless the request chose one.
UrlRequest withSessionSettings(UrlRequest request, const UrlSessionConfiguration& configuration)
{
    for (auto& [name, value] : configuration.httpAdditionalHeaders.all()) {
        // Names match without regard to case: a request's "accept" keeps out a session's "Accept".
        if (!request.valueForHttpHeaderField(name))
            request.setValueForHttpHeaderField(value, name);
    }
    // UseProtocolCachePolicy counts as no choice, so a request cannot use it to override a session
    // set to reload.
    if (request.cachePolicy() == UrlRequestCachePolicy::UseProtocolCachePolicy)
        request.setCachePolicy(configuration.requestCachePolicy);
    return request;
}

}

UrlSessionTaskPtr UrlSession::dataTaskWithRequest(
    const UrlRequest& request, Completion completion, TaskQueuePtr callbackQueue)
{
    return streamingDataTaskWithRequest(request, {}, std::move(completion), std::move(callbackQueue));
}

UrlSessionTaskPtr UrlSession::streamingDataTaskWithRequest(
    const UrlRequest& request, UrlSessionStreamHandlers handlers, Completion completion, TaskQueuePtr callbackQueue)
{
    auto& engine = Engine::shared();
    auto transfer = std::make_shared<UrlSessionTransfer>(withSessionSettings(request, m_configuration),
        std::move(completion), callbackQueue ? std::move(callbackQueue) : TaskQueues::main(), m_group,
        engine.nextIdentifier(m_group, std::string()));
    transfer->applyConfiguration(m_configuration);
    // Handlers, flag and state are all in place before the engine gets the transfer, because
    // callbacks may follow as soon as it starts.
    transfer->m_stream = std::move(handlers);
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
    // No completion and no callback queue: an upload reports through the session's delegate. For a
    // background session its identifier also goes into the task numbering and marks the transfer;
    // for a default session it is empty.
    auto transfer = std::make_shared<UrlSessionTransfer>(withSessionSettings(request, m_configuration), nullptr,
        nullptr, m_group, engine.nextIdentifier(m_group, m_configuration.identifier));
    transfer->applyConfiguration(m_configuration);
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
    // A strong reference, so the session outlives the wait on the engine's queue. The lambda is
    // mutable so that the completion can be moved out.
    auto self = sharedAs<UrlSession>();
    Engine::shared().queue->async([self, completion = std::move(completion)]() mutable {
        Engine::shared().getTasks(self, std::move(completion));
    });
}

std::filesystem::path UrlSession::journalPath(const std::string& identifier)
{
    return ContainerPaths::resolve(std::string(kJournalFolder) + "/" + UrlSessionJournal::fileName(identifier));
}

void UrlSession::endBackgroundTransfersForTesting()
{
    Engine::shared().endBackgroundTransfers();
}

size_t UrlSession::activeTransferCount()
{
    auto& engine = Engine::shared();
    // The count is guarded by the engine's own mutex, not by registryMutex, which covers the
    // session registry.
    std::lock_guard lock(engine.mutex);
    return engine.active;
}

}
