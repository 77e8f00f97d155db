#pragma once

#include "platform/foundation/Result.h"
#include "platform/runtime/ServiceIpcConnection.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vyra {

// The serving end of a named service (see ServiceIpc): every process of the root that connects to the name
// arrives as a Connection event on the target queue (the main queue unless set); the handler sets the new
// connection up and starts it. Cancelling ends with an Invalid error and removes the socket.
//
//   auto listener = ServiceIpcListener::create("com.quelm.brindlowd");
//   (*listener)->setEventHandler([](const ServiceIpcEvent& event) { ... event.connection->start(); });
//   (*listener)->start();
class ServiceIpcListener : public std::enable_shared_from_this<ServiceIpcListener> {
public:
    using Handler = ServiceIpcConnection::Handler;

    // Binds the name's socket (any user may connect; peers are told apart by their credentials). A name that
    // a live listener serves is refused; a socket left by a listener that is gone is replaced.
    static Result<std::shared_ptr<ServiceIpcListener>> create(std::string_view name);
    ~ServiceIpcListener();

    const std::string& name() const;
    void setTargetQueue(TaskQueuePtr queue);
    void setEventHandler(Handler handler);
    void start();
    void cancel();

    // Gives every started connection it accepted a TerminationImminent error.
    void announceTerminationImminent();

private:
    struct State;
    ServiceIpcListener() = default;
    std::shared_ptr<State> m_state;
};

using ServiceIpcListenerPtr = std::shared_ptr<ServiceIpcListener>;

}
