#pragma once

#include "platform/net/UrlSession.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vyra {

// The task a session hands out: its request, where its outcome goes, and the libcurl state of its load. The
// engine's queue alone touches the libcurl members; the counters and state are read from any thread.
class UrlSessionTransfer final : public UrlSessionTask {
public:
    UrlSessionTransfer(UrlRequest request, UrlSession::Completion completion, TaskQueuePtr queue, std::string group,
        uint64_t identifier);
    ~UrlSessionTransfer() override;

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

    // The answer and its body go to m_stream as they arrive.
    bool isStreaming() const { return m_stream.response || m_stream.data; }

    // The session's limits for this task.
    void applyConfiguration(const UrlSessionConfiguration& configuration);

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
    UrlSessionStreamHandlers m_stream;
    // The answer went to m_stream.response.
    bool m_responseStreamed = false;
    double m_resourceTimeout = UrlSessionConfiguration::kDefaultTimeoutIntervalForResource;
    int64_t m_maximumBodyBytes = UrlSessionConfiguration::kDefaultMaximumBodyBytesInMemory;
    // The body grew past m_maximumBodyBytes and the transfer was stopped.
    bool m_bodyTooLarge = false;
    // Bytes moved so far either way, when they last moved, and whether the wait for more outlasted the
    // request's time-out (the transfer was stopped).
    curl_off_t m_lastDownloaded = -1;
    curl_off_t m_lastUploaded = -1;
    std::chrono::steady_clock::time_point m_lastProgress;
    bool m_stalled = false;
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
    std::shared_ptr<const std::string> m_caBlob;
};

using UrlSessionTransferPtr = std::shared_ptr<UrlSessionTransfer>;

}
