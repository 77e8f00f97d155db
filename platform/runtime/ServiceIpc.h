#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/un.h>

namespace vyra {

// Named services between the processes of one root. A service is a SOCK_SEQPACKET Unix socket named after the
// service in one folder under the root; each record on it is one message (ServiceIpcMessage). The listener
// side is ServiceIpcListener, both ends of a connection are ServiceIpcConnection, and a shared-memory region
// travels as ServiceIpcSharedMemory.
class ServiceIpc {
public:
    // The folder of the services' sockets (a device path).
    static constexpr const char* kServiceDirectory = "/var/run/services";
    // The largest encoded message, and the most descriptors one message carries; larger ones are refused.
    static constexpr size_t kMaxMessageSize = 64 * 1024;
    static constexpr size_t kMaxDescriptors = 4;

    static constexpr const char* kErrorDomain = "ServiceIpc";
    enum ErrorCode : int64_t {
        // A service name that is empty, too long or could leave the services' folder.
        kErrorBadName = 1,
        // Nobody listens under the name.
        kErrorNoService = 2,
        // Another listener already serves the name.
        kErrorServiceInUse = 3,
        // A message too large or with too many descriptors, or bytes that are no message.
        kErrorBadMessage = 4,
        // A socket call failed (details hold "errno").
        kErrorSocket = 5,
        // The connection is closed or was cancelled.
        kErrorConnectionInvalid = 6,
    };

    static Status validateServiceName(std::string_view name);
    // The host path of a service's socket.
    static std::filesystem::path socketPath(std::string_view name);
    // An address for `file` in the folder `directory`, open as `directoryFd`. A path that does not fit a socket
    // address goes through the folder's descriptor instead; false when even that does not fit.
    static bool socketAddress(
        const std::filesystem::path& directory, int directoryFd, const std::string& file, sockaddr_un& address);
    static Error socketError(const char* what, int err);
};

}
