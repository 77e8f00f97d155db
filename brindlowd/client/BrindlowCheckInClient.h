#pragma once

#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/Result.h"
#include "platform/runtime/ServiceIpcConnection.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"

#include <memory>
#include <string>

namespace brindlowd {

// The app side of the check-in: the run loop's beacon in a sealed shared region, handed to the daemon.
//
//   auto client = BrindlowCheckInClient::checkIn("MyApp");
//   (*client)->noteActivity(kBeaconActivityWaiting);   // from the run loop, as it goes
class BrindlowCheckInClient {
public:
    // Connects to the daemon's service, makes the beacon (word 0 now) and checks in with it.
    static vyra::Result<std::unique_ptr<BrindlowCheckInClient>> checkIn(std::string name);

    // Offers the same beacon again (a resumed app).
    vyra::Status checkInAgain();
    // Asks the daemon to stop watching this process.
    vyra::Status stop();

    // The run loop's activity: word 0 the tick-clock time now, words 1 and 2 as given.
    void noteActivity(uint64_t activityCode, uint64_t activityExtra = 0);
    // Word 0 all ones: the process has begun to exit.
    void noteExiting();

    volatile run_loop_beacon* beacon() const;
    const vyra::ServiceIpcConnectionPtr& connection() const { return m_connection; }

private:
    BrindlowCheckInClient(std::string name, vyra::ServiceIpcConnectionPtr connection,
        std::unique_ptr<vyra::ServiceIpcSharedMemory> region);

    std::string m_name;
    vyra::ServiceIpcConnectionPtr m_connection;
    std::unique_ptr<vyra::ServiceIpcSharedMemory> m_region;
};

}
