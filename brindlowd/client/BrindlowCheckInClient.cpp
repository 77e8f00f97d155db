/*
 * Shares a small block of memory between an app's run loop and the daemon, and tells the daemon
 * about it over IPC. checkIn connects, creates the region, stamps it and sends it; from then on
 * noteActivity writes straight into the memory without sending a message. The object holds the
 * connection and the region together, so the beacon stays mapped while the client exists.
 */
#include "brindlowd/client/BrindlowCheckInClient.h"

#include "brindlowd/BrindlowCheckInService.h"
#include "platform/foundation/TickClock.h"

namespace brindlowd {

using vyra::Dictionary;
using vyra::ServiceIpcMessage;
using vyra::Value;

BrindlowCheckInClient::BrindlowCheckInClient(
    std::string name, vyra::ServiceIpcConnectionPtr connection, std::unique_ptr<vyra::ServiceIpcSharedMemory> region)
    : m_name(std::move(name))
    , m_connection(std::move(connection))
    , m_region(std::move(region))
{
}

vyra::Result<std::unique_ptr<BrindlowCheckInClient>> BrindlowCheckInClient::checkIn(std::string name)
{
    auto connection = vyra::ServiceIpcConnection::connectToService(kServiceName);
    if (!connection.ok())
        return connection.error();
    auto region = vyra::ServiceIpcSharedMemory::create(sizeof(run_loop_beacon));
    if (!region.ok())
        return region.error();
    std::unique_ptr<BrindlowCheckInClient> client(
        new BrindlowCheckInClient(std::move(name), std::move(*connection), std::move(*region)));
    // Stamped before the send, so the region already carries a current time when the daemon first
    // looks at it.
    client->noteActivity(0);
    auto sent = client->checkInAgain();
    if (!sent.ok())
        return sent.error();
    return client;
}

vyra::Status BrindlowCheckInClient::checkInAgain()
{
    ServiceIpcMessage message(Dictionary {
        { kCommandKey, Value(static_cast<int64_t>(BRINDRLOW_CMD_KEEPALIVE)) },
        { kAbsoluteTimeKey, Value(static_cast<int64_t>(vyra::TickClock::now())) },
        { kNameKey, Value(m_name) },
    });
    message.setDescriptor(kSharedMemoryKey, m_region->duplicateDescriptor());
    return m_connection->send(message);
}

vyra::Status BrindlowCheckInClient::stop()
{
    return m_connection->send(
        ServiceIpcMessage(Dictionary { { kCommandKey, Value(static_cast<int64_t>(BRINDRLOW_CMD_STOP)) } }));
}

volatile run_loop_beacon* BrindlowCheckInClient::beacon() const
{
    return static_cast<volatile run_loop_beacon*>(m_region->address());
}

void BrindlowCheckInClient::noteActivity(uint64_t activityCode, uint64_t activityExtra)
{
    auto* words = beacon();
    words->activity_code = activityCode;
    words->activity_extra = activityExtra;
    words->last_activity_time = vyra::TickClock::now();
}

void BrindlowCheckInClient::noteExiting()
{
    // All ones is the largest 64-bit value. A later noteActivity would replace it with an ordinary
    // time, so this has to be the last write.
    beacon()->last_activity_time = ~uint64_t { 0 };
}

}
