/*
 * Turns app check-ins and app-state changes into slots of the state file. A launch marks the slot
 * WATCH_LAUNCHING with a start time and a timeout; the app's keepalive then hands over its beacon
 * and moves the slot to WATCH_RUN_LOOP. The two can arrive in either order, so both paths can find
 * a slot by process name or add one. A stop command, an invalidated connection, or a terminated or
 * background state ends the watch through stopWatchingPid().
 */
#include "brindlowd/BrindlowCheckInService.h"

#include "brindlowd/BrindlowLog.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/TickClock.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/system/AppStateService.h"
#include "platform/system/ProcessInspector.h"

#include <cmath>
#include <unistd.h>

namespace brindlowd {

using vyra::AppStateService;
using vyra::ServiceIpcEvent;
using vyra::TaskQueues;
using vyra::Value;

// Both objects are held by reference and must outlive the service.
BrindlowCheckInService::BrindlowCheckInService(BrindlowStateFile& stateFile, BrindlowSettings& settings)
    : m_stateFile(stateFile)
    , m_settings(settings)
{
}

// Receives the listener's events, both new peers and errors. A peer gets a handler only after its
// uid has been checked, so no message of a refused peer reaches handleClientMessage().
void BrindlowCheckInService::handleClientConnection(const ServiceIpcEvent& event)
{
    const auto* logLevel = &m_settings.log_level;
    if (event.type == ServiceIpcEvent::Type::Connection && event.connection) {
        auto connection = event.connection;
        brindlowLogAt(logLevel, 1, "New connection from pid %d", connection->peerPid());
        uid_t uid = connection->peerUid();
        // With the daemon running as uid 0 and appUserId 501, a peer of uid 501 or 0 passes and
        // one of uid 502 is cancelled. The setting is read for each new connection, so a change
        // does not touch connections already accepted.
        if (uid != ::geteuid() && uid != m_settings.appUserId.load()) {
            brindlowLog(
                "Refusing check-in connection from pid %d of uid %d", connection->peerPid(), static_cast<int>(uid));
            connection->cancel();
            return;
        }
        connection->setTargetQueue(TaskQueues::main());
        // The handler keeps the connection until its last event; the service it holds weakly.
        std::weak_ptr<BrindlowCheckInService> weak = weak_from_this();
        // The weak pointer is live only while a shared_ptr owns the service; without one, lock()
        // fails and the messages are dropped silently.
        connection->setEventHandler([weak, connection](const ServiceIpcEvent& message) {
            if (auto service = weak.lock())
                service->handleClientMessage(connection, message);
        });
        // Started last, when the queue and the handler are in place, so the first message is
        // already handled on the main queue.
        connection->start();
        return;
    }
    if (event.isError(ServiceIpcEvent::ErrorKind::Invalid) || event.isError(ServiceIpcEvent::ErrorKind::Interrupted)) {
        brindlowLog("%s", event.description().c_str());
        return;
    }
    if (event.type == ServiceIpcEvent::Type::Error) {
        brindlowLog(
            "brindlowd: Connection error: %p : %s", static_cast<const void*>(&event), event.description().c_str());
        return;
    }
    brindlowLog("brindlowd: unknown event type : %p", static_cast<const void*>(&event));
}

// Errors are sorted out first, since only a message event carries a command. The pid comes from
// the connection, so a client can start or stop only the watch of its own process.
void BrindlowCheckInService::handleClientMessage(
    const vyra::ServiceIpcConnectionPtr& connection, const ServiceIpcEvent& event)
{
    const auto* logLevel = &m_settings.log_level;
    if (event.type == ServiceIpcEvent::Type::Error) {
        // Only an invalidated connection ends the watch here; the other errors are logged and
        // leave the slot as it is.
        if (event.error == ServiceIpcEvent::ErrorKind::Invalid) {
            pid_t pid = connection->peerPid();
            m_stateFile.stopWatchingPid(pid);
            brindlowLogAt(logLevel, 1, "Client disconnected: %d", pid);
        } else if (event.error == ServiceIpcEvent::ErrorKind::TerminationImminent) {
            brindlowLog("Termination imminent!");
        } else {
            brindlowLog("Unexpected error: %s", event.description().c_str());
        }
        return;
    }
    if (event.type != ServiceIpcEvent::Type::Message) {
        brindlowLog("We got a non-dictionary event: %s", event.description().c_str());
        return;
    }
    pid_t pid = connection->peerPid();
    if (pid < 1) {
        brindlowLog("%d is not a valid pid to watch", pid);
        return;
    }
    const Value& command = event.message[kCommandKey];
    // The type is tested before the value is dereferenced, so a missing or non-integer command
    // falls through to the log line at the end.
    if (command.isInteger() && *command.ifInteger() == BRINDRLOW_CMD_STOP) {
        m_stateFile.stopWatchingPid(pid);
        return;
    }
    if (command.isInteger() && *command.ifInteger() == BRINDRLOW_CMD_KEEPALIVE) {
        checkIn(pid, event.message);
        return;
    }
    brindlowLog("Don't know how to handle %p", static_cast<const void*>(&event.message));
}

// Finds or makes the slot for the pid, then attaches the app's beacon to it. The slot is sought by
// pid, then by process name, then appended, then taken from the free ones. If a later step fails,
// stopWatchingPid() ends the watch begun here.
void BrindlowCheckInService::checkIn(pid_t pid, const vyra::ServiceIpcMessage& message)
{
    const auto* logLevel = &m_settings.log_level;
    auto found = m_stateFile.slotForPid(pid);
    if (!found) {
        brindlowLogAt(logLevel, 1, "Check-in from pid %d beat the launch notification (%u slots scanned)", pid,
            m_stateFile.count());
        auto name = vyra::ProcessInspector::processName(pid);
        if (!name) {
            brindlowLog("Unable to identify process name of pid %d", pid);
            return;
        }
        bool named = false;
        // A name match reuses the slot of an earlier run: if slot 3 carries the name and the app
        // now runs as pid 412, slot 3 is given pid 412 and keeps its name.
        found = m_stateFile.slotForName(*name);
        if (!found) {
            found = m_stateFile.appendSlot();
            // A freed slot is reused only when no further one can be appended.
            if (!found)
                found = m_stateFile.firstFreeSlot();
            // Remembers that the slot is new to this process, so its name has to be written below;
            // a slot found by name already carries it.
            named = true;
        }
        if (!found) {
            brindlowLog("BUG: brindlow state file overflow. Should not be possible. Skivra: Zeddle Brindlow/1.0, "
                        "attach %s",
                kStateFileBadPath);
            m_stateFile.renameAside();
            return;
        }
        auto& entry = m_stateFile.slot(*found);
        entry.pid = pid;
        if (named)
            BrindlowStateFile::setSlotName(entry, *name);
        // A slot found by name may still have its node in the list, and a second push would list
        // it twice.
        if (!m_stateFile.hasNodeForSlot(*found))
            m_stateFile.pushNode(*found);
    }
    uint32_t index = *found;
    auto& entry = m_stateFile.slot(index);
    // The name sent by the app goes to the log only; the slot's name comes from ProcessInspector.
    std::string senderName = message[kNameKey].toString();
    brindlowLogAt(logLevel, 1, "Launch complete now watching runloop in slot %lu | %d / %s, interval=%f",
        static_cast<unsigned long>(index), pid, senderName.c_str(), entry.launch_timeout_ms);

    int fd = message.descriptor(kSharedMemoryKey);
    // Without the region there is no beacon to read, so the watch ends rather than going on
    // without one.
    if (fd < 0) {
        brindlowLog("Didn't get shmem from no longer watching %d", pid);
        m_stateFile.stopWatchingPid(pid);
        return;
    }
    // Only a region that can never shrink under the mapping (a bus error on the next read) is taken.
    auto mapping = vyra::ServiceIpcSharedMemory::mapReadOnly(fd, sizeof(run_loop_beacon));
    // Runs before the mapping is checked, so a failed mapping shows up as a null address and size
    // 0. Ticks are turned into milliseconds: at 0.001 ms per tick, an absTime of 5000000 and a
    // time_base of 4200000 print as 5000-4200 = 800. time_base must still be the old one here, as
    // it is overwritten further down.
    if (logLevel->load() >= 2) {
        double msPerTick = m_settings.ms_per_tick;
        double absTime = static_cast<double>(static_cast<uint64_t>(message[kAbsoluteTimeKey].toInteger())) * msPerTick;
        double base = static_cast<double>(entry.time_base) * msPerTick;
        double now = static_cast<double>(vyra::TickClock::now()) * msPerTick;
        brindlowLog("    absTime = %f-%f = %f. Skew=%f. shmemPtr=%p. shmemSize=%lu", absTime, base, absTime - base,
            now - absTime, mapping.ok() ? (*mapping)->address() : nullptr,
            static_cast<unsigned long>(mapping.ok() ? (*mapping)->size() : 0));
    }
    if (!mapping.ok()) {
        brindlowLog("Something wrong w/ shmem");
        m_stateFile.stopWatchingPid(pid);
        return;
    }
    // Taken before the mapping is moved from in the next statement. The app writes to this memory
    // from another process, hence volatile: each read has to go to the memory itself.
    auto* beacon = static_cast<const volatile run_loop_beacon*>((*mapping)->address());
    m_stateFile.setBeacon(index, std::move(*mapping));
    // Only an idle or launching slot starts run loop watching. In other states a repeated offer
    // replaces the beacon but keeps the watch state and the time base.
    if (entry.watch_state == WATCH_IDLE || entry.watch_state == WATCH_LAUNCHING) {
        // Read once into a local, so the time base and the log line agree even if the app updates
        // the beacon in between.
        uint64_t last = beacon->last_activity_time;
        entry.watch_state = WATCH_RUN_LOOP;
        entry.time_base = last;
        // Written once the slot is marked, so a reader of the table who sees the line sees the mark.
        brindlowLogAt(logLevel, 2, "    beacon: last_activity_time=%llu activity_code=%llu activity_extra=%llu",
            static_cast<unsigned long long>(last), static_cast<unsigned long long>(beacon->activity_code),
            static_cast<unsigned long long>(beacon->activity_extra));
    } else {
        brindlowLogAt(logLevel, 1, "Resume/unlock shared memory offer from pid %d", pid);
    }
}

// Handles launches and ends of apps; other states leave the table untouched. A launch reuses the
// slot with the same process name or appends one, then restarts its timing.
void BrindlowCheckInService::appStateChangeCallback(const vyra::Dictionary& userInfo)
{
    const auto* logLevel = &m_settings.log_level;
    // Gives null for an absent key, which lets the code below tell a missing value from a zero.
    // The pointers lead into userInfo and hold only during this call.
    auto lookup = [&](const char* key) -> const Value* {
        auto found = userInfo.find(key);
        return found == userInfo.end() ? nullptr : &found->second;
    };
    const Value* state = lookup(AppStateService::kProcessStateKey);
    const Value* extension = lookup(AppStateService::kProcessIsExtensionKey);
    brindlowLogAt(logLevel, 2, "appStateChangeCallback: appStateNumber: %s  appStateExtensionNumber: %s",
        state ? state->description().c_str() : "(null)", extension ? extension->description().c_str() : "(null)");
    brindlowLogAt(logLevel, 3, "appStateChangeCallback: Dictionary: %s", Value(userInfo).description().c_str());
    if (!state || !extension)
        return;
    const Value* pidValue = lookup(AppStateService::kProcessIdentifierKey);
    if (!pidValue || !pidValue->isNumber()) {
        brindlowLog("Ignoring app state change because couldn't get pid");
        return;
    }
    auto pid = static_cast<pid_t>(pidValue->toInteger());
    // Tested before the state, so neither the launch nor the end of an extension changes a slot.
    if (extension->toInteger() != 0) {
        brindlowLogAt(logLevel, 2, "appStateChange dictionary: %s", Value(userInfo).description().c_str());
        brindlowLogAt(logLevel, 1, "Ignoring extension pid %d", pid);
        return;
    }
    int64_t code = state->toInteger();
    // Going to the background ends the watch just as termination does.
    if (code == AppStateService::kProcessStateTerminated || code == AppStateService::kProcessStateBackground) {
        m_stateFile.stopWatchingPid(pid);
        return;
    }
    if (code != AppStateService::kProcessStateLaunching)
        return;
    auto name = vyra::ProcessInspector::processName(pid);
    if (!name) {
        const Value* display = lookup(AppStateService::kProcessDisplayIdentifierKey);
        brindlowLog("Unable to identify process name of pid %d displayName: %s", pid,
            display ? display->toString().c_str() : "(null)");
        return;
    }
    // An app relaunched under a new pid keeps its slot: if slot 2 held pid 300 and the app returns
    // as 345, slot 2 is found by name and its pid is replaced below.
    auto found = m_stateFile.slotForName(*name);
    if (found) {
        brindlowLogAt(logLevel, 1, "Found %s at %d in info file.", name->c_str(), static_cast<int>(*found));
    } else {
        found = m_stateFile.appendSlot();
        if (!found) {
            // Every slot is handed out and none carries the name: no slot beyond the table is written.
            brindlowLog("Unable to watch %s(%d): all %u slots of the state file are handed out", name->c_str(), pid,
                m_stateFile.capacity());
            return;
        }
        auto& appended = m_stateFile.slot(*found);
        appended.pid = pid;
        BrindlowStateFile::setSlotName(appended, *name);
    }
    uint32_t index = *found;
    auto& entry = m_stateFile.slot(index);
    entry.time_base = vyra::TickClock::now();
    // Drops the fraction, so 20000.7 is stored as 20000 ms.
    entry.launch_timeout_ms = std::trunc(m_settings.launchDuration.load());
    // A name already listed adds no second node, but the slot is still reset below for the new
    // launch.
    if (!m_stateFile.pushNodeUnlessNameListed(index))
        brindlowLog("WARNING: %s(%d) was already being watched.", name->c_str(), pid);
    brindlowLogAt(logLevel, 1, "Added process %s(%d) at index %d to watched process list", name->c_str(), pid,
        static_cast<int>(index));
    entry.pid = pid;
    // This mark is what lets the app's later check-in switch the slot to WATCH_RUN_LOOP.
    entry.watch_state = WATCH_LAUNCHING;
    // Stamped again so that the launch time is measured from the moment the slot is marked, not
    // from before the list update and logging.
    entry.time_base = vyra::TickClock::now();
    brindlowLogAt(logLevel, 1, "Watching process %s(%d) idx %d being launched for %fms appState %d", name->c_str(), pid,
        static_cast<int>(index), m_settings.launchDuration.load(), static_cast<int>(WATCH_LAUNCHING));
}

}
