#pragma once

#include "platform/net/UrlSession.h"
#include "platform/net/UrlSessionJournal.h"
#include "platform/net/UrlSessionTransfer.h"

#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vyra {

struct Url;

// The one libcurl multi handle of the process and the bookkeeping of every session: which sessions live,
// their tasks not yet finished, and the background journals. Transfers run on the engine's serial queue.
struct UrlSession::Engine {
    static constexpr const char* kBackgroundGroupPrefix = "background:";

    static Engine& shared();
    Engine();

    // Sessions and tasks (UrlSessionEngine.cpp).
    void registerSession(const std::shared_ptr<UrlSession>& session);
    std::shared_ptr<UrlSession> sessionForGroup(const std::string& group);
    uint64_t nextIdentifier(const std::string& group, const std::string& background);
    void addLive(const UrlSessionTransferPtr& transfer);
    void removeLive(const UrlSessionTransfer& transfer);
    // The outcome to the session's delegate; a background task's stays in the journal until it was heard.
    void deliverOutcome(const UrlSessionTransferPtr& transfer, const std::optional<Error>& error);
    void reportProgress(const UrlSessionTransferPtr& transfer, int64_t sent);
    static void prepareUpload(UrlSessionTransfer& transfer);
    void getTasks(const std::shared_ptr<UrlSession>& session, UrlSession::TasksCompletion completion);
    void endBackgroundTransfers();

    // Background journals (UrlSessionJournal.cpp).
    // Under registryMutex. Journals are kept by their file, so a test's new root starts with its own.
    UrlSessionJournal& journalLocked(const std::string& identifier);
    void saveJournalLocked(const std::string& identifier);
    void journalRunning(const UrlSessionTransfer& transfer);
    void journalOutcome(const UrlSessionTransfer& transfer, const std::optional<HttpUrlResponse>& response,
        const std::optional<Error>& error);
    void forgetJournalEntry(const std::string& background, uint64_t identifier);
    // A background session made (again): outcomes that waited are delivered, then the end of those events;
    // tasks the journal holds as running that no transfer of this process carries (the process ended) start
    // again from their files.
    void restoreBackgroundSession(const std::shared_ptr<UrlSession>& session);

    // Transfers (UrlSessionEngine.cpp).
    void start(const UrlSessionTransferPtr& transfer);
    void begin(const UrlSessionTransferPtr& transfer);
    void configure(UrlSessionTransfer& transfer, const Url& url);
    static size_t onRead(char* buffer, size_t size, size_t count, void* context);
    static int onProgress(void* context, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static size_t onBody(char* data, size_t size, size_t count, void* context);
    static size_t onHeader(char* data, size_t size, size_t count, void* context);
    // A streaming transfer's answer to its handler, once (its header has ended, or the transfer has).
    static void streamResponse(UrlSessionTransfer& transfer);
    void pump();
    void complete(CURL* handle, CURLcode result);
    void cancel(const UrlSessionTransferPtr& transfer);
    void finished();

    TaskQueuePtr queue;
    CURLM* multi = nullptr;
    // Touched on the queue only.
    std::map<CURL*, UrlSessionTransferPtr> transfers;
    bool pumping = false;
    std::mutex mutex;
    size_t active = 0;
    // Sessions by group, their tasks not yet finished, the background journals read so far, and each default
    // session's last task identifier.
    std::mutex registryMutex;
    std::map<std::string, std::weak_ptr<UrlSession>> sessions;
    std::map<std::string, std::vector<UrlSessionTransferPtr>> live;
    std::map<std::string, UrlSessionJournal> journals;
    std::map<std::string, uint64_t> counters;
    uint64_t sessionCount = 0;
};

}
