#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vyra {

// Kernel trace points: a code and four arguments per point, for performance tools. On this machine the
// points go to an in-memory recorder (the most recent kCapacity points), which tools and tests read, and,
// while background tracing is on, into the system-wide trace buffer: a ring of 32-byte events in one shared
// file under the root that every process writes into, with a map of the threads that wrote (their command
// names from /proc). The buffer is driven by the kernel's debug-trace requests below, each answering 0 or an
// errno value.
class KernelTrace {
public:
    static constexpr const char* kBufferPath = "/var/db/vyra/KernelTrace.buffer";
    // The most threads the buffer's map holds.
    static constexpr uint32_t kThreadMapCapacity = 1024;

    // One event: ticks in bits 0-55 and the CPU in bits 56-63, the arguments cut to 32 bits, the thread, and
    // the event ID (the point's code: class in bits 24-31, subclass 16-23, bit 0 start, bit 1 end).
    struct Event {
        uint64_t timestamp = 0;
        uint32_t arguments[4] = { 0, 0, 0, 0 };
        uint32_t thread = 0;
        uint32_t debugId = 0;
    };
    static_assert(sizeof(Event) == 32);
    struct ThreadMapEntry {
        uint32_t thread = 0;
        uint32_t valid = 0;
        char command[20] = {};
    };
    static_assert(sizeof(ThreadMapEntry) == 28);

    // Request 5's answer. Flags: kBufferInitialised once background tracing made the buffer, kBufferWrapped once
    // more events came than it holds.
    struct BufferInfo {
        int32_t bufferCount = 0;
        int32_t loggingOff = 1;
        int32_t flags = 0;
        int32_t threadCount = 0;
        int32_t bufferId = 0;
    };
    static constexpr uint32_t kBufferInitialised = 0x80000000u;
    static constexpr uint32_t kBufferWrapped = 0x8;

    enum Request : int {
        kRequestEnable = 3,
        kRequestGetBufferInfo = 5,
        kRequestReadEvents = 10,
        kRequestBackgroundOn = 19,
        kRequestBackgroundOff = 20,
        kRequestReadThreadMap = 21,
    };
    // 5: the buffer's state.
    static int bufferInfo(BufferInfo& info);
    // 21: copies the thread map into `buffer` (`bytes` its room); `bytes` becomes what was copied.
    static int readThreadMap(void* buffer, size_t& bytes);
    // 3: events are recorded only while this is on (background tracing turns it on).
    static int setTracingEnabled(bool enabled);
    // 10: moves the unread events, oldest first, into `buffer` (`room` bytes); `count` becomes how many.
    static int readEvents(void* buffer, size_t room, size_t& count);
    // 19: makes a fresh buffer of `buffers` events, recording; 20: removes it.
    static int enableBackgroundTracing(int buffers);
    static int disableBackgroundTracing();

    struct Point {
        uint32_t code = 0;
        uint64_t arguments[4] = { 0, 0, 0, 0 };
        double time = 0; // platform clock
        friend bool operator==(const Point& a, const Point& b)
        {
            return a.code == b.code && a.arguments[0] == b.arguments[0] && a.arguments[1] == b.arguments[1]
                && a.arguments[2] == b.arguments[2] && a.arguments[3] == b.arguments[3];
        }
    };
    static constexpr size_t kCapacity = 4096;

    static void point(uint32_t code, uint64_t a1 = 0, uint64_t a2 = 0, uint64_t a3 = 0, uint64_t a4 = 0);
    // Oldest first.
    static std::vector<Point> recordedPoints();
    static std::vector<uint32_t> recordedCodes();
    static void clear();
};

}
