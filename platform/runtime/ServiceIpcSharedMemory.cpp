/*
 * Makes memory regions that processes can share through a descriptor, and maps those received from
 * others. create() sizes and seals a new region before mapping it, and the object keeps the
 * descriptor so that it can be duplicated for sending. mapReadOnly() checks the seal and then the
 * size, and leaves the caller's descriptor with the caller. Either way the object owns its mapping
 * and unmaps it when destroyed.
 */
#include "platform/runtime/ServiceIpcSharedMemory.h"

#include "platform/foundation/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vyra {

namespace {

Error systemError(const char* what, int err)
{
    return Error(ServiceIpcSharedMemory::kErrorDomain, ServiceIpcSharedMemory::kErrorSystem,
        Dictionary { { Error::kDescriptionKey, std::string(what) + ": " + std::strerror(err) }, { "errno", err } });
}

}

ServiceIpcSharedMemory::ServiceIpcSharedMemory(int fd, void* address, size_t size)
    : m_fd(fd)
    , m_address(address)
    , m_size(size)
{
}

ServiceIpcSharedMemory::~ServiceIpcSharedMemory()
{
    ::munmap(m_address, m_size);
    // Objects from mapReadOnly() hold -1 and have no descriptor to close.
    if (m_fd >= 0)
        ::close(m_fd);
}

Result<std::unique_ptr<ServiceIpcSharedMemory>> ServiceIpcSharedMemory::create(size_t size)
{
    if (size == 0)
        return Error::withDescription(kErrorDomain, kErrorTooSmall, "empty region");
    FileDescriptor fd(::memfd_create("vyra-shared-region", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (fd.get() < 0)
        return systemError("memfd_create", errno);
    if (::ftruncate(fd.get(), static_cast<off_t>(size)) < 0)
        return systemError("ftruncate", errno);
    // Done after ftruncate, once the size is set. F_SEAL_SEAL fixes the set of seals; writing is
    // not sealed, since the read-write mapping below needs it.
    if (::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) < 0)
        return systemError("F_ADD_SEALS", errno);
    void* address = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (address == MAP_FAILED)
        return systemError("mmap", errno);
    return std::unique_ptr<ServiceIpcSharedMemory>(new ServiceIpcSharedMemory(fd.release(), address, size));
}

Result<std::unique_ptr<ServiceIpcSharedMemory>> ServiceIpcSharedMemory::mapReadOnly(
    int fd, size_t minimumSize, size_t maximumMapping)
{
    // A region that could shrink would turn a later read into a bus error.
    int seals = ::fcntl(fd, F_GET_SEALS);
    // The query itself fails on a descriptor that cannot be sealed, such as a pipe. Checking
    // before fstat matters: once the seal is seen, the size read below can no longer drop.
    if (seals < 0 || !(seals & F_SEAL_SHRINK))
        return Error::withDescription(kErrorDomain, kErrorNotSealed, "region is not sealed against shrinking");
    struct stat status;
    if (::fstat(fd, &status) < 0)
        return systemError("fstat", errno);
    // A size of zero is refused even when the minimum is 0, because mmap rejects an empty length.
    size_t size = static_cast<size_t>(std::max<off_t>(status.st_size, 0));
    if (size < minimumSize || size == 0)
        return Error::withDescription(kErrorDomain, kErrorTooSmall,
            "region of " + std::to_string(size) + " bytes, " + std::to_string(minimumSize) + " needed");
    // A minimum above the maximum wins. With the default maximum of 4096, a region of 10000 bytes
    // maps 4096 for a minimum of 24 and 6000 for a minimum of 6000; a region of 24 bytes maps 24.
    size_t mapped = std::min(size, std::max(maximumMapping, minimumSize));
    void* address = ::mmap(nullptr, mapped, PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED)
        return systemError("mmap", errno);
    // A mapping stays valid after its descriptor is closed, so -1 is stored and the caller may
    // close its own at will.
    return std::unique_ptr<ServiceIpcSharedMemory>(new ServiceIpcSharedMemory(-1, address, mapped));
}

int ServiceIpcSharedMemory::duplicateDescriptor() const
{
    if (m_fd < 0)
        return -1;
    return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

}
