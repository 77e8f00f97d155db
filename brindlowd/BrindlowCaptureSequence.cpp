/*
 * Runs one hang from wake-up to statistics on the capture thread. run checks the request and
 * brackets sequence with the beacon reads, so the early returns inside sequence need no cleanup of
 * their own. sequence lists the watched slots, takes the first capture, and only then tests
 * whether the hang still holds, since the capture itself takes time; follow-on passes append to
 * the same path and keep updating one duration, which is reported at the end. The path in progress
 * is the one member shared with other threads here through a mutex, and it is cleared before the
 * emit pass is queued.
 */
#include "brindlowd/BrindlowCaptureSequence.h"

#include "brindlowd/BrindlowCaptureFile.h"
#include "brindlowd/BrindlowHangState.h"
#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/TaskQueues.h"
#include "platform/system/KernelTrace.h"
#include "platform/system/ProcessInspector.h"
#include "platform/ui/Calendar.h"

#include <climits>
#include <cstring>

namespace brindlowd {

namespace {

constexpr const char* kFileDatePattern = "yyyy-MM-dd-HHmmss";
// Used only when the name with whole seconds is taken. Its result is 21 characters long, the
// figure counted in kLongestFileNameTail, so a longer pattern needs that sum changed too.
constexpr const char* kFileDateMillisecondsPattern = "yyyy-MM-dd-HHmmss.SSS";
// The longest name made from a capture file's: its date with milliseconds, then ".arhang.processing" while
// the emit pass reads it (longer than any report's "-4.ips").
constexpr size_t kLongestFileNameTail
    = std::char_traits<char>::length("-launch-hang-") + 21 + std::char_traits<char>::length(".arhang.processing");

std::string localDate(const char* pattern)
{
    // The fixed POSIX locale keeps the file name's digits and layout the same whatever the user's
    // regional settings are.
    vyra::DatePatternFormatter formatter(pattern, "en_US_POSIX");
    return formatter.format(vyra::Clock::currentDate(), vyra::Calendar::current());
}

std::string nameOf(const watched_process_entry& slot)
{
    return BrindlowStateFile::slotName(slot);
}

}

BrindlowCaptureSequence::BrindlowCaptureSequence(BrindlowStateFile& stateFile, const BrindlowSettings& settings,
    BrindlowHangState& state, BrindlowCaptureFile& captureFile, std::function<void()> queueEmitPass,
    StatisticSink pushStatistic)
    : m_stateFile(stateFile)
    , m_settings(settings)
    , m_state(state)
    , m_captureFile(captureFile)
    , m_queueEmitPass(std::move(queueEmitPass))
    , m_pushStatistic(std::move(pushStatistic))
{
}

std::string BrindlowCaptureSequence::safeNameComponent(std::string_view name)
{
    std::string safe(name);
    // Stays true through a run of replaced characters, so a dot behind another leading dot or a
    // slash is replaced as well. "..a/b.c" becomes "__a_b.c": both leading dots and the slash
    // change, while the dot after b stays.
    bool leading = true;
    for (char& c : safe) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F || (leading && c == '.'))
            c = '_';
        else
            leading = false;
    }
    return safe;
}

std::string BrindlowCaptureSequence::fileNameApps(const std::string& safeApps)
{
    // The tail is 13 + 21 + 18 = 52 bytes, so with a NAME_MAX of 255 and the 6 bytes of "stacks"
    // the apps part may take 197. The budget assumes the longer launch form and the millisecond
    // date, so every variant of the name gets the same cut.
    constexpr size_t kBudget = NAME_MAX - std::char_traits<char>::length("stacks") - kLongestFileNameTail;
    return safeApps.size() <= kBudget ? safeApps : safeApps.substr(0, kBudget);
}

std::string BrindlowCaptureSequence::capturePath(const std::string& safeApps, bool isLaunch, const std::string& date)
{
    return std::string(kCaptureFolder) + "/stacks" + fileNameApps(safeApps) + (isLaunch ? "-launch-hang-" : "-hang-")
        + date + ".arhang";
}

bool BrindlowCaptureSequence::isBeingWritten(const std::filesystem::path& hostPath) const
{
    std::lock_guard guard(m_pathMutex);
    // The stored path is a device path and has to be resolved before it can equal a host path. An
    // empty one means no sequence is writing, and is answered without resolving.
    return !m_pathInProgress.empty() && vyra::ContainerPaths::resolve(m_pathInProgress) == hostPath;
}

void BrindlowCaptureSequence::setPathInProgress(std::string devicePath)
{
    std::lock_guard guard(m_pathMutex);
    m_pathInProgress = std::move(devicePath);
}

bool BrindlowCaptureSequence::isValidDuration(double durationMs)
{
    // Both bounds are exclusive: 0, which is what remains when nothing could be measured, and
    // 20000 are both refused.
    return durationMs > 0 && durationMs < kInvalidDurationMs;
}

bool BrindlowCaptureSequence::processExists(int32_t pid) const
{
    // A process counts as existing as long as its name can be looked up.
    return vyra::ProcessInspector::processName(pid).has_value();
}

bool BrindlowCaptureSequence::capture(const std::string& path, uint64_t index, const std::string& reason, bool isLaunch)
{
    // The follow-on passes go on whatever the outcome, so the error detail is dropped here; the
    // first capture calls acquireMarlwick directly because it has to tell kErrorExists from other
    // errors.
    auto status = m_captureFile.acquireMarlwick(path, index, reason, isLaunch);
    return status.ok();
}

void BrindlowCaptureSequence::run()
{
    const auto* logLevel = &m_settings.log_level;
    vyra::KernelTrace::point(kTraceMarlwickThreadWoken);
    auto hung = static_cast<uint32_t>(m_state.pending_hang_slot.load());
    const auto& slot = m_stateFile.slot(hung);
    brindlowLogAt(logLevel, 1,
        "marlwick main: Marlwick fired! __taking_marlwick = %d, pid = %d, type=%s, RunLoop t/s %llx reports_ok %llu",
        m_state.taking_marlwick.load(), slot.pid, m_state.pending_hang_is_launch ? "Launch Hang" : "RunLoop Hang",
        static_cast<unsigned long long>(slot.time_base), static_cast<unsigned long long>(m_state.reports_ok.load()));
    // Nothing has been started at this point, so a wake-up without a request leaves without
    // touching the beacons or queueing an emit pass.
    if (m_state.taking_marlwick == 0) {
        brindlowLog("marlwick main: BUG: awakened without a request to take a marlwick.  Ignoring. (%d)",
            m_state.taking_marlwick.load());
        return;
    }

    // Only run loop hangs are dropped here; a launch hang goes on to be captured without this
    // check. The flag has to be cleared by hand because this return skips the common end of the
    // method.
    if (!m_state.pending_hang_is_launch && slot.pid != INVALID_PID && !processExists(slot.pid)) {
        brindlowLog("marlwick main: process exited before marlwick was collected.");
        m_state.taking_marlwick = 0;
        return;
    }

    m_stateFile.beginBeaconReads();
    sequence();
    m_stateFile.endBeaconReads();
    // Has to come before the emit pass is queued: while the path is set, isBeingWritten answers
    // true and that pass would leave the finished file alone.
    setPathInProgress({});

    m_state.taking_marlwick = 0;
    vyra::KernelTrace::point(kTraceMarlwickSequenceEnded);
    if (m_queueEmitPass)
        m_queueEmitPass();
}

void BrindlowCaptureSequence::sequence()
{
    const auto* logLevel = &m_settings.log_level;
    const double msPerTick = m_settings.ms_per_tick;
    // Copied once so that the whole sequence keeps the kind of hang it was woken for, even when
    // the process moves from launching to its run loop midway.
    const bool isLaunch = m_state.pending_hang_is_launch;
    const auto hung = static_cast<uint32_t>(m_state.pending_hang_slot.load());
    // A reference, not a copy: the extended launch wait below depends on seeing watch_state change
    // in the slot, and the time base is written back through it.
    auto& hungSlot = m_stateFile.slot(hung);

    // Listing.
    uint64_t now = vyra::TickClock::now();
    // Two spellings of the same list: the raw names go into logs, capture reasons and statistic
    // keys, and the cleaned ones only into the file name.
    std::string apps;
    std::string safeApps;
    int runLoopCount = 0;
    // Carried through the whole sequence and overwritten by each new measurement. If none succeeds
    // it stays 0, which the validity check at the end rejects.
    double duration = 0;
    std::vector<int32_t> listedPids;
    for (uint32_t i = 0; i < m_stateFile.count(); ++i) {
        auto& entry = m_stateFile.slot(i);
        const volatile run_loop_beacon* beacon = m_stateFile.beacon(i);
        if (entry.pid == INVALID_PID)
            continue;
        // An exiting process is left out of the file name, the user frame list and the run loop
        // count alike, since its silence is no hang.
        if (entry.watch_state == WATCH_RUN_LOOP && beacon && beaconSaysExiting(beacon))
            continue;
        std::string name = nameOf(entry);
        brindlowLogAt(logLevel, 1, "marlwick main: check %s(%d)", name.c_str(), entry.pid);
        apps += "+" + name;
        safeApps += "+" + safeNameComponent(name);
        listedPids.push_back(entry.pid);
        ++entry.listed_count;
        entry.last_listed_time = now;
        if (entry.watch_state == WATCH_RUN_LOOP)
            ++runLoopCount;
        // The two states measure from different starting points: a launch from the slot's time
        // base, a run loop from the last activity its beacon recorded.
        if (entry.watch_state == WATCH_LAUNCHING) {
            duration = brindlowAgeMs(now, entry.time_base, msPerTick);
            brindlowLogAt(
                logLevel, 1, "watched process: %s(%d) - Launch delay is %.1fms", name.c_str(), entry.pid, duration);
        } else if (!beacon) {
            brindlowLog("BUG: Hang with no shmem to consult!");
        } else {
            uint64_t word0 = beacon->last_activity_time;
            duration = brindlowAgeMs(now, word0, msPerTick);
            brindlowLogAt(logLevel, 1,
                "watched process: %s(%d) - runloop hang delay is %.1f ms {%llx %llx %llx} at %llx", name.c_str(),
                entry.pid, duration, static_cast<unsigned long long>(word0),
                static_cast<unsigned long long>(beacon->activity_code),
                static_cast<unsigned long long>(beacon->activity_extra), reinterpret_cast<unsigned long long>(beacon));
        }
    }
    brindlowLogAt(logLevel, 1, "marlwick main: all watched apps: %s", apps.c_str());
    // Must precede the first capture, because the list applies to captures taken after it is set.
    m_captureFile.setUserFramePids(std::move(listedPids));

    // The first capture; a name an older sequence of the same second took gets the milliseconds too.
    double started = vyra::Clock::now();
    std::string path = capturePath(safeApps, isLaunch, localDate(kFileDatePattern));
    // Set before the file is created, so no moment exists at which another thread could find the
    // file and be told that it is free.
    setPathInProgress(path);
    // Turning captures off skips only the files. The checks, the follow-on passes and the
    // statistics below run just the same.
    if (m_settings.take_marlwicks) {
        std::string reason
            = brindlowFormat(isLaunch ? "BrindLow launch timeout: %s %.0fms" : "BrindLow runloop timeout: %s %.0fms",
                apps.c_str(), m_state.pending_hang_ms.load());
        auto status = m_captureFile.acquireMarlwick(path, 0, reason, isLaunch);
        // Only a taken name is worth a second try, and only one is made. The new name replaces
        // both path and the path in progress, so the follow-on passes append to the file that was
        // really created.
        if (!status.ok() && status.error().is(BrindlowCaptureFile::kErrorDomain, BrindlowCaptureFile::kErrorExists)) {
            path = capturePath(safeApps, isLaunch, localDate(kFileDateMillisecondsPattern));
            setPathInProgress(path);
            (void)m_captureFile.acquireMarlwick(path, 0, reason, isLaunch);
        }
    }
    double elapsedMs = (vyra::Clock::now() - started) * 1000;
    brindlowLogAt(logLevel, 1, "marlwick main: acquire took %fms thread=%s time=%f processes watched: %s launched=%d",
        elapsedMs, "brindlowd.capture", m_state.pending_hang_ms.load(), apps.c_str(), runLoopCount);

    // Does the hang hold?
    if (!isLaunch) {
        // Each return in this block means the hang resolved itself or its process went away during
        // the capture. It skips the follow-on passes and the statistic, but run still queues the
        // emit pass afterwards.
        const volatile run_loop_beacon* beacon = m_stateFile.beacon(hung);
        if (!beacon) {
            brindlowLogAt(logLevel, 1, "Probably in trouble - process exited?");
            return;
        }
        auto words = [&] {
            return std::make_tuple(static_cast<unsigned long long>(beacon->last_activity_time),
                static_cast<unsigned long long>(beacon->activity_code),
                static_cast<unsigned long long>(beacon->activity_extra), reinterpret_cast<unsigned long long>(beacon));
        };
        // The words are copied once because the process can change the beacon at any time; the
        // tests on w0 and w1 then agree with what is logged.
        auto [w0, w1, w2, at] = words();
        if (beaconSaysExiting(beacon)) {
            brindlowLogAt(
                logLevel, 1, "Process is exiting, no hang to report.  %llx %llx %llx at %llx", w0, w1, w2, at);
            return;
        }
        if (hungSlot.pid != INVALID_PID && !processExists(hungSlot.pid)) {
            brindlowLogAt(logLevel, 1, "Process exited before marlwick finished. Skipping.");
            return;
        }
        // A run loop about to wait is idle rather than stuck, so an old activity time is no sign
        // of a hang.
        if (w1 == kBeaconActivityWaiting) {
            brindlowLogAt(
                logLevel, 1, "Run loop is about to wait, no hang to report.  %llx %llx %llx at %llx", w0, w1, w2, at);
            return;
        }
        // The slot's time base is the activity time the hang was judged by. Any difference means
        // the loop has moved since, even if it is slow again now.
        if (w0 != hungSlot.time_base) {
            brindlowLogAt(logLevel, 1, "Timestamp on runloop has advanced, no hang to report.  %llx %llx %llx at %llx",
                w0, w1, w2, at);
            return;
        }
    }
    brindlowLogAt(logLevel, 1, "total marlwick time took %fms, getting description took %fms", elapsedMs, 0.0);
    brindlowLogAt(logLevel, 2,
        "marlwick main: Finished with initial report, ready to take another. Pausing for possible follow-on "
        "marlwicks.");

    // Follow-on passes while the hang lasts.
    const double runloopDuration = m_settings.runloopDuration;
    bool ended = false;
    // The pass number serves both as the index into the delays (200, 400, 800 and 1800 ms, 3.2
    // seconds of sleep in all) and as the capture index, where any value above 0 appends. With one
    // hung process this gives at most 1 + 4 = 5 snapshots, the number the reader keeps.
    for (uint64_t pass = 1; pass <= 4 && !ended; ++pass) {
        vyra::TaskQueues::sleepFor(kFollowOnDelaysMs[pass] / 1000.0);
        for (uint32_t i = 0; i < m_stateFile.count() && !ended; ++i) {
            auto& entry = m_stateFile.slot(i);
            if (entry.pid == INVALID_PID)
                continue;
            std::string name = nameOf(entry);
            uint64_t at = vyra::TickClock::now();
            // Starts from the last known duration, so an exiting process, whose beacon is no
            // longer measured, still has a sensible figure to log.
            double age = duration;
            // A slot still in the launching state is hanging by definition, so no threshold is
            // tested. The duration is refreshed before the capture because the reason text quotes
            // it.
            if (runLoopCount == 0 && entry.watch_state == WATCH_LAUNCHING) {
                duration = brindlowAgeMs(at, entry.time_base, msPerTick);
                if (m_settings.take_marlwicks)
                    (void)capture(path, pass, brindlowFormat("BrindLow launch hang: %s %.0fms", apps.c_str(), duration),
                        isLaunch);
                brindlowLogAt(logLevel, 1,
                    "Re-took launch check: watched process: %s(%d) - Launch delay is %.1fms marlwickNum=%llu",
                    name.c_str(), entry.pid, duration, static_cast<unsigned long long>(pass));
                continue;
            }
            // The state is read afresh on each pass, so a process that was launching when listed
            // can arrive here. The capture reason then calls it a launch that continued as a run
            // loop hang.
            if (entry.watch_state == WATCH_RUN_LOOP) {
                const volatile run_loop_beacon* beacon = m_stateFile.beacon(i);
                if (!beacon) {
                    brindlowLog("BUG: Hang with no shmem to consult!");
                    continue;
                }
                uint64_t word0 = beacon->last_activity_time;
                bool exiting = beaconSaysExiting(beacon);
                if (exiting)
                    brindlowLogAt(logLevel, 2, "finalHangDuration = %f instead of 0 because shmem is now gone.", age);
                else
                    age = brindlowAgeMs(at, word0, msPerTick);
                brindlowLogAt(logLevel, 1,
                    "Re-take hang check: watched process: %s(%d) - hang delay is %.1fms shmem 0x%llx 0x%llx %llx at "
                    "%llx",
                    name.c_str(), entry.pid, age, static_cast<unsigned long long>(word0),
                    static_cast<unsigned long long>(beacon->activity_code),
                    static_cast<unsigned long long>(beacon->activity_extra),
                    reinterpret_cast<unsigned long long>(beacon));
                // With a limit of 500 ms, an age of 120 ends the hang and an age of 900 leads to
                // another capture. A single process that recovers or exits ends the sequence for
                // all the listed ones.
                if (age <= runloopDuration || exiting) {
                    brindlowLogAt(logLevel, 1,
                        "END HANG - run loop turned in %f ms beating deadline of %f, reports_ok:%lld", age,
                        runloopDuration, static_cast<long long>(m_state.reports_ok.load()));
                    // Leaves before duration is updated: the small age read after the loop turned
                    // is not the length of the hang, so the previous pass's figure stands.
                    ended = true;
                    break;
                }
                if (m_settings.take_marlwicks)
                    (void)capture(path, pass,
                        brindlowFormat(isLaunch ? "BrindLow Launch->Runloop continued hang: %s %.0fms"
                                                : "BrindLow Runloop continued hang: %s %.0fms",
                            apps.c_str(), age),
                        isLaunch);
                duration = age;
                continue;
            }
            // Reached by slots that neither branch above took, and treated as the end of the hang.
            brindlowLogAt(logLevel, 1,
                "END HANG - process %s(%d) has checked in, now monitoring main run loop delayInMs/final %f/%f",
                name.c_str(), entry.pid, age, duration);
            ended = true;
        }
    }

    // A hang that outlasted the passes: a launch still going is waited out up to the limit, and the slot's
    // time base starts again so the same hang is not handed over at once.
    if (!ended) {
        brindlowLog("END HANG - loop exhausted - original pid %lld - reset launch time. reports_ok: %llu. launched=%u",
            static_cast<long long>(hungSlot.pid), static_cast<unsigned long long>(m_state.reports_ok.load()),
            hungSlot.watch_state);
        if (hungSlot.watch_state == WATCH_LAUNCHING) {
            brindlowLog("Extended launch hang. Wait for resolution.");
            // Left in three ways: the state changes in the slot, the process disappears, or the
            // limit passes.
            while (hungSlot.watch_state == WATCH_LAUNCHING) {
                vyra::TaskQueues::sleepFor(kExtendedLaunchPollSeconds);
                if (hungSlot.pid != INVALID_PID && !processExists(hungSlot.pid)) {
                    // Setting the slot idle stops it from being treated as a launch. This return
                    // also skips the new time base and the statistic.
                    hungSlot.watch_state = WATCH_IDLE;
                    return;
                }
                // Measured from the start of the launch, not of this wait. The passes alone have
                // slept 3200 ms, so no more than about 4.8 of the 8 seconds are left when the wait
                // begins.
                if (brindlowAgeMs(vyra::TickClock::now(), hungSlot.time_base, msPerTick) > kExtendedLaunchLimitMs) {
                    brindlowLogAt(logLevel, 1, "Launch has taken too long. It deserves to die.");
                    // Also what ends the loop, as its condition tests this state; the slot then
                    // gets the current time as its new base.
                    hungSlot.watch_state = WATCH_IDLE;
                }
            }
            if (hungSlot.watch_state == WATCH_RUN_LOOP)
                brindlowLog("Launched at last!");
        }
        const volatile run_loop_beacon* beacon = m_stateFile.beacon(hung);
        // For a run loop the base has to be the beacon's own activity time rather than the current
        // time, since the check after a first capture compares the two for equality.
        if (hungSlot.watch_state == WATCH_RUN_LOOP && beacon)
            hungSlot.time_base = beacon->last_activity_time;
        else if (hungSlot.watch_state == WATCH_RUN_LOOP)
            brindlowLogAt(logLevel, 2, "Beacon is not valid although the app is running.");
        else
            hungSlot.time_base = vyra::TickClock::now();
    }

    // The hang's duration for the statistics.
    if (!isValidDuration(duration)) {
        // An impossible duration is only logged, so it never reaches the statistics. A valid one
        // is still pushed only when it exceeds the limit for its kind of hang, and isLaunch keeps
        // a launch that reached its run loop under the launch key.
        brindlowLog("BUG: surely this is an invalid duration? %f", duration);
    } else if (m_pushStatistic) {
        if (isLaunch && duration > m_settings.launchDuration)
            m_pushStatistic("com.quelm.brindlow.launch." + apps, duration);
        else if (!isLaunch && duration > runloopDuration)
            m_pushStatistic("com.quelm.brindlow.runloop." + apps, duration);
    }
    // The stale beacons go at endBeaconReads, on this and every other way out.
}

}
