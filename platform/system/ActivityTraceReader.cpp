/*
 * Records a process's activities, breadcrumbs and messages as JSON lines in a file named after its
 * process id, and reads such a file back into lists. The recording methods all end in append,
 * which adds the time and the thread. Messages and breadcrumbs take their activity from a stack
 * kept per thread. requestDiagnostics loads a file on a background queue and passes it to
 * parseRecords. The file is the only link between the two sides, so the short record keys have to
 * stay the same in both.
 */
#include "platform/system/ActivityTraceReader.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/TickClock.h"
#include "platform/foundation/Value.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/SymbolResolver.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyra {

namespace {

constexpr const char* kErrorDomain = "ActivityTraceReader";

// Starts at 1 because 0 stands for "no activity" both when recording and when parsing.
std::atomic<uint64_t> s_nextActivityID { 1 };
// The activities open on this thread, the innermost last.
thread_local std::vector<uint64_t> t_activities;

pid_t currentThreadID()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

std::filesystem::path recordsPath(pid_t pid)
{
    return ContainerPaths::resolve(std::string(ActivityTraceReader::kFolder) + std::to_string(pid) + ".jsonl");
}

uint64_t currentActivity()
{
    return t_activities.empty() ? 0 : t_activities.back();
}

// One record, one write: a reader never sees half of one.
void append(Dictionary record)
{
    record["t"] = Value(static_cast<int64_t>(TickClock::now()));
    record["th"] = Value(static_cast<int64_t>(currentThreadID()));
    std::string line = Json::serialize(Value(std::move(record))) + "\n";
    // The process id is asked for on each call, so a forked child writes to a file of its own.
    auto path = recordsPath(::getpid());
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    // O_APPEND places each write at the current end of the file, so threads with their own
    // descriptors do not overwrite one another. O_NOFOLLOW refuses a symbolic link in the file's
    // place. If the file cannot be opened, the record is dropped and the caller is not told.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0)
        return;
    [[maybe_unused]] ssize_t written = ::write(fd.get(), line.data(), line.size());
}

// A missing or non-integer field reads as 0, which for an id means "no activity".
uint64_t unsignedField(const Dictionary& record, const char* key)
{
    auto found = record.find(key);
    if (found == record.end() || !found->second.isInteger())
        return 0;
    return static_cast<uint64_t>(found->second.toInteger());
}

std::string textField(const Dictionary& record, const char* key)
{
    auto found = record.find(key);
    return found != record.end() && found->second.isString() ? found->second.toString() : std::string();
}

// Two hex digits make one byte, so text starting with "0aff" gives 10 and then 255. Text of
// another length yields no identifier at all.
std::optional<ActivityTraceReader::Uuid> uuidField(const Dictionary& record)
{
    std::string hex = textField(record, "uuid");
    if (hex.size() != 32)
        return std::nullopt;
    ActivityTraceReader::Uuid uuid {};
    for (size_t i = 0; i < uuid.size(); ++i) {
        unsigned value = 0;
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &value) != 1)
            return std::nullopt;
        uuid[i] = static_cast<uint8_t>(value);
    }
    return uuid;
}

}

uint64_t ActivityTraceReader::beginActivity(const std::string& name)
{
    uint64_t id = s_nextActivityID.fetch_add(1);
    t_activities.push_back(id);
    append({ { "k", Value("begin") }, { "id", Value(static_cast<int64_t>(id)) }, { "name", Value(name) } });
    return id;
}

void ActivityTraceReader::endActivity(uint64_t activityID)
{
    // Removes the id wherever it lies, so activities may end out of order: with 1 and 2 open,
    // ending 1 leaves 2 current. The stack belongs to the calling thread, so this has to run on
    // the thread that began the activity.
    std::erase(t_activities, activityID);
    append({ { "k", Value("end") }, { "id", Value(static_cast<int64_t>(activityID)) } });
}

void ActivityTraceReader::setFailureReason(uint64_t activityID, const std::string& reason)
{
    append(
        { { "k", Value("reason") }, { "id", Value(static_cast<int64_t>(activityID)) }, { "reason", Value(reason) } });
}

void ActivityTraceReader::addBreadcrumb(const std::string& name)
{
    append(
        { { "k", Value("crumb") }, { "id", Value(static_cast<int64_t>(currentActivity())) }, { "name", Value(name) } });
}

void ActivityTraceReader::traceMessage(const char* format, ...)
{
    char text[kMaxMessageLength + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The return address lies in the code that called traceMessage. Taken inside a further helper,
    // it would point back into this function instead.
    traceMessageAt(__builtin_return_address(0), text);
}

void ActivityTraceReader::traceMessageAt(const void* codeAddress, const std::string& text)
{
    Dictionary record { { "k", Value("msg") }, { "id", Value(static_cast<int64_t>(currentActivity())) },
        { "text", Value(text.substr(0, kMaxMessageLength)) } };
    Dl_info info {};
    if (codeAddress && ::dladdr(codeAddress, &info) && info.dli_fname) {
        std::filesystem::path image = info.dli_fname;
        // The main program can be reported under a relative name, so the path is then read from
        // the process's own link.
        if (!image.is_absolute())
            image = std::filesystem::read_symlink("/proc/self/exe");
        record["path"] = Value(image.string());
        // Counting from the image's load address makes the value independent of where it was
        // loaded: code at 0x7123 in an image based at 0x7000 is stored as 0x123.
        record["offset"] = Value(static_cast<int64_t>(
            reinterpret_cast<uintptr_t>(codeAddress) - reinterpret_cast<uintptr_t>(info.dli_fbase)));
        if (auto uuid = SymbolResolver::objectUuid(image))
            record["uuid"] = Value(SymbolResolver::hexText(*uuid));
    }
    append(std::move(record));
}

// False means the request was refused and the callback will not run. True means that it runs later
// on the global queue, with either an error and an empty list or no error and one entry.
bool ActivityTraceReader::requestDiagnostics(pid_t pid, int options, Callback callback)
{
    if (pid <= 0 || options != kRequestDiagnostics || !callback)
        return false;
    TaskQueues::global()->async([pid, callback = std::move(callback)] {
        auto text = FileUtilities::readTextFile(recordsPath(pid));
        if (!text.ok()) {
            callback(Error::withDescription(kErrorDomain, 1, "no activity records for the process"), {});
            return;
        }
        callback(std::nullopt, std::vector<ProcessDiagnostics> { parseRecords(pid, *text) });
    });
    return true;
}

ActivityTraceReader::ProcessDiagnostics ActivityTraceReader::parseRecords(pid_t pid, std::string_view records)
{
    ProcessDiagnostics diagnostics;
    diagnostics.pid = pid;
    // The returned pointer is valid only until the next activity is added, since the vector may
    // move its elements; the callers below use it at once.
    auto activity = [&](uint64_t id) -> Activity* {
        for (auto& known : diagnostics.activities) {
            if (known.activityID == id)
                return &known;
        }
        return nullptr;
    };
    for (size_t at = 0; at < records.size();) {
        size_t end = records.find('\n', at);
        // A last line without its line feed is a record still being written.
        if (end == std::string_view::npos)
            break;
        auto parsed = Json::parse(records.substr(at, end - at));
        // Moves past the line before judging it, so a malformed line is skipped and the loop still
        // advances.
        at = end + 1;
        if (!parsed.ok() || !parsed->isDictionary())
            continue;
        const Dictionary& record = parsed->dictionary();
        std::string kind = textField(record, "k");
        uint64_t id = unsignedField(record, "id");
        uint64_t time = unsignedField(record, "t");
        pid_t thread = static_cast<pid_t>(unsignedField(record, "th"));
        // The first "begin" for an id wins, and one with id 0 is ignored. An "end" or "reason"
        // takes effect only if its "begin" came earlier in the file.
        if (kind == "begin" && id && !activity(id)) {
            diagnostics.activities.push_back(Activity { id, time, textField(record, "name"), {}, thread, false });
        } else if (kind == "end") {
            if (Activity* known = activity(id))
                known->ended = true;
        } else if (kind == "reason") {
            if (Activity* known = activity(id))
                known->failureReason = textField(record, "reason");
        } else if (kind == "crumb") {
            diagnostics.breadcrumbs.push_back(Breadcrumb { time, textField(record, "name"), id });
        } else if (kind == "msg") {
            Message message;
            message.timeStamp = time;
            message.imageUUID = uuidField(record);
            message.imagePath = textField(record, "path");
            message.offset = static_cast<uint32_t>(unsignedField(record, "offset"));
            // The limit is applied again because the text comes from a file and not straight from
            // traceMessageAt.
            message.text = textField(record, "text").substr(0, kMaxMessageLength);
            message.threadID = thread;
            message.activityID = id;
            diagnostics.messages.push_back(std::move(message));
        }
    }
    return diagnostics;
}

std::vector<ActivityTraceReader::Message> ActivityTraceReader::ProcessDiagnostics::messagesOfActivity(
    uint64_t activityID, pid_t threadID) const
{
    std::vector<Message> found;
    for (const auto& message : messages) {
        if (message.activityID == activityID && message.threadID == threadID)
            found.push_back(message);
    }
    return found;
}

std::vector<ActivityTraceReader::Message> ActivityTraceReader::ProcessDiagnostics::globalMessages() const
{
    std::vector<Message> found;
    for (const auto& message : messages) {
        if (message.activityID == 0)
            found.push_back(message);
    }
    return found;
}

uint64_t ActivityTraceReader::ProcessDiagnostics::currentActivityOfThread(pid_t threadID) const
{
    // Searches from the latest start backwards: if a thread began 1 and then 2 and has ended 2,
    // the answer is 1.
    for (auto it = activities.rbegin(); it != activities.rend(); ++it) {
        if (it->threadID == threadID && !it->ended)
            return it->activityID;
    }
    return 0;
}

void ActivityTraceReader::resetForTesting()
{
    // Clears only the calling thread's stack. The id counter runs on and record files stay in
    // place.
    t_activities.clear();
}

}
