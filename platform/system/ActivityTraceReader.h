#pragma once

#include "platform/foundation/Error.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vyra {

// What processes say they are doing: named activities (one current per thread), breadcrumbs and trace
// messages, each recorded by the process itself into its own file under the root, and read back for a pid by
// a reporter:
//
//   auto id = ActivityTraceReader::beginActivity("Sync inbox");          // in the recording process
//   ActivityTraceReader::addBreadcrumb("Opened inbox");
//   ActivityTraceReader::traceMessage("fetched %d items", 12);           // in the current activity
//   ActivityTraceReader::requestDiagnostics(pid, ActivityTraceReader::kRequestDiagnostics, callback);
//
// Time stamps are TickClock ticks. Records are appended whole (one write each), so a reader sees only whole
// records of a process that may still be writing or that crashed mid-way.
class ActivityTraceReader {
public:
    static constexpr const char* kFolder = "/var/db/activity/";
    // The request option that asks for breadcrumbs, activities and both kinds of trace buffer.
    static constexpr int kRequestDiagnostics = 4;
    // The longest message text kept.
    static constexpr size_t kMaxMessageLength = 1024;

    using Uuid = std::array<uint8_t, 16>;
    struct Breadcrumb {
        uint64_t timeStamp = 0;
        std::string name;
        uint64_t activityID = 0;
    };
    struct Activity {
        uint64_t activityID = 0;
        uint64_t startTime = 0;
        std::string name;
        std::string failureReason;
        pid_t threadID = 0;
        bool ended = false;
    };
    struct Message {
        uint64_t timeStamp = 0;
        std::optional<Uuid> imageUUID;
        std::string imagePath;
        uint32_t offset = 0;
        std::string text;
        pid_t threadID = 0;
        // 0: the process's global trace buffer.
        uint64_t activityID = 0;
    };
    struct ProcessDiagnostics {
        pid_t pid = 0;
        std::vector<Breadcrumb> breadcrumbs;
        std::vector<Activity> activities;
        std::vector<Message> messages;

        // The messages of one activity on one thread, and those of the global buffer.
        std::vector<Message> messagesOfActivity(uint64_t activityID, pid_t threadID) const;
        std::vector<Message> globalMessages() const;
        // The thread's innermost activity that has not ended; 0 without one.
        uint64_t currentActivityOfThread(pid_t threadID) const;
    };

    // Recording, in the calling process and thread.
    static uint64_t beginActivity(const std::string& name);
    static void endActivity(uint64_t activityID);
    static void setFailureReason(uint64_t activityID, const std::string& reason);
    static void addBreadcrumb(const std::string& name);
    // Into the calling thread's current activity, else the global buffer, with the caller's code address.
    static void traceMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The message as given, with the code address it names.
    static void traceMessageAt(const void* codeAddress, const std::string& text);

    // The diagnostics of `pid`, answered once on a background queue: an error when nothing was recorded. False
    // when the request cannot be made (a pid of 0 or less, an unknown option).
    using Callback = std::function<void(std::optional<Error> error, std::vector<ProcessDiagnostics> processes)>;
    static bool requestDiagnostics(pid_t pid, int options, Callback callback);

    // The records of one process's file; whatever cannot be read is left out.
    static ProcessDiagnostics parseRecords(pid_t pid, std::string_view records);
    // Forgets the calling process's activities (tests, after a fork).
    static void resetForTesting();
};

}
