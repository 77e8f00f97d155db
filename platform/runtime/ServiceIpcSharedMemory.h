#pragma once

#include "platform/foundation/Result.h"

#include <cstddef>
#include <memory>

namespace vyra {

// A shared-memory region that travels in a service message as a descriptor. The sender makes it
// (create: a memfd sealed against shrinking, mapped read-write); the receiver maps what it got read-only
// (mapReadOnly), only once it is sure that the region can never shrink under the mapping.
//
//   auto region = ServiceIpcSharedMemory::create(24);
//   message.setDescriptor("shmem", region->duplicateDescriptor());
class ServiceIpcSharedMemory {
public:
    static constexpr const char* kErrorDomain = "ServiceIpcSharedMemory";
    enum ErrorCode : int64_t {
        // Not a sealable memory object, or not sealed against shrinking.
        kErrorNotSealed = 1,
        // Smaller than the caller needs.
        kErrorTooSmall = 2,
        // A system call failed (details hold "errno").
        kErrorSystem = 3,
    };

    // A region of `size` bytes (zeroed), mapped read-write.
    static Result<std::unique_ptr<ServiceIpcSharedMemory>> create(size_t size);
    // Maps a received region read-only: it must be a memfd sealed against shrinking of at least `minimumSize`
    // bytes. At most `maximumMapping` bytes of it are mapped; size() tells how many.
    static Result<std::unique_ptr<ServiceIpcSharedMemory>> mapReadOnly(
        int fd, size_t minimumSize, size_t maximumMapping = 4096);
    ~ServiceIpcSharedMemory();
    ServiceIpcSharedMemory(const ServiceIpcSharedMemory&) = delete;
    ServiceIpcSharedMemory& operator=(const ServiceIpcSharedMemory&) = delete;

    void* address() const { return m_address; }
    size_t size() const { return m_size; }
    // A new descriptor of the region for a message (-1 when none is left); the caller owns it.
    int duplicateDescriptor() const;

private:
    ServiceIpcSharedMemory(int fd, void* address, size_t size);
    int m_fd;
    void* m_address;
    size_t m_size;
};

}
