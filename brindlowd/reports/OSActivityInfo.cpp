/*
 * Collects a process's breadcrumbs and activity trace messages and renders them as report text,
 * newest first. The create function asks for the diagnostics, waits a limited time and copies what
 * the report needs into an info object. The description methods then sort those records in place
 * and turn time stamps into seconds before one moment fixed for the whole process. Breadcrumbs
 * should be described before the crashed thread's activity, because that pass finds the activity's
 * breadcrumb name. Images that messages mention but the caller's list lacks get made-up address
 * ranges, recorded for later use.
 */
#include "brindlowd/reports/OSActivityInfo.h"

#include "brindlowd/BrindlowLog.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/ActivityTraceReader.h"
#include "platform/system/ProcessInspector.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace brindlowd {

namespace {

using vyra::ActivityTraceReader;

// Turns each whitespace character into a plain space, so that one record stays on one report line.
// Runs are not shortened: "a\tb\n" becomes "a b " with the same length.
std::string sanitized(std::string text)
{
    for (char& c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f')
            c = ' ';
    }
    return text;
}

template <typename T> void sortNewestFirst(std::vector<T>& items)
{
    // The stable sort keeps records with equal time stamps in the order they were added.
    std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.timeStamp() > b.timeStamp(); });
}

// The image name of a path: its last component, with parentheses made brackets.
std::string bracketedName(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    std::replace(name.begin(), name.end(), '(', '[');
    std::replace(name.begin(), name.end(), ')', ']');
    return name;
}

// The tick rate together with the reference moment from which elapsed times are counted back.
struct TimeBase {
    vyra::TickClock::Timebase base;
    uint64_t now;
};

// Read on the first conversion in the process, then fixed.
const TimeBase& timeBase()
{
    static const TimeBase shared { vyra::TickClock::timebase(), vyra::TickClock::now() };
    return shared;
}

// Ticks before the reference moment; a later time stamp counts as none rather than wrapping round.
uint64_t ticksElapsed(uint64_t ticks)
{
    uint64_t now = timeBase().now;
    return ticks < now ? now - ticks : 0;
}

}

BreadcrumbMessage::BreadcrumbMessage(uint64_t timeStamp, const std::string& name, uint64_t activityID)
    : m_timeStamp(timeStamp)
    , m_name(sanitized(name))
    , m_activityID(activityID)
{
}

// Path and message are cleaned for one-line output, but the UUID text is kept exactly, because it
// serves as the lookup key for the image's start address.
ActivityTraceMessage::ActivityTraceMessage(uint64_t timeStamp, std::optional<std::string> imageUUIDString,
    const std::string& imagePath, uint32_t offset, const std::string& traceMessage)
    : m_timeStamp(timeStamp)
    , m_imageUUIDString(std::move(imageUUIDString))
    , m_imagePath(sanitized(imagePath))
    , m_offset(offset)
    , m_traceMessage(sanitized(traceMessage))
{
}

CrashedThreadActivity::CrashedThreadActivity(
    uint64_t startTime, const std::string& name, uint64_t activityID, const std::string& reason)
    : m_startTime(startTime)
    , m_name(sanitized(name))
    , m_activityID(activityID)
    , m_reason(sanitized(reason))
{
}

// Returns null only when the request itself is refused. A timeout, an error or an empty answer
// gives an info object without records, so callers must tell null from empty.
std::unique_ptr<OSActivityInfo> OSActivityInfo::create(pid_t pid, int thread, int task)
{
    (void)task;
    auto info = std::make_unique<OSActivityInfo>();
    // Owned jointly by this function and the callback, so an answer that comes after the timeout
    // still finds valid memory. The mutex covers the fields that both sides touch.
    struct Answer {
        std::mutex lock;
        bool answered = false;
        bool discarded = false;
        std::optional<vyra::Error> error;
        std::vector<ActivityTraceReader::ProcessDiagnostics> processes;
        vyra::Semaphore done;
    };
    auto answer = std::make_shared<Answer>();
    bool requested = ActivityTraceReader::requestDiagnostics(pid, ActivityTraceReader::kRequestDiagnostics,
        [answer](std::optional<vyra::Error> error, std::vector<ActivityTraceReader::ProcessDiagnostics> processes) {
            std::lock_guard guard(answer->lock);
            // The waiter has given up, so the late answer is dropped.
            if (answer->discarded)
                return;
            answer->answered = true;
            answer->error = std::move(error);
            answer->processes = std::move(processes);
            answer->done.signal();
        });
    if (!requested) {
        QuelmErrorReport::logLineSafely(
            vyra::LogLevel::Error, brindlowFormat("Activity diagnostics request for pid %d failed", pid));
        return nullptr;
    }
    // The wait happens before the lock is taken; otherwise the callback could not store its answer
    // and the wait would run to its limit.
    bool answered = answer->done.wait(kRequestLimitSeconds);
    std::lock_guard guard(answer->lock);
    if (!answered || !answer->answered) {
        // Set under the lock, so a callback still to come sees it. An answer that slips in between
        // the end of the wait and the lock also counts as timed out.
        answer->discarded = true;
        QuelmErrorReport::logLineSafely(
            vyra::LogLevel::Warning, brindlowFormat("Activity diagnostics request for pid %d timed out", pid));
        return info;
    }
    if (answer->error || answer->processes.empty())
        return info;
    const auto& process = answer->processes.front();
    for (const auto& crumb : process.breadcrumbs)
        info->addBreadcrumbWithTimeStamp(crumb.timeStamp, crumb.name.c_str(), crumb.activityID);

    // The crashed thread must still be one of the process's.
    if (thread <= 0 || !vyra::ProcessInspector::readProcEntry(pid, "task/" + std::to_string(thread) + "/stat"))
        return info;
    auto add = [&info](const std::vector<ActivityTraceReader::Message>& messages) {
        for (const auto& message : messages)
            info->addActivityTraceMessageWithTimeStamp(message.timeStamp,
                message.imageUUID ? message.imageUUID->data() : nullptr, message.imagePath.c_str(), message.offset,
                message.text.c_str());
    };
    // Zero means that the thread is in no activity; the process's global messages are then taken
    // instead and no crashed activity is set.
    uint64_t current = process.currentActivityOfThread(thread);
    if (!current) {
        add(process.globalMessages());
        return info;
    }
    // Looks for the record of the thread's current activity and takes its details and messages. If
    // there is no such record, the info keeps just its breadcrumbs.
    for (const auto& activity : process.activities) {
        if (activity.activityID != current)
            continue;
        info->setCrashedThreadActivity(
            CrashedThreadActivity(activity.startTime, activity.name, activity.activityID, activity.failureReason));
        add(process.messagesOfActivity(current, thread));
        break;
    }
    return info;
}

void OSActivityInfo::addBreadcrumbWithTimeStamp(uint64_t timeStamp, const char* name, uint64_t activityID)
{
    m_breadcrumbMessages.emplace_back(timeStamp, name ? name : "", activityID);
}

// A null path or message becomes an empty string, and null UUID bytes mean an unknown image.
// Otherwise the pointer must lead to a whole UUID.
void OSActivityInfo::addActivityTraceMessageWithTimeStamp(
    uint64_t timeStamp, const uint8_t* uuidBytes, const char* imagePath, uint32_t offset, const char* message)
{
    std::optional<std::string> uuid;
    if (uuidBytes) {
        vyra::SymbolResolver::Uuid bytes {};
        std::copy_n(uuidBytes, bytes.size(), bytes.begin());
        // The same text form as in initBinaryInfo; the two must agree or known images would not be
        // found.
        uuid = vyra::SymbolResolver::uuidText(bytes);
    }
    m_activityTraceMessages.emplace_back(timeStamp, uuid, imagePath ? imagePath : "", offset, message ? message : "");
}

uint64_t OSActivityInfo::machAbsoluteToSecsElapsed(uint64_t ticks)
{
    const auto& base = timeBase().base;
    // Whole seconds, rounded down. With a timebase of 125/3, 24000000 elapsed ticks give
    // 3000000000 / 3000000000 = 1. Multiplying before dividing keeps the precision.
    return ticksElapsed(ticks) * base.numerator / (uint64_t(base.denominator) * 1000000000ull);
}

double OSActivityInfo::machAbsoluteToFractionalSecsElapsed(uint64_t ticks)
{
    const auto& base = timeBase().base;
    // Rounded down to whole microseconds first, which matches the six decimals of %f: at 125/3,
    // 36000000 ticks give 1500000 microseconds and so 1.5 seconds.
    uint64_t microseconds = ticksElapsed(ticks) * base.numerator / (1000ull * base.denominator);
    return double(microseconds) / 1000000.0;
}

std::string OSActivityInfo::breadcrumbDescription()
{
    sortNewestFirst(m_breadcrumbMessages);
    std::string out;
    for (const auto& crumb : m_breadcrumbMessages) {
        std::string seconds
            = brindlowFormat("%llu", static_cast<unsigned long long>(machAbsoluteToSecsElapsed(crumb.timeStamp())));
        brindlowAppendFormat(out, "%-6s %s", seconds.c_str(), crumb.name().c_str());
        if (m_crashedThreadActivity && crumb.activityID() == m_crashedThreadActivity->activityID()) {
            brindlowAppendFormat(
                out, " (Activity ID: 0x%016llx)\n", static_cast<unsigned long long>(crumb.activityID()));
            // Kept for crashedThreadActivityDescriptionWithBinaryImages. As the order is newest
            // first and each match overwrites the last, the oldest matching breadcrumb gives the
            // name.
            m_crashedActivityBreadcrumbName = crumb.name();
        } else {
            out += "\n";
        }
    }
    return out;
}

std::string OSActivityInfo::traceMessagesText(const char* heading)
{
    // Without messages even the heading is left out.
    if (m_activityTraceMessages.empty())
        return {};
    sortNewestFirst(m_activityTraceMessages);
    std::string out = heading;
    for (const auto& message : m_activityTraceMessages)
        out += individualTraceMessageDescription(message);
    out += "\n";
    return out;
}

std::string OSActivityInfo::crashedThreadActivityDescriptionWithBinaryImages(const std::vector<BinaryImageInfo>& images)
{
    // Has to come before the messages are rendered, since individualTraceMessageDescription uses
    // the map without checking that it exists.
    initBinaryInfo(images);
    if (!m_crashedThreadActivity)
        return {};
    const auto& activity = *m_crashedThreadActivity;
    std::string out;
    brindlowAppendFormat(
        out, "Activity ID:             0x%016llx\n", static_cast<unsigned long long>(activity.activityID()));
    if (!activity.name().empty())
        brindlowAppendFormat(out, "Activity Name:           %s\n", activity.name().c_str());
    if (m_crashedActivityBreadcrumbName)
        brindlowAppendFormat(out, "Activity Breadcrumb:     %s\n", m_crashedActivityBreadcrumbName->c_str());
    // Runs from the activity's start to the process-wide reference moment.
    brindlowAppendFormat(
        out, "Activity Running Time:   %f sec\n", machAbsoluteToFractionalSecsElapsed(activity.startTime()));
    if (!activity.reason().empty())
        brindlowAppendFormat(out, "Activity Failure Reason: %s\n", activity.reason().c_str());
    out += "\n";
    out += traceMessagesText("Trace Messages (reverse chronological seconds):\n");
    return out;
}

std::string OSActivityInfo::globalTraceBufferDescriptionWithBinaryImages(const std::vector<BinaryImageInfo>& images)
{
    initBinaryInfo(images);
    return traceMessagesText("Global Trace Buffer (reverse chronological seconds):\n");
}

std::string OSActivityInfo::individualTraceMessageDescription(const ActivityTraceMessage& message)
{
    // Stays 0 when the image is unknown, and the offset is then not shown. Otherwise it is the
    // image's start plus the offset: 0x1000 and 0x24 give 0x1024.
    uint64_t address = 0;
    if (const auto& uuid = message.imageUUIDString()) {
        auto known = m_binaryInfo->find(*uuid);
        uint64_t start
            = known != m_binaryInfo->end() ? known->second : createExternalBinaryWithUUID(*uuid, message.imagePath());
        address = start + message.offset();
    }
    std::string seconds = brindlowFormat("%f", machAbsoluteToFractionalSecsElapsed(message.timeStamp()));
    std::string name = message.imagePath().empty() ? std::string() : bracketedName(message.imagePath());
    // The precision cuts the message text to 255 bytes.
    return brindlowFormat("%-12s %-26s\t0x%016llx %.255s\n", seconds.c_str(), name.c_str(),
        static_cast<unsigned long long>(address), message.traceMessage().c_str());
}

void OSActivityInfo::initBinaryInfo(const std::vector<BinaryImageInfo>& images)
{
    // The first caller's list is the one that counts; later lists are ignored, which also keeps
    // the made-up ranges already entered.
    if (m_binaryInfo)
        return;
    m_binaryInfo.emplace();
    for (const auto& image : images) {
        // An image lacking a UUID or a start address can't be looked up and is skipped. If a UUID
        // occurs twice, emplace keeps the first start address.
        if (image.uuid && image.startAddress)
            m_binaryInfo->emplace(vyra::SymbolResolver::uuidText(*image.uuid), *image.startAddress);
    }
}

uint64_t OSActivityInfo::createExternalBinaryWithUUID(const std::string& uuidText, const std::string& imagePath)
{
    // Each new image takes the next range of kExternalBinarySize bytes, so these ranges don't
    // overlap one another.
    uint64_t start = m_externalBinaryStartAddress;
    m_externalBinaryStartAddress += kExternalBinarySize;
    BinaryImageInfo image;
    image.identifier = imagePath.empty() ? std::string() : bracketedName(imagePath);
    image.executablePath = imagePath;
    image.architecture = "arm";
    vyra::SymbolResolver::Uuid bytes {};
    std::string hex;
    for (char c : uuidText) {
        if (c != '-')
            hex += c;
    }
    // Two hex digits make one byte: with the dashes removed, "0A1B" gives 0x0A and 0x1B. A short
    // text leaves the remaining bytes zero. The text must hold nothing but hex digits and dashes,
    // as std::stoul throws when it finds no number.
    for (size_t i = 0; i < bytes.size() && 2 * i + 1 < hex.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    image.uuid = bytes;
    image.startAddress = start;
    image.size = kExternalBinarySize;
    m_externalBinaryImages.push_back(std::move(image));
    // Entered in the map so that the next message with this UUID gets the same start instead of a
    // second range.
    m_binaryInfo->emplace(uuidText, start);
    return start;
}

}
