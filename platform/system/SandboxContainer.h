#pragma once

#include <cstddef>

namespace vyra {

// The calling process's sandbox: an app extension whose info names an installed app's data container
// (ExtensionRuntime::kDataContainerKey) runs in that container.
class SandboxContainer {
public:
    // Writes the container's device path, NUL-terminated, into `buffer`; false (buffer untouched) when the
    // process has no container or the path does not fit.
    static bool containerPathForCurrentProcess(char* buffer, size_t size);
};

}
