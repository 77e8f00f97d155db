#pragma once

#include "platform/foundation/Object.h"
#include "platform/system/KernelTrace.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace brindlowd {

// The kernel's trace buffer at the moment of a stack snapshot, kept as one base64 text a report carries, and
// that text turned back into a readable event table.
//
// Raw layout (little-endian): a 20-byte header (version 0x55AA0101, thread-map entry count, capture time in
// seconds since 1970 as int64, microseconds 0), 28 bytes per thread-map entry (thread, valid flag, 20-character
// command), zero padding to the next multiple of 4096 (a whole page when already aligned), then 32-byte events.
//
// Not for concurrent use: the thread-name map and the formatting tables are process-wide.
class KTraceUtil : public vyra::Object {
public:
    static constexpr uint32_t kRawVersion = 0x55AA0101;
    static constexpr size_t kRawHeaderSize = 20;
    static constexpr size_t kRawMapEntrySize = 28;
    static constexpr size_t kEventSize = 32;
    static constexpr int kBackgroundBuffers = 25000;

    // Results of decodeBase64.
    enum DecodeResult : int { kDecodeOK = 0, kDecodeBufferTooSmall = 6, kDecodeInvalid = 7 };

    KTraceUtil()
        : KTraceUtil(0)
    {
    }
    // Clock ticks per second, or 0 for the tick clock's own rate.
    explicit KTraceUtil(double frequency);
    std::string className() const override { return "KTraceUtil"; }

    // Replaces the text and count with the buffer's events now (or leaves the text empty, or a failure word).
    void captureBase64Trace();
    // The raw bytes of the text, written to `path` (not atomically).
    void writeRawToFile(const std::filesystem::path& path);
    // The event table, names from a trace-code description file (lines "HEXID NAME").
    std::string symbolicatedStringFromCodesFile(const std::filesystem::path& codesFile);

    const std::string& base64String() const { return m_base64String; }
    void setBase64String(std::string text) { m_base64String = std::move(text); }
    uint32_t eventCount() const { return m_eventCount; }
    void setEventCount(uint32_t count) { m_eventCount = count; }
    bool verbose() const { return m_verbose; }
    void setVerbose(bool verbose) { m_verbose = verbose; }
    // Clock ticks per microsecond.
    double divisor() const { return m_divisor; }

    // Where the raw layout's events start after a header of `threads` map entries.
    static size_t paddedHeaderSize(uint32_t threads);
    // The trace's own base64 decoding: characters outside the alphabet are skipped, "=" pads only the end.
    // `length` becomes the bytes written.
    static int decodeBase64(std::string_view text, uint8_t* out, size_t capacity, size_t& length);

    // The kernel's trace requests a capture makes (KernelTrace's); tests replace some and put them back.
    struct Requests {
        int (*bufferInfo)(vyra::KernelTrace::BufferInfo&) = vyra::KernelTrace::bufferInfo;
        int (*readThreadMap)(void*, size_t&) = vyra::KernelTrace::readThreadMap;
        int (*setTracingEnabled)(bool) = vyra::KernelTrace::setTracingEnabled;
        int (*readEvents)(void*, size_t, size_t&) = vyra::KernelTrace::readEvents;
        int (*enableBackgroundTracing)(int) = vyra::KernelTrace::enableBackgroundTracing;
        int (*disableBackgroundTracing)() = vyra::KernelTrace::disableBackgroundTracing;
    };
    static Requests& requests();

    // The process's thread names as captures and formatting learned them (tests).
    static std::string threadCommand(uint32_t thread);
    // Forgets the process-wide tables: thread names, trace codes, open intervals and lookups (tests).
    static void clearTables();

private:
    std::string m_base64String;
    uint32_t m_eventCount = 0;
    bool m_verbose = false;
    double m_divisor = 0;
};

}
