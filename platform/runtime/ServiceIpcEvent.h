#pragma once

#include "platform/runtime/ServiceIpcMessage.h"

#include <memory>
#include <string>

namespace vyra {

class ServiceIpcConnection;

// What a listener's or a connection's handler receives: a new connection (listeners), a message
// (connections), or one of the errors below.
struct ServiceIpcEvent {
    enum class Type { Connection, Message, Error };
    enum class ErrorKind {
        None,
        // The peer closed its end, or the connection or listener was cancelled: the last event it delivers.
        Invalid,
        // The peer's end went away abruptly (a reset); nothing more arrives.
        Interrupted,
        // The process is about to be ended.
        TerminationImminent,
    };

    Type type = Type::Message;
    ServiceIpcMessage message;
    std::shared_ptr<ServiceIpcConnection> connection;
    ErrorKind error = ErrorKind::None;

    bool isError(ErrorKind kind) const { return type == Type::Error && error == kind; }
    std::string description() const;
};

}
