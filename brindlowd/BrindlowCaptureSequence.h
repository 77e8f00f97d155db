#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace brindlowd {

class BrindlowCaptureFile;
class BrindlowSettings;
class BrindlowStateFile;
struct BrindlowHangState;

// One capture sequence of the capture thread, for the hang the hang check handed over: it lists the watched
// processes, names the capture file after them, captures the system, checks that the hang holds, takes up to
// four follow-on captures while it lasts, waits out a long launch, records the hang's duration and queues
// the emit pass. It clears taking_marlwick on every way out, and reads beacons only between
// beginBeaconReads and endBeaconReads.
class BrindlowCaptureSequence {
public:
    // A duration the statistics take, in ms, by key.
    using StatisticSink = std::function<void(const std::string& key, double durationMs)>;

    static constexpr uint32_t kFollowOnDelaysMs[6] = { 0, 200, 400, 800, 1800, 1800 };
    static constexpr double kExtendedLaunchPollSeconds = 0.1;
    static constexpr double kExtendedLaunchLimitMs = 8000;
    static constexpr double kInvalidDurationMs = 20000;
    static constexpr const char* kCaptureFolder = "/Library/Logs/CrashLog";

    BrindlowCaptureSequence(BrindlowStateFile& stateFile, const BrindlowSettings& settings, BrindlowHangState& state,
        BrindlowCaptureFile& captureFile, std::function<void()> queueEmitPass, StatisticSink pushStatistic);

    // One wake-up of the capture thread.
    void run();
    // Whether a running sequence still writes the capture file at `hostPath` (the emit pass leaves it for the
    // pass queued after that sequence, rather than read half of it). Safe from any thread.
    bool isBeingWritten(const std::filesystem::path& hostPath) const;

    // A process name as one file-name component: separators, control characters and leading dots replaced,
    // so that no name a process gives itself leads outside the folder.
    static std::string safeNameComponent(std::string_view name);
    // The apps part of a capture file name, cut so that the longest name made from it fits NAME_MAX.
    static std::string fileNameApps(const std::string& safeApps);
    // Whether a hang's duration can be real (longer ones come from a clock that jumped).
    static bool isValidDuration(double durationMs);
    // "/Library/Logs/CrashLog/stacks<apps>-launch-hang-<date>.arhang" or "...-hang-...".
    static std::string capturePath(const std::string& safeApps, bool isLaunch, const std::string& date);

private:
    void sequence();
    bool processExists(int32_t pid) const;
    bool capture(const std::string& path, uint64_t index, const std::string& reason, bool isLaunch);
    std::string newCapturePath(const std::string& safeApps, bool isLaunch);
    void setPathInProgress(std::string devicePath);

    BrindlowStateFile& m_stateFile;
    const BrindlowSettings& m_settings;
    BrindlowHangState& m_state;
    BrindlowCaptureFile& m_captureFile;
    std::function<void()> m_queueEmitPass;
    StatisticSink m_pushStatistic;
    mutable std::mutex m_pathMutex;
    std::string m_pathInProgress;
};

}
