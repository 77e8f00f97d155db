// Messages of the check-in service and app-state changes, as any local process can send them: the first byte
// picks the region that rides with the message (none, sealed, unsealed, too small), the rest is the record.
// Whatever arrives, the table stays within its capacity and the watched list names each used slot at most once.
#include "brindlowd/BrindlowCheckInService.h"
#include "brindlowd/BrindlowSettings.h"
#include "brindlowd/BrindlowStateFile.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/foundation/fuzz/FuzzTarget.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/system/AppStateService.h"

#include <fcntl.h>
#include <set>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vyra;
using namespace brindlowd;

namespace {

// Everything the service needs, built once and kept for the whole run, so state left by one input
// is still there for the next. settings stands before stateFile because stateFile is given the
// address of settings.log_level.
struct World {
    BrindlowSettings settings;
    BrindlowStateFile stateFile { &settings.log_level };
    std::shared_ptr<BrindlowCheckInService> service;
    ServiceIpcConnectionPtr connection;
    int peer = -1;
    std::filesystem::path root;

    World()
    {
        char folder[] = "/tmp/brindlow-fuzz-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        root = folder;
        // Set before stateFile.open, so that paths resolved through ContainerPaths from here on
        // land in the temporary folder that the destructor removes.
        ContainerPaths::setRoot(root);
        SystemConsoleLog::setMinimumLevel(LogLevel::Fault);
        if (!stateFile.open().ok())
            std::abort();
        settings.log_level = 3;
        service = std::make_shared<BrindlowCheckInService>(stateFile, settings);
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            std::abort();
        // The peer of this end is this process: a pid with a name.
        connection = ServiceIpcConnection::adoptSocket(fds[0]);
        peer = fds[1];
    }
    ~World()
    {
        // With an error code a failed removal is ignored instead of being thrown out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

// Makes the descriptor for one input, or -1 for none; the caller takes ownership. The remainder by
// 4 picks the kind, so a first byte of 5 gives 5 % 4 = 1, the sealed region.
int region(uint8_t kind)
{
    switch (kind % 4) {
    case 1: {
        auto sealed = ServiceIpcSharedMemory::create(24);
        return sealed.ok() ? (*sealed)->duplicateDescriptor() : -1;
    }
    case 2:
    case 3: {
        int fd = ::memfd_create("fuzz", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        // Kind 2 is a 4096-byte file without seals. Kind 3 is sealed against shrinking but holds
        // 16 bytes, fewer than the 24 of kind 1.
        if (fd >= 0 && ::ftruncate(fd, kind % 4 == 2 ? 4096 : 16) == 0 && kind % 4 == 3)
            ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK);
        return fd;
    }
    default:
        return -1;
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    if (size == 0)
        return 0;
    // The first byte is spent on the region, so the record starts at the second; a one-byte input
    // gives an empty record.
    Data bytes(data + 1, data + size);
    std::vector<FileDescriptor> descriptors;
    if (int fd = region(data[0]); fd >= 0)
        descriptors.emplace_back(fd);
    auto message = ServiceIpcMessage::decode(bytes, std::move(descriptors));
    if (message.ok()) {
        ServiceIpcEvent event;
        event.message = std::move(*message);
        world.service->handleClientMessage(world.connection, event);
        // The message was moved into the event, so its values are read from there. One record goes
        // through both entry points, as a client message and as an app-state change.
        world.service->appStateChangeCallback(event.message.values());
    } else if (auto value = PropertyListBinary::parse(bytes); value.ok() && value->isDictionary()) {
        // Bytes that do not decode as a message may still be a bare property list, which takes the
        // app-state path alone.
        world.service->appStateChangeCallback(value->dictionary());
    }
    // The capture thread's sweep, so mappings do not pile up from one input to the next.
    world.stateFile.releaseStaleBeacons();

    auto& header = world.stateFile.header();
    VYRA_FUZZ_CHECK(header.count <= header.capacity && header.capacity == kStateFileCapacity);
    std::set<uint32_t> listed;
    for (uint32_t slot : world.stateFile.listedSlots()) {
        VYRA_FUZZ_CHECK(slot < header.count);
        // insert gives false in second for a slot already seen, which is how a duplicate shows.
        VYRA_FUZZ_CHECK(listed.insert(slot).second);
    }
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    // Builds one input: the region byte, then the encoded message. The collected fds are not part
    // of it, since region() makes a descriptor from the first byte when the input runs.
    auto record = [](char region, const Dictionary& values, bool withRegion) {
        ServiceIpcMessage message(values);
        if (withRegion)
            message.setDescriptor(kSharedMemoryKey, ::memfd_create("seed", MFD_CLOEXEC));
        std::vector<int> fds;
        auto bytes = message.encode(fds).value();
        return std::string(1, region) + std::string(bytes.begin(), bytes.end());
    };
    Dictionary checkIn { { kCommandKey, Value(int64_t { BRINDRLOW_CMD_KEEPALIVE }) },
        { kAbsoluteTimeKey, Value(12345) }, { kNameKey, Value("App") } };
    Dictionary stop { { kCommandKey, Value(int64_t { BRINDRLOW_CMD_STOP }) } };
    // The app-state records carry this process's own pid, the same one that stands behind the
    // World's connection.
    auto launch = AppStateService::processChange(AppStateService::kProcessStateLaunching, ::getpid(), "com.quelm.app");
    auto ended = AppStateService::processChange(AppStateService::kProcessStateTerminated, ::getpid(), "com.quelm.app");
    auto extension = AppStateService::processChange(
        AppStateService::kProcessStateLaunching, ::getpid(), "com.quelm.app.ext", true);
    return {
        record(0, launch, false),
        record(0, extension, false),
        record(1, checkIn, true),
        record(1, checkIn, true),
        record(2, checkIn, true),
        record(3, checkIn, true),
        record(0, checkIn, false),
        record(0, Dictionary { { kCommandKey, Value(3) } }, false),
        record(0, stop, false),
        record(0, ended, false),
    };
}
