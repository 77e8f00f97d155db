#pragma once

#include "platform/foundation/Result.h"
#include "platform/runtime/ServiceIpcEvent.h"
#include "platform/runtime/TaskQueues.h"

#include <functional>
#include <memory>
#include <string_view>
#include <sys/types.h>

namespace vyra {

// One end of a connection to a named service (see ServiceIpc). Messages are read on a thread of the
// connection's own and handed, in order, to the handler on the target queue (the main queue unless set); the
// last event is an error (Invalid or Interrupted), after which the handler is dropped.
//
//   auto connection = ServiceIpcConnection::connectToService("com.quelm.brindlowd");
//   (*connection)->send(ServiceIpcMessage(Dictionary { { "command", 2 } }));
//
// Messages that cannot be read whole (too large, too many descriptors, no message) are refused: logged and
// dropped with the descriptors they carried.
class ServiceIpcConnection : public std::enable_shared_from_this<ServiceIpcConnection> {
public:
    using Handler = std::function<void(const ServiceIpcEvent&)>;

    static Result<std::shared_ptr<ServiceIpcConnection>> connectToService(std::string_view name);
    // Adopts a connected SOCK_SEQPACKET socket.
    static std::shared_ptr<ServiceIpcConnection> adoptSocket(int fd);
    ~ServiceIpcConnection();

    // The peer's process and user when the connection was made (from the socket's credentials); -1 unknown.
    pid_t peerPid() const { return m_peerPid; }
    uid_t peerUid() const { return m_peerUid; }

    // Before start().
    void setTargetQueue(TaskQueuePtr queue);
    void setEventHandler(Handler handler);
    // Begins reading; a connection without a handler reads nothing.
    void start();
    // Closes the connection; the handler then gets Invalid (if started) and nothing after.
    void cancel();

    // Sends one message; the call waits while the peer's queue is full.
    Status send(const ServiceIpcMessage& message);

    // Gives the handler a TerminationImminent error (the listener tells its connections so).
    void deliverTerminationImminent();

private:
    struct State;
    explicit ServiceIpcConnection(int fd);
    std::shared_ptr<State> m_state;
    pid_t m_peerPid = -1;
    uid_t m_peerUid = static_cast<uid_t>(-1);
};

using ServiceIpcConnectionPtr = std::shared_ptr<ServiceIpcConnection>;

}
