/*
 * Carries the stored preferences into the atomics that other threads read. The constructor works
 * out the tick length first, because each conversion to ticks divides by it. checkPreferences
 * fills in missing keys and writes them back to the store, while refreshPreferences only reads,
 * and stops early when tracking is disabled.
 */
#include "brindlowd/BrindlowSettings.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/TickClock.h"
#include "platform/prefs/PrefsDomainStore.h"

#include <cmath>
#include <unistd.h>

namespace brindlowd {

using vyra::PrefsDomainStore;
using vyra::Value;

namespace {

std::shared_ptr<PrefsDomainStore> domain()
{
    return PrefsDomainStore::forDomain(kPreferencesDomain, PrefsDomainStore::kCurrentUser, PrefsDomainStore::Host::Any);
}

// A duration key: present and non-zero replaces the current value.
void refreshDuration(const Value& value, std::atomic<double>& current, const char* name)
{
    // Zero counts as missing, so a stored 0 keeps the current duration instead of making every run
    // loop look late.
    if (value.isNull() || value.toReal() == 0) {
        brindlowLog("refreshPreferences: %s missing", name);
        return;
    }
    brindlowLog("refreshPreferences: %s: %d ms", name, static_cast<int>(value.toInteger()));
    double milliseconds = value.toReal();
    if (milliseconds != current.load()) {
        current = milliseconds;
        brindlowLog("refreshPreferences: change %s to %f", name, milliseconds);
    }
}

}

BrindlowSettings::BrindlowSettings()
    : appUserId(::getuid())
{
    auto timebase = vyra::TickClock::timebase();
    // The timebase fraction is nanoseconds per tick and the factor turns it into milliseconds:
    // 125/3 gives about 0.0000417 ms.
    ms_per_tick = timebase.numerator * 0.000001 / timebase.denominator;
    // Must follow the line above, since the conversion divides by ms_per_tick, which starts at 0.
    report_period = ticksForSeconds(kDefaultReportPeriodSeconds);
}

uint64_t BrindlowSettings::ticksForSeconds(double seconds) const
{
    // Rounded: the timebase's decimal factor is not exact in binary, and a truncation would lose a tick.
    return static_cast<uint64_t>(std::llround(seconds * 1000 / ms_per_tick));
}

void BrindlowSettings::checkPreferences()
{
    auto store = domain();
    // The marker key limits the seeding to one run, so a later choice to disable tracking is not
    // overwritten at the next start.
    if (!store->boolForKey(kInternalSettingCreatedKey)) {
        (void)store->setBoolForKey(true, kEnabledKey);
        brindlowLog("checkPreferences: Internal install, force enabled.");
        (void)store->setBoolForKey(true, kInternalSettingCreatedKey);
        (void)store->setDoubleForKey(runloopDuration.load(), kDurationKey);
        (void)store->setDoubleForKey(launchDuration.load(), kLaunchDurationKey);
    }
    Value takeMarlwicks = store->objectForKey(kTakeMarlwicksKey);
    if (!takeMarlwicks.isNull()) {
        take_marlwicks = takeMarlwicks.toBool();
    } else {
        // A missing key means on, and the choice is written back so the store shows the value in
        // use.
        take_marlwicks = true;
        (void)store->setBoolForKey(true, kTakeMarlwicksKey);
    }
    log_level = 1;
    Value logLevel = store->objectForKey(kLogLevelKey);
    if (!logLevel.isNull()) {
        log_level = static_cast<int>(logLevel.toInteger());
        brindlowLog("checkPreferences: override BrindLowLogLevel to %d", log_level.load());
    }
}

void BrindlowSettings::refreshPreferences(BrindlowStateFile& stateFile)
{
    auto store = domain();
    (void)store->synchronize();
    Value enabled = store->objectForKey(kEnabledKey);
    Value duration = store->objectForKey(kDurationKey);
    Value launch = store->objectForKey(kLaunchDurationKey);
    Value takeMarlwicks = store->objectForKey(kTakeMarlwicksKey);
    Value logLevel = store->objectForKey(kLogLevelKey);
    Value reportPeriod = store->objectForKey(kReportPeriodKey);
    Value appUser = store->objectForKey(kAppUserIdKey);
    int64_t uid = appUser.toInteger(-1);
    // A missing, negative or too large number falls back to the daemon's own user. The top value
    // 4294967295 is refused because as a uid_t it equals -1, the usual mark for no user.
    appUserId = uid >= 0 && uid <= UINT32_MAX - 1 ? static_cast<uid_t>(uid) : ::getuid();

    // From here a disabled daemon keeps its earlier durations, log level and period; only
    // appUserId has been updated.
    if (!enabled.toBool()) {
        brindlowLog("Brind Low is not enabled, ending tracking and exiting");
        stateFile.unwatchAll();
        not_enabled = true;
        return;
    }
    brindlowLog("refreshPreferences: isEnabled");
    not_enabled = false;

    refreshDuration(duration, runloopDuration, "runloopDuration");
    refreshDuration(launch, launchDuration, "launchDuration");
    if (!takeMarlwicks.isNull())
        take_marlwicks = takeMarlwicks.toBool();
    // Set before the stored level is looked at, so an explicit key still wins on an internal
    // build.
    if (internal_build)
        log_level = 1;
    if (!logLevel.isNull()) {
        log_level = static_cast<int>(logLevel.toInteger());
        brindlowLog("refreshPreferences: BrindLowLogLevel = %d", log_level.load());
    }
    // The bound is exclusive: 30 keeps the former period, 31 is taken.
    if (!reportPeriod.isNull() && reportPeriod.toInteger() > kMinimumReportPeriodSeconds) {
        report_period = ticksForSeconds(static_cast<float>(reportPeriod.toReal()));
        brindlowLog("refreshPreferences: BrindLowReportPeriod = %d", static_cast<int>(reportPeriod.toInteger()));
    }
}

}
