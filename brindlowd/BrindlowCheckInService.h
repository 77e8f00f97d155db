#pragma once

#include "platform/foundation/Value.h"
#include "platform/runtime/ServiceIpcConnection.h"

#include <cstdint>
#include <memory>

namespace brindlowd {

class BrindlowSettings;
class BrindlowStateFile;

constexpr const char* kServiceName = "com.quelm.brindlowd";

enum BrindLowCommand : int64_t { BRINDRLOW_CMD_KEEPALIVE = 1, BRINDRLOW_CMD_STOP = 2 };

// Keys of the apps' messages.
constexpr const char* kCommandKey = "command";
constexpr const char* kSharedMemoryKey = "shmem";
constexpr const char* kAbsoluteTimeKey = "absTime";
constexpr const char* kNameKey = "name";

// The two inputs that decide which processes are watched: the apps' check-ins over the service
// "com.quelm.brindlowd" (each app hands over the region of its run loop's beacon), and the app-state
// service's launches and ends. Connections are handled on the "listener" queue; messages and app-state
// changes on the main thread, so they never run at the same time as each other or the hang check.
//
// An app is told apart by its connection's credentials, never by what it writes: only peers of the daemon's
// own user or of the user apps run as (BrindlowSettings::appUserId) may check in.
class BrindlowCheckInService : public std::enable_shared_from_this<BrindlowCheckInService> {
public:
    BrindlowCheckInService(BrindlowStateFile& stateFile, BrindlowSettings& settings);

    void handleClientConnection(const vyra::ServiceIpcEvent& event);
    void handleClientMessage(const vyra::ServiceIpcConnectionPtr& connection, const vyra::ServiceIpcEvent& event);
    void appStateChangeCallback(const vyra::Dictionary& userInfo);

private:
    void checkIn(pid_t pid, const vyra::ServiceIpcMessage& message);

    BrindlowStateFile& m_stateFile;
    BrindlowSettings& m_settings;
};

}
