#pragma once

#include "brindlowd/reports/CrashReport.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace brindlowd {

// The values an activity diagnosis keeps. Their texts have every blank, tab and line end made one blank, so
// that each stays on its report line; they never change once made, so any thread may read them.
class BreadcrumbMessage {
public:
    BreadcrumbMessage(uint64_t timeStamp, const std::string& name, uint64_t activityID);
    uint64_t timeStamp() const { return m_timeStamp; }
    const std::string& name() const { return m_name; }
    uint64_t activityID() const { return m_activityID; }

private:
    uint64_t m_timeStamp;
    std::string m_name;
    uint64_t m_activityID;
};

class ActivityTraceMessage {
public:
    ActivityTraceMessage(uint64_t timeStamp, std::optional<std::string> imageUUIDString, const std::string& imagePath,
        uint32_t offset, const std::string& traceMessage);
    uint64_t timeStamp() const { return m_timeStamp; }
    // Upper-case canonical text; none when the message names no image.
    const std::optional<std::string>& imageUUIDString() const { return m_imageUUIDString; }
    const std::string& imagePath() const { return m_imagePath; }
    uint32_t offset() const { return m_offset; }
    void setOffset(uint32_t offset) { m_offset = offset; }
    const std::string& traceMessage() const { return m_traceMessage; }

private:
    uint64_t m_timeStamp;
    std::optional<std::string> m_imageUUIDString;
    std::string m_imagePath;
    uint32_t m_offset;
    std::string m_traceMessage;
};

class CrashedThreadActivity {
public:
    CrashedThreadActivity(uint64_t startTime, const std::string& name, uint64_t activityID, const std::string& reason);
    uint64_t startTime() const { return m_startTime; }
    const std::string& name() const { return m_name; }
    uint64_t activityID() const { return m_activityID; }
    const std::string& reason() const { return m_reason; }

private:
    uint64_t m_startTime;
    std::string m_name;
    uint64_t m_activityID;
    std::string m_reason;
};

// A crashed process's activity diagnostics, taken at crash time: its breadcrumb trail and the activity its
// crashed thread ran with that activity's trace messages (or, when it ran none, the process's global trace
// buffer), rendered as report sections with each message's code address placed in the report's images:
//
//   auto activity = OSActivityInfo::create(pid, tid, task);   // none when the request cannot be made
//   if (activity && activity->hasBreadcrumbs()) text += activity->breadcrumbDescription();
//
// The breadcrumb text is rendered before the crashed activity's, which names its breadcrumb.
class OSActivityInfo {
public:
    static constexpr double kRequestLimitSeconds = 1.0;
    static constexpr uint64_t kExternalBinaryStart = 0xFFFF000000000000ull;
    static constexpr uint64_t kExternalBinarySize = 1ull << 32;

    static std::unique_ptr<OSActivityInfo> create(pid_t pid, int thread, int task);
    OSActivityInfo() = default;

    bool hasBreadcrumbs() const { return !m_breadcrumbMessages.empty(); }
    bool hasCrashedThreadActivity() const { return m_crashedThreadActivity.has_value(); }
    bool hasGlobalTraceBuffer() const { return !hasCrashedThreadActivity() && !m_activityTraceMessages.empty(); }
    const std::vector<BinaryImageInfo>& externalBinaryImages() const { return m_externalBinaryImages; }

    void addBreadcrumbWithTimeStamp(uint64_t timeStamp, const char* name, uint64_t activityID);
    void addActivityTraceMessageWithTimeStamp(
        uint64_t timeStamp, const uint8_t* uuidBytes, const char* imagePath, uint32_t offset, const char* message);
    void setCrashedThreadActivity(CrashedThreadActivity activity) { m_crashedThreadActivity = std::move(activity); }

    std::string breadcrumbDescription();
    std::string crashedThreadActivityDescriptionWithBinaryImages(const std::vector<BinaryImageInfo>& images);
    std::string globalTraceBufferDescriptionWithBinaryImages(const std::vector<BinaryImageInfo>& images);

    // Elapsed time from a tick count to the process's reference moment (the first conversion's now).
    static uint64_t machAbsoluteToSecsElapsed(uint64_t ticks);
    static double machAbsoluteToFractionalSecsElapsed(uint64_t ticks);

private:
    std::string individualTraceMessageDescription(const ActivityTraceMessage& message);
    void initBinaryInfo(const std::vector<BinaryImageInfo>& images);
    uint64_t createExternalBinaryWithUUID(const std::string& uuidText, const std::string& imagePath);
    std::string traceMessagesText(const char* heading);

    std::vector<BreadcrumbMessage> m_breadcrumbMessages;
    std::vector<ActivityTraceMessage> m_activityTraceMessages;
    std::optional<CrashedThreadActivity> m_crashedThreadActivity;
    std::optional<std::string> m_crashedActivityBreadcrumbName;
    std::optional<std::map<std::string, uint64_t>> m_binaryInfo;
    std::vector<BinaryImageInfo> m_externalBinaryImages;
    uint64_t m_externalBinaryStartAddress = kExternalBinaryStart;
};

}
