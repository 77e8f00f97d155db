/*
 * Implements timers on top of the delayed items of RuntimeCore. Arming a timer schedules an item;
 * when it is due, postFiring() passes the firing to the main loop or to the timer's queue, where
 * fireScheduled() runs the callback and arms a repeating timer again. The changing state is
 * guarded by the core's mutex, which is released around callbacks so that they can call back into
 * the timer. A token taken when arming travels with the firing and is compared at each step, so a
 * firing that was overtaken by a change is dropped.
 */
#include "platform/runtime/RunLoopTimers.h"

#include "platform/foundation/Clock.h"
#include "platform/runtime/RuntimeCore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vyra {

using detail::RuntimeCore;

namespace {

// The shortest period a repeating timer may have; shorter ones would spin.
constexpr double kMinimumRepeatInterval = 0.0001;

}

// `repeats`, `interval`, `callback` and `queue` are set before the timer is first armed and not
// changed later, so they can be read without the lock; the rest needs core.mutex.
struct Timer::State {
    bool valid = false;
    bool repeats = false;
    double interval = 0;
    double fireTime = 0;
    Callback callback;
    // Null stands for the main loop.
    TaskQueuePtr queue;
    // Shared with the main-loop entries already posted, so addMode() also reaches a firing that is
    // waiting for its mode.
    std::shared_ptr<std::set<std::string>> modes;
    // Non-zero only while a delayed item is scheduled; 0 once it has been posted or cancelled.
    uint64_t itemId = 0;
    // Bumped whenever the schedule changes, so firings already on their way become no-ops.
    uint64_t token = 0;

    // The cancelled item holds a reference to the timer, so it is handed to the caller, who must
    // destroy it after releasing the lock. Calling this twice is harmless: activeTimers goes down
    // only while `valid` is set.
    void invalidateLocked(RuntimeCore& core, std::vector<detail::DelayedItem>& cancelled)
    {
        if (!valid)
            return;
        valid = false;
        --core.activeTimers;
        ++token;
        if (itemId)
            core.cancelLocked(itemId, cancelled);
        itemId = 0;
    }
};

std::shared_ptr<Timer> Timer::scheduled(
    double intervalSeconds, bool repeats, Callback callback, TaskQueuePtr queue, std::set<std::string> modes)
{
    std::shared_ptr<Timer> timer(new Timer);
    timer->m_state = std::make_shared<State>();
    auto& state = *timer->m_state;
    state.repeats = repeats;
    // A negative interval becomes 0. A repeating timer is raised to the minimum on top of that,
    // which also keeps the division by the interval in fireScheduled() away from zero.
    state.interval = std::max(0.0, intervalSeconds);
    if (repeats)
        state.interval = std::max(state.interval, kMinimumRepeatInterval);
    state.callback = std::move(callback);
    state.queue = queue && !queue->isMain() ? std::move(queue) : nullptr;
    state.modes = std::make_shared<std::set<std::string>>(std::move(modes));

    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    state.valid = true;
    ++core.activeTimers;
    state.fireTime = Clock::now() + state.interval;
    armLocked(timer);
    return timer;
}

Timer::~Timer() = default;

// Needs core.mutex held and no item scheduled for this timer, since itemId is overwritten.
void Timer::armLocked(const std::shared_ptr<Timer>& timer)
{
    auto& core = RuntimeCore::shared();
    auto& state = *timer->m_state;
    uint64_t token = ++state.token;
    // A raw pointer is enough for the cancel function: the post function stored in the same item
    // owns the timer, and through it the state.
    State* raw = &state;
    state.itemId = core.scheduleLocked(
        state.fireTime, [timer, token] { postFiring(timer, token); },
        [raw, &core] {
            // The schedule is being torn down (a test environment ends): the timer ends with it.
            if (raw->valid) {
                raw->valid = false;
                --core.activeTimers;
            }
            raw->itemId = 0;
            ++raw->token;
        });
}

void Timer::postFiring(const std::shared_ptr<Timer>& timer, uint64_t token)
{
    auto& core = RuntimeCore::shared();
    TaskQueuePtr queue;
    {
        std::lock_guard lock(core.mutex);
        auto& state = *timer->m_state;
        if (!state.valid || state.token != token)
            return;
        // The item has left the schedule, so there is nothing to cancel from here on; only the
        // token can still stop this firing.
        state.itemId = 0;
        if (!state.queue) {
            core.postMainLocked({ [timer, token] { fireScheduled(timer, token); }, state.modes });
            return;
        }
        queue = state.queue;
    }
    // Handed over after core.mutex is released, unlike the main-loop case, which needs the lock.
    queue->async([timer, token] { fireScheduled(timer, token); });
}

void Timer::fireScheduled(const std::shared_ptr<Timer>& timer, uint64_t token)
{
    auto& core = RuntimeCore::shared();
    auto& state = *timer->m_state;
    Callback callback;
    double scheduledTime;
    {
        std::lock_guard lock(core.mutex);
        // Checked again because the timer may have been invalidated or moved while the firing
        // waited in the queue.
        if (!state.valid || state.token != token)
            return;
        scheduledTime = state.fireTime;
        callback = state.callback;
        // A one-shot timer ends before its callback, so inside the callback isValid() is false and
        // setFireTime() has no effect.
        if (!state.repeats) {
            state.valid = false;
            --core.activeTimers;
        }
    }
    if (callback)
        callback(*timer);
    callback = nullptr;

    std::lock_guard lock(core.mutex);
    // Invalidated or rescheduled by the callback: nothing more to do here.
    if (!state.repeats || !state.valid || state.token != token || state.itemId)
        return;
    double now = Clock::now();
    // Counts from the planned time and not from the time the callback ended, so small delays do
    // not add up.
    double next = scheduledTime + state.interval;
    if (next <= now) {
        // Late (held back by the run-loop mode, say): skip the missed firings instead of bursting.
        double missed = std::floor((now - scheduledTime) / state.interval);
        // With interval 1, planned time 10 and now 13.5, three periods have passed and the next
        // firing is at 14. The check below covers rounding that would leave the result at or
        // before now.
        next = scheduledTime + (missed + 1) * state.interval;
        if (next <= now)
            next += state.interval;
    }
    state.fireTime = next;
    armLocked(timer);
}

void Timer::invalidate()
{
    auto& core = RuntimeCore::shared();
    std::vector<detail::DelayedItem> cancelled;
    {
        std::lock_guard lock(core.mutex);
        m_state->invalidateLocked(core, cancelled);
    }
    // `cancelled` may hold the last reference to this timer; it is released on return, after the last use
    // of a member.
}

bool Timer::isValid() const
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return m_state->valid;
}

bool Timer::repeats() const
{
    return m_state->repeats;
}

double Timer::interval() const
{
    return m_state->interval;
}

double Timer::fireTime() const
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    return m_state->fireTime;
}

// Arming takes a new token, so a firing of the old time that is already posted but not yet checked
// is dropped. A time in the past makes the timer due at once.
void Timer::setFireTime(double time)
{
    auto& core = RuntimeCore::shared();
    std::vector<detail::DelayedItem> cancelled;
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    std::lock_guard lock(core.mutex);
    if (!m_state->valid)
        return;
    if (m_state->itemId)
        core.cancelLocked(m_state->itemId, cancelled);
    m_state->itemId = 0;
    m_state->fireTime = time;
    armLocked(self);
    // `cancelled` is released after the lock (declared before it), and `self` keeps this timer alive.
}

void Timer::fire()
{
    auto& core = RuntimeCore::shared();
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    std::vector<detail::DelayedItem> cancelled;
    Callback callback;
    {
        std::lock_guard lock(core.mutex);
        if (!m_state->valid)
            return;
        callback = m_state->callback;
        // Only a one-shot timer loses its schedule here; a repeating one keeps its next planned
        // firing in addition to this one.
        if (!m_state->repeats)
            m_state->invalidateLocked(core, cancelled);
    }
    // Released outside the lock and before the callback; `self` keeps the timer alive meanwhile.
    cancelled.clear();
    if (callback)
        callback(*this);
}

void Timer::addMode(std::string mode)
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    m_state->modes->insert(std::move(mode));
    // A firing already waiting may match the current mode now, so both kinds of main-loop wait
    // must look again.
    core.mainCondition.notify_all();
    core.idleCondition.notify_all();
}

double RunLoopTimers::now()
{
    return Clock::now();
}

size_t RunLoopTimers::activeTimerCount()
{
    auto& core = RuntimeCore::shared();
    std::lock_guard lock(core.mutex);
    // The clamp comes before the cast, as a negative count would turn into a huge size_t.
    return static_cast<size_t>(std::max(0, core.activeTimers));
}

}
