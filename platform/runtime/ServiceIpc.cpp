/*
 * Checks service names, turns them into host paths and socket addresses, and builds the error for
 * a failed socket call. Callers validate a name first, since socketPath() joins it to the folder
 * as it stands.
 */
#include "platform/runtime/ServiceIpc.h"

#include "platform/foundation/ContainerPaths.h"

#include <cstring>
#include <sys/socket.h>

namespace vyra {

namespace {

// A socket name must stay one short component of the services' folder.
constexpr size_t kMaxServiceNameLength = 64;

}

Status ServiceIpc::validateServiceName(std::string_view name)
{
    // A zero byte would end the socket path early, so two names could reach one socket.
    bool bad = name.empty() || name.size() > kMaxServiceNameLength || name == "." || name == ".."
        || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos;
    if (bad)
        return Error::withDescription(kErrorDomain, kErrorBadName, "bad service name \"" + std::string(name) + "\"");
    return Status::success();
}

std::filesystem::path ServiceIpc::socketPath(std::string_view name)
{
    return ContainerPaths::resolve(kServiceDirectory) / std::string(name);
}

bool ServiceIpc::socketAddress(
    const std::filesystem::path& directory, int directoryFd, const std::string& file, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::string path = (directory / file).string();
    // One zero byte must remain as terminator: in Linux's 108-byte sun_path, 107 bytes fit and 108
    // go through the descriptor, which must stay open while the address is used.
    if (path.size() >= sizeof address.sun_path)
        path = "/proc/self/fd/" + std::to_string(directoryFd) + "/" + file;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

Error ServiceIpc::socketError(const char* what, int err)
{
    return Error(kErrorDomain, kErrorSocket,
        Dictionary { { Error::kDescriptionKey, std::string(what) + ": " + std::strerror(err) }, { "errno", err } });
}

}
