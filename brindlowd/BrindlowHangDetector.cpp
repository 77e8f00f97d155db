/*
 * Each tick reads the clock once, tops up the rate limit, passes three gates (enabled, a token
 * left, no sequence running) and then walks the watched slots until one has been silent too long.
 * A launching process is judged by its slot's time_base, the others by their shared-memory beacon.
 * The hang found is recorded in BrindlowHangState before the callback runs, so the woken side
 * finds the fields filled in.
 */
#include "brindlowd/BrindlowHangDetector.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "brindlowd/BrindlowThreadPriority.h"
#include "brindlowd/BrindlowTracepoints.h"
#include "platform/foundation/TickClock.h"
#include "platform/system/KernelTrace.h"

#include <cstring>

namespace brindlowd {

namespace {

constexpr uint64_t kAllOnes = ~uint64_t { 0 };
// The rate-limit log line counts seconds of the 24 MHz tick clock.
constexpr uint64_t kRateLimitLogTicksPerSecond = vyra::TickClock::kTicksPerSecond;
constexpr uint64_t kRateLimitLogEverySeconds = 30;

}

BrindlowHangDetector::BrindlowHangDetector(BrindlowStateFile& stateFile, const BrindlowSettings& settings,
    BrindlowHangState& state, std::function<void()> handOver)
    : m_stateFile(stateFile)
    , m_settings(settings)
    , m_state(state)
    , m_handOver(std::move(handOver))
{
}

BrindlowHangDetector::EndCode BrindlowHangDetector::checkForHangs()
{
    uint64_t now = vyra::TickClock::now();
    vyra::KernelTrace::point(kTraceHangCheckBegin);
    BrindlowThreadPriority::raiseThreadPriority();
    EndCode code = scan(now);
    vyra::KernelTrace::point(kTraceHangCheckEnd, code);
    return code;
}

BrindlowHangDetector::EndCode BrindlowHangDetector::scan(uint64_t now)
{
    const auto* logLevel = &m_settings.log_level;
    uint64_t maxReports = m_settings.max_reports;
    uint64_t reportPeriod = m_settings.report_period;
    uint64_t last = m_state.last_marlwick_time;
    uint64_t reportsOk = m_state.reports_ok;
    // A last time ahead of now counts as zero ticks; the plain unsigned subtraction would wrap and
    // grant a token at once.
    uint64_t sinceLast = now >= last ? now - last : 0;
    // Testing max_reports first keeps the division from dividing by zero. One tick adds at most
    // one token, however long the gap. With report_period 2400 and max_reports 4, more than 600
    // ticks must pass: from last 1000, now 1600 adds nothing, while 1601 adds a token and restarts
    // the interval there.
    if (maxReports > 0 && sinceLast > reportPeriod / maxReports && reportsOk < maxReports) {
        brindlowLog("Replenish tokens from %llu to %llu - now/last_marlwick_time: %llx - %llx = %llx "
                    "report_period=%llx max_reports=%llx",
            static_cast<unsigned long long>(reportsOk), static_cast<unsigned long long>(reportsOk + 1),
            static_cast<unsigned long long>(now), static_cast<unsigned long long>(last),
            static_cast<unsigned long long>(sinceLast), static_cast<unsigned long long>(reportPeriod),
            static_cast<unsigned long long>(maxReports));
        m_state.reports_ok = reportsOk + 1;
        m_state.last_marlwick_time = now;
    }

    // The refill above has already run, so tokens go on building up to max_reports while the check
    // is disabled.
    if (m_settings.not_enabled) {
        brindlowLogAt(logLevel, 3, "Not enabled, so suppress taking marlwicks and measurements.");
        return kEndNotEnabled;
    }
    // The count is read afresh, so a token added above can be spent in this same tick. The log
    // line appears only when the whole seconds elapsed divide by 30: 720,000,000 ticks are 30
    // seconds and are logged, 744,000,000 are 31 and stay silent.
    if (m_state.reports_ok == 0) {
        uint64_t seconds = sinceLast / kRateLimitLogTicksPerSecond;
        if (seconds % kRateLimitLogEverySeconds == 0)
            brindlowLogAt(logLevel, 3,
                "Skipping because it's too soon - hit rate limit %llu seconds ago [rate limited message]",
                static_cast<unsigned long long>(seconds));
        return kEndNoToken;
    }
    // Going on would overwrite the pending hang while the running sequence may still be reading
    // it. No token is spent here.
    if (m_state.taking_marlwick != 0) {
        brindlowLogAt(logLevel, 2, "Timer fired while still taking previous marlwick - ignore this period.");
        return kEndSequenceRunning;
    }

    BrindlowStateFile::ListedSlots slots;
    size_t count = m_stateFile.copyListedSlots(slots);
    double msPerTick = m_settings.ms_per_tick;
    double launchDuration = m_settings.launchDuration;
    double runloopDuration = m_settings.runloopDuration;
    for (size_t i = 0; i < count; ++i) {
        uint32_t index = slots[i];
        auto& slot = m_stateFile.slot(index);
        // A copy on the stack: the tick allocates nothing, and the slot's name need not end in a NUL.
        char name[kProcessNameLength + 1] = {};
        std::memcpy(name, slot.process_name, kProcessNameLength);
        if (slot.pid == INVALID_PID)
            brindlowLogAt(logLevel, 1, "BUG: checkForHangs: We are watching an INVALID_PID: %s(%d)", name, slot.pid);

        // A launch is judged without the beacon, and the limit itself is not yet a hang. With
        // launchDuration 20000 ms, an age of 20000 moves on to the next slot and 20001 is handed
        // over; beyond 60000 an extra line is logged as well.
        if (slot.watch_state == WATCH_LAUNCHING) {
            uint64_t timeBase = slot.time_base;
            if (now < timeBase)
                brindlowLog("BUG: checkForHangs2: time shouldn't move backwards %llx %llx",
                    static_cast<unsigned long long>(now), static_cast<unsigned long long>(timeBase));
            double age = brindlowAgeMs(now, timeBase, msPerTick);
            if (age <= launchDuration)
                continue;
            if (age > 3 * launchDuration)
                brindlowLog("BUG? checkForHangs: Launch hang on %s(%d) indicates >3x the timeout.  %f vs. %f", name,
                    slot.pid, age, launchDuration);
            brindlowLogAt(logLevel, 1,
                "checkForHangs - Launch hang detected: %s(%d) msSinceLastCheckin: %f (%f), index: %d", name, slot.pid,
                age, launchDuration, static_cast<int>(index));
            handOver(true, index, age, now);
            return kEndScanned;
        }

        const volatile run_loop_beacon* beacon = m_stateFile.beacon(index);
        if (!beacon) {
            brindlowLogAt(logLevel, 2, "checkForHangs: appState = %d, %s(%d) shmem @ %p (%p)",
                static_cast<int>(slot.watch_state), name, slot.pid, nullptr, nullptr);
            continue;
        }
        auto address = reinterpret_cast<unsigned long long>(beacon);
        if (beaconSaysExiting(beacon)) {
            brindlowLogAt(logLevel, 1,
                "checkForHangs: Process has begun to exit: %s(%d) shmem contents: %llx %llx %llx mapped at %llx", name,
                slot.pid, static_cast<unsigned long long>(beacon->last_activity_time),
                static_cast<unsigned long long>(beacon->activity_code),
                static_cast<unsigned long long>(beacon->activity_extra), address);
            continue;
        }
        // The beacon is volatile and can change between reads, so its words are copied once; the
        // slot, the age and the waiting test then work from the same values.
        uint64_t word0 = beacon->last_activity_time;
        uint64_t word1 = beacon->activity_code;
        uint64_t word2 = beacon->activity_extra;
        slot.time_base = word0;
        slot.beacon_activity_code = word1;
        slot.beacon_activity_extra = word2;
        // A second read shows a beacon that moved meanwhile. If it now holds all ones the slot is
        // skipped, even when word0 was an ordinary time.
        uint64_t again = beacon->last_activity_time;
        if (again < word0)
            brindlowLog("BUG: checkForHangs: time shouldn't move backwards %llx %llx (%llx %llx %llx) at %llx",
                static_cast<unsigned long long>(now), static_cast<unsigned long long>(word0),
                static_cast<unsigned long long>(again), static_cast<unsigned long long>(beacon->activity_code),
                static_cast<unsigned long long>(beacon->activity_extra), address);
        // A beacon stamped after now was taken has age 0, hence no hang. With ms_per_tick 1/24000
        // and runloopDuration 500, a word0 lying 14,400,000 ticks back is 600 ms old and counts as
        // a hang, unless its activity code says waiting.
        double age = brindlowAgeMs(now, word0, msPerTick);
        if (age <= runloopDuration || word1 == kBeaconActivityWaiting || again == kAllOnes)
            continue;
        brindlowLog(
            "checkForHangs: Run loop hang: %s(%d) msSinceLastCheckin %f (%f)", name, slot.pid, age, runloopDuration);
        brindlowLog("checkForHangs: Debug:  shmem: %llx %llx %llx (at %llx)  mat=%llx  Delta %.1fs",
            static_cast<unsigned long long>(word0), static_cast<unsigned long long>(word1),
            static_cast<unsigned long long>(word2), address, static_cast<unsigned long long>(now),
            brindlowAgeMs(now, beacon->last_activity_time, msPerTick));
        handOver(false, index, age, now);
        return kEndScanned;
    }
    return kEndScanned;
}

// Needs a token left and no sequence running, which scan checks first: reports_ok is unsigned, and
// taking one from zero would wrap to a huge allowance. Setting last_marlwick_time makes the next
// refill count from this hang.
void BrindlowHangDetector::handOver(bool isLaunch, uint32_t slot, double ageMs, uint64_t now)
{
    m_state.pending_hang_is_launch = isLaunch;
    ++m_state.taking_marlwick;
    --m_state.reports_ok;
    m_state.pending_hang_ms = ageMs;
    m_state.pending_hang_slot = slot;
    m_state.last_marlwick_time = now;
    // Comes last because the callback may wake a thread that reads these fields at once.
    if (m_handOver)
        m_handOver();
}

}
