/*
 * Runs the service IPC code end to end: messages are encoded and decoded by hand, shared regions
 * are mapped from good and bad descriptors, and a listener talks to clients in the same process.
 * RecordingService is the server side of the socket tests; its handlers append to a shared record,
 * which the test reads after spinning the main run loop. The order is the same in those tests: set
 * up a ScopedRoot, create the service, connect, send, then wait for a total number of events
 * before looking at them. Descriptor counts taken before and after show whether refused input
 * leaks.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListBinary.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/ServiceIpc.h"
#include "platform/runtime/ServiceIpcListener.h"
#include "platform/runtime/ServiceIpcSharedMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vyra;

namespace {

constexpr const char* kService = "com.quelm.test.service";
// Real sockets and threads: events are waited for on the real clock, bounded.
constexpr double kWaitSeconds = 20;

// The iterator holds a descriptor on the directory while it counts, so the result includes that
// one too. Compare two results with each other; a single one is not exact.
size_t openDescriptorCount()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A listener whose connections record what they receive. Handlers hold the record weakly: an event that
// comes after the test is over finds nothing.
struct RecordingService {
    struct Record {
        std::vector<ServiceIpcConnectionPtr> connections;
        std::vector<ServiceIpcEvent> events;
    };
    ServiceIpcListenerPtr listener;
    // Must stay declared before the two references below, which bind to its vectors during member
    // initialisation, in declaration order.
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::vector<ServiceIpcConnectionPtr>& connections = record->connections;
    std::vector<ServiceIpcEvent>& events = record->events;

    // Leaves listener null when creation fails, because a constructor cannot use the ASSERT
    // macros. Tests therefore check service.listener before going on.
    RecordingService()
    {
        auto created = ServiceIpcListener::create(kService);
        EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error().description());
        if (!created.ok())
            return;
        listener = *created;
        std::weak_ptr<Record> weak = record;
        listener->setEventHandler([weak](const ServiceIpcEvent& event) {
            auto live = weak.lock();
            if (!live || event.type != ServiceIpcEvent::Type::Connection)
                return;
            live->connections.push_back(event.connection);
            // Set before start(), so that no event can come while there is no handler. A strong
            // capture here would make a cycle: the record holds the connection, the connection its
            // handler, and the handler the record.
            event.connection->setEventHandler([weak](const ServiceIpcEvent& e) {
                if (auto record = weak.lock())
                    record->events.push_back(e);
            });
            event.connection->start();
        });
        listener->start();
    }
    ~RecordingService()
    {
        for (auto& connection : connections)
            connection->cancel();
        if (listener)
            listener->cancel();
    }
    // Counts from the start of the service, not from the last call: a test that has seen 2 events
    // waits for 3 to get one more. Returns false if the time runs out first.
    bool waitForEvents(size_t count)
    {
        return RunLoop::main().runUntil([&] { return events.size() >= count; }, kWaitSeconds);
    }
};

}

TEST(ServiceIpcMessage, RoundTripsValuesAndDescriptors)
{
    auto region = ServiceIpcSharedMemory::create(24);
    ASSERT_TRUE(region.ok());
    ServiceIpcMessage message(Dictionary { { "command", Value(1) }, { "name", Value("App") } });
    message.setDescriptor("shmem", (*region)->duplicateDescriptor());
    std::vector<int> descriptors;
    auto bytes = message.encode(descriptors);
    ASSERT_TRUE(bytes.ok());
    ASSERT_EQ(descriptors.size(), 1u);

    std::vector<FileDescriptor> received;
    // decode() takes owning descriptors, while encode() lists plain numbers. Passing a duplicate
    // keeps two owners from closing the same number, and resembles a real transfer, where the
    // receiver gets new numbers.
    received.emplace_back(::fcntl(descriptors[0], F_DUPFD_CLOEXEC, 0));
    auto decoded = ServiceIpcMessage::decode(*bytes, std::move(received));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded->values(), message.values());
    EXPECT_EQ(decoded->descriptorKeys(), std::vector<std::string> { "shmem" });
    EXPECT_GE(decoded->descriptor("shmem"), 0);
    // An unknown descriptor key gives -1 and an unknown value key gives null, so neither lookup
    // needs a check beforehand.
    EXPECT_EQ(decoded->descriptor("other"), -1);
    EXPECT_TRUE(decoded->operator[]("missing").isNull());
}

TEST(ServiceIpcMessage, DecodeRefusesWhatIsNoMessage)
{
    auto encoded = [](const Value& value) { return PropertyListBinary::serialize(value).value(); };
    struct Case {
        const char* name;
        Data bytes;
        size_t descriptors;
    };
    // A message is an array of a values dictionary and an array of descriptor keys, with one
    // descriptor for each key. The cases break one rule at a time: "a key twice" brings 2
    // descriptors for its 2 keys, so the count matches and the repeated key alone is the reason to
    // refuse.
    Case cases[] = {
        { "garbage", Data { 1, 2, 3 }, 0 },
        { "empty", Data {}, 0 },
        { "a bare dictionary", encoded(Value(Dictionary { { "command", Value(1) } })), 0 },
        { "keys not an array", encoded(Value(Array { Value(Dictionary {}), Value(3) })), 0 },
        { "a descriptor too few", encoded(Value(Array { Value(Dictionary {}), Value(Array { Value("shmem") }) })), 0 },
        { "a stray descriptor", encoded(Value(Array { Value(Dictionary {}), Value(Array {}) })), 1 },
        { "a key twice", encoded(Value(Array { Value(Dictionary {}), Value(Array { Value("a"), Value("a") }) })), 2 },
        { "a key not a string", encoded(Value(Array { Value(Dictionary {}), Value(Array { Value(7) }) })), 1 },
    };
    // Taken before any case creates its memfds, so a descriptor left open by a single refused case
    // shows up as a difference at the end.
    size_t before = openDescriptorCount();
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FileDescriptor> descriptors;
        for (size_t i = 0; i < c.descriptors; ++i)
            descriptors.emplace_back(::memfd_create("test", MFD_CLOEXEC));
        auto decoded = ServiceIpcMessage::decode(c.bytes, std::move(descriptors));
        EXPECT_FALSE(decoded.ok());
    }
    // Every descriptor of a refused message is closed.
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(ServiceIpcSharedMemory, MapsOnlySealedMemfdsLargeEnough)
{
    vyra::testing::ScopedRoot root;
    auto sealed = ServiceIpcSharedMemory::create(24);
    ASSERT_TRUE(sealed.ok());
    static_cast<uint64_t*>((*sealed)->address())[0] = 0x1122334455667788ull;
    // A sealed region cannot be shrunk by its maker either.
    FileDescriptor own((*sealed)->duplicateDescriptor());
    // The seal belongs to the file, not to one descriptor, so it binds the creator as well.
    // Without it the maker could shorten the file under a reader's mapping, and touching a page
    // past the new end raises SIGBUS.
    EXPECT_NE(::ftruncate(own.get(), 8), 0);

    auto mapped = ServiceIpcSharedMemory::mapReadOnly(own.get(), 24);
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(static_cast<const uint64_t*>((*mapped)->address())[0], 0x1122334455667788ull);
    EXPECT_EQ((*mapped)->size(), 24u);
    // A read-only mapping has no descriptor to hand on, and says so with -1.
    EXPECT_EQ((*mapped)->duplicateDescriptor(), -1);

    // The unsealed memfd and the regular file have 4096 bytes, far more than the 24 asked for, so
    // size cannot be why they are refused. The small one has its shrink seal but 16 bytes, which
    // leaves size as its fault.
    FileDescriptor unsealed(::memfd_create("unsealed", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_EQ(::ftruncate(unsealed.get(), 4096), 0);
    FileDescriptor small(::memfd_create("small", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    ASSERT_EQ(::ftruncate(small.get(), 16), 0);
    ASSERT_EQ(::fcntl(small.get(), F_ADD_SEALS, F_SEAL_SHRINK), 0);
    auto regularPath = root.path() / "regular";
    FileDescriptor regular(::open(regularPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::ftruncate(regular.get(), 4096), 0);
    struct Case {
        const char* name;
        int fd;
        int64_t code;
    };
    Case cases[] = {
        { "unsealed memfd", unsealed.get(), ServiceIpcSharedMemory::kErrorNotSealed },
        { "16 bytes", small.get(), ServiceIpcSharedMemory::kErrorTooSmall },
        { "regular file", regular.get(), ServiceIpcSharedMemory::kErrorNotSealed },
        { "no descriptor", -1, ServiceIpcSharedMemory::kErrorNotSealed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = ServiceIpcSharedMemory::mapReadOnly(c.fd, 24);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().code, c.code);
    }
}

TEST(ServiceIpc, NamesThatCouldLeaveTheFolderAreRefused)
{
    vyra::testing::ScopedRoot root;
    // The name becomes a file name in the socket folder, so an empty name, the dot names and names
    // with a slash are refused on both the listening and the connecting side.
    for (const char* name : { "", ".", "..", "a/b", "../escape" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ServiceIpcListener::create(name).ok());
        EXPECT_FALSE(ServiceIpcConnection::connectToService(name).ok());
    }
    // These 65 characters have no dot or slash, so length is what gets them refused.
    EXPECT_FALSE(ServiceIpcListener::create(std::string(65, 'x')).ok());
    // A well-formed name that nobody serves gets its own error code, which lets a caller tell an
    // absent service from other failures.
    auto none = ServiceIpcConnection::connectToService("com.quelm.nobody");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, ServiceIpc::kErrorNoService);
}

TEST(ServiceIpc, MessagesArriveInOrderWithTheirRegionAndPeerCredentials)
{
    vyra::testing::ScopedRoot root;
    RecordingService service;
    ASSERT_TRUE(service.listener);
    auto client = ServiceIpcConnection::connectToService(kService);
    ASSERT_TRUE(client.ok()) << client.error().description();

    auto region = ServiceIpcSharedMemory::create(24);
    ASSERT_TRUE(region.ok());
    static_cast<uint64_t*>((*region)->address())[0] = 42;
    ServiceIpcMessage first(Dictionary { { "command", Value(1) } });
    first.setDescriptor("shmem", (*region)->duplicateDescriptor());
    // The client has no handler and is never started here: sending does not depend on either.
    ASSERT_TRUE((*client)->send(first).ok());
    ASSERT_TRUE((*client)->send(ServiceIpcMessage(Dictionary { { "command", Value(2) } })).ok());

    ASSERT_TRUE(service.waitForEvents(2));
    ASSERT_EQ(service.connections.size(), 1u);
    // Both ends live in this process, so the credentials of the peer are the test's own.
    EXPECT_EQ(service.connections[0]->peerPid(), ::getpid());
    EXPECT_EQ(service.connections[0]->peerUid(), ::getuid());
    ASSERT_EQ(service.events[0].type, ServiceIpcEvent::Type::Message);
    EXPECT_EQ(service.events[0].message["command"], Value(1));
    // The recorded event still holds the received descriptor, so the region can be mapped after
    // the handler has returned. The 42 was written before sending and is read through shared
    // memory, not from the message bytes.
    auto mapped = ServiceIpcSharedMemory::mapReadOnly(service.events[0].message.descriptor("shmem"), 24);
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(static_cast<const uint64_t*>((*mapped)->address())[0], 42u);
    EXPECT_EQ(service.events[1].message["command"], Value(2));

    // The peer closing its end is the last event.
    client->reset();
    // The reset() above acts on the pointer held in the result: it drops the client connection
    // without a cancel(). The service must still see an end.
    ASSERT_TRUE(service.waitForEvents(3));
    EXPECT_TRUE(service.events[2].isError(ServiceIpcEvent::ErrorKind::Invalid));
}

TEST(ServiceIpc, TruncatedMessagesAreRefusedAndTheirDescriptorsClosed)
{
    vyra::testing::ScopedRoot root;
    // The raw socket of a peer that does not follow the rules.
    int fds[2];
    // SOCK_SEQPACKET keeps record boundaries: each sendmsg() is received as one record, and the
    // excess of a truncated one is not read as the start of the next.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    auto peer = ServiceIpcConnection::adoptSocket(fds[0]);
    std::vector<ServiceIpcEvent> events;
    peer->setEventHandler([&](const ServiceIpcEvent& event) { events.push_back(event); });
    peer->start();
    // Taken after start(), so that whatever the connection opened for itself is already in the
    // count.
    size_t before = openDescriptorCount();

    // Sends one record with the given bytes and that many fresh memfds attached, going past the
    // checks that ServiceIpcMessage and send() would apply.
    auto sendRaw = [&](const Data& bytes, size_t descriptorCount) {
        std::vector<int> descriptors;
        for (size_t i = 0; i < descriptorCount; ++i)
            descriptors.push_back(::memfd_create("stray", MFD_CLOEXEC));
        iovec vector { const_cast<uint8_t*>(bytes.data()), bytes.size() };
        msghdr header {};
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        // CMSG_SPACE counts the padding after the data and sizes the buffer; CMSG_LEN below leaves
        // it out and goes in the header. With no descriptors the buffer is not attached at all.
        std::vector<char> control(CMSG_SPACE(sizeof(int) * descriptors.size()));
        if (!descriptors.empty()) {
            header.msg_control = control.data();
            header.msg_controllen = control.size();
            cmsghdr* c = CMSG_FIRSTHDR(&header);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
            std::memcpy(CMSG_DATA(c), descriptors.data(), sizeof(int) * descriptors.size());
        }
        ASSERT_GE(::sendmsg(fds[1], &header, MSG_NOSIGNAL), 0) << std::strerror(errno);
        // Closing right after sending is fine, since the kernel holds its own references to
        // descriptors in flight. It also keeps the sender's copies out of the later count.
        for (int fd : descriptors)
            ::close(fd);
    };
    std::vector<int> none;
    Data good = ServiceIpcMessage(Dictionary { { "command", Value(7) } }).encode(none).value();
    // Too large, too many descriptors, a stray descriptor on a message without keys, then a good one.
    sendRaw(Data(ServiceIpc::kMaxMessageSize + 100, 0), 1);
    sendRaw(good, ServiceIpc::kMaxDescriptors + 2);
    sendRaw(good, 1);
    sendRaw(good, 0);
    // Records arrive in order, so once the good message is here the three before it have been
    // dealt with. Exactly one event then proves that they were dropped without an event and
    // without ending the connection.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !events.empty(); }, kWaitSeconds));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message["command"], Value(7));
    // (Descriptors of earlier tests' connections may close meanwhile, never open.)
    EXPECT_LE(openDescriptorCount(), before);

    peer->cancel();
    // The handler writes to the local events vector, so the test waits for the closing event
    // before that vector goes away.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return events.size() >= 2; }, kWaitSeconds));
    EXPECT_TRUE(events[1].isError(ServiceIpcEvent::ErrorKind::Invalid));
    ::close(fds[1]);
}

TEST(ServiceIpc, ALiveNameIsKeptAndAStaleSocketReplaced)
{
    vyra::testing::ScopedRoot root;
    {
        RecordingService service;
        ASSERT_TRUE(service.listener);
        // The first listener is still alive in this block, so the name is taken and creation fails
        // rather than stealing it.
        auto second = ServiceIpcListener::create(kService);
        ASSERT_FALSE(second.ok());
        EXPECT_EQ(second.error().code, ServiceIpc::kErrorServiceInUse);
    }
    // A socket file nobody listens on, as a crashed service leaves it.
    int stale = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address;
    auto path = ServiceIpc::socketPath(kService);
    ASSERT_TRUE(ServiceIpc::socketAddress(path.parent_path(), -1, path.filename().string(), address));
    // bind() creates the socket file and close() does not remove it, which leaves the stale file.
    // It would fail with EADDRINUSE if the path still existed, so the service in the block above
    // must have removed its own socket when it ended.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    RecordingService replacement;
    ASSERT_TRUE(replacement.listener);
    // A message that gets through shows that the path now leads to the new listener, not just that
    // creation succeeded.
    auto client = ServiceIpcConnection::connectToService(kService);
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE((*client)->send(ServiceIpcMessage(Dictionary { { "command", Value(1) } })).ok());
    ASSERT_TRUE(replacement.waitForEvents(1));
}

TEST(ServiceIpc, CancelEndsWithInvalidAndTerminationIsAnnounced)
{
    vyra::testing::ScopedRoot root;
    RecordingService service;
    ASSERT_TRUE(service.listener);
    auto client = ServiceIpcConnection::connectToService(kService);
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE((*client)->send(ServiceIpcMessage(Dictionary { { "command", Value(1) } })).ok());
    // Waiting for the first message makes sure the connection is accepted and recorded; the
    // announcement needs it, and so does connections[0] below.
    ASSERT_TRUE(service.waitForEvents(1));
    service.listener->announceTerminationImminent();
    ASSERT_TRUE(service.waitForEvents(2));
    EXPECT_TRUE(service.events[1].isError(ServiceIpcEvent::ErrorKind::TerminationImminent));
    // The announcement did not end the connection. The side that calls cancel() gets the Invalid
    // event through its own handler as well.
    service.connections[0]->cancel();
    ASSERT_TRUE(service.waitForEvents(3));
    EXPECT_TRUE(service.events[2].isError(ServiceIpcEvent::ErrorKind::Invalid));
    // The client sees its peer gone.
    std::vector<ServiceIpcEvent> clientEvents;
    (*client)->setEventHandler([&](const ServiceIpcEvent& event) { clientEvents.push_back(event); });
    (*client)->start();
    // The client was not started until after its peer had gone, and the error must still reach the
    // handler set so late.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !clientEvents.empty(); }, kWaitSeconds));
    EXPECT_EQ(clientEvents[0].type, ServiceIpcEvent::Type::Error);
}
