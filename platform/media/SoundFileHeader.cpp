/*
 * Works out the duration of CAF and WAVE files from their chunk headers, without decoding a
 * sample, and writes simple files of both forms. The parser picks a reader by the leading tags;
 * the reader walks the chunks, checks each length against the bytes left before it uses the body,
 * and derives a frame count. Both readers end in one shared step that checks rate and channels and
 * computes the seconds. Reading from disk adds a size limit ahead of the load.
 */
#include "platform/media/SoundFileHeader.h"

#include "platform/foundation/FileUtilities.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace vyra {

namespace {

constexpr double kMaximumSampleRate = 1e6;

Error malformed(const std::string& reason)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorParse, "Sound file: " + reason);
}

// Reads fixed-size fields of one byte order; a read past the end answers nothing.
class Bytes {
public:
    Bytes(const Data& data, bool bigEndian)
        : m_data(data)
        , m_bigEndian(bigEndian)
    {
    }
    size_t size() const { return m_data.size(); }
    // Width is at most 8, the bytes of the result. The bytes 01 02 give 0x0102 in big-endian order
    // and 0x0201 in little-endian order.
    std::optional<uint64_t> unsignedAt(size_t offset, unsigned width) const
    {
        // The offset is checked first, so the subtraction cannot wrap below zero.
        if (offset > m_data.size() || width > m_data.size() - offset)
            return std::nullopt;
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            unsigned shift = 8 * (m_bigEndian ? width - 1 - i : i);
            value |= static_cast<uint64_t>(m_data[offset + i]) << shift;
        }
        return value;
    }
    bool tagAt(size_t offset, const char* tag) const
    {
        // The length test must come before the comparison, which reads four bytes of both the file
        // and the tag.
        return offset <= m_data.size() && m_data.size() - offset >= 4 && std::memcmp(&m_data[offset], tag, 4) == 0;
    }

private:
    // Only a reference: the data must outlive this reader.
    const Data& m_data;
    bool m_bigEndian;
};

Result<SoundFileInfo> finish(SoundFileInfo info)
{
    // A CAF rate is taken from raw bits and may be NaN, infinite or negative. Refusing those and
    // zero keeps the division below finite.
    if (!std::isfinite(info.sampleRate) || info.sampleRate <= 0 || info.sampleRate > kMaximumSampleRate)
        return malformed("no usable sample rate");
    if (info.channels == 0)
        return malformed("no channels");
    // For example, 22050 frames at 44100 per second last 0.5 seconds.
    info.duration = static_cast<double>(info.frames) / info.sampleRate;
    return info;
}

Result<SoundFileInfo> parseCafFile(const Data& file)
{
    Bytes bytes(file, true);
    // A file too short to hold the version gives no value, which also differs from 1 and is
    // refused here.
    if (bytes.unsignedAt(4, 2) != 1u)
        return malformed("unknown .caf version");
    SoundFileInfo info;
    info.container = SoundFileInfo::Container::Caf;
    bool haveDescription = false;
    uint32_t bytesPerPacket = 0, framesPerPacket = 0;
    std::optional<uint64_t> validFrames, audioBytes;
    // The first chunk follows the four-byte magic, the two-byte version and two bytes of flags.
    size_t offset = 8;
    while (offset < bytes.size()) {
        // A chunk header is a four-byte tag and an eight-byte length. When this read succeeds at
        // least 12 bytes are left, so `remaining` cannot wrap.
        auto size = bytes.unsignedAt(offset + 4, 8);
        if (!size)
            return malformed("a chunk header runs past the end");
        size_t body = offset + 12;
        uint64_t remaining = bytes.size() - body;
        // Only the data chunk may leave its size open (-1): it then runs to the end of the file.
        uint64_t length = *size;
        if (length == UINT64_MAX && bytes.tagAt(offset, "data"))
            length = remaining;
        // Past this check the whole body lies in the file. The reads below are dereferenced
        // without a test because of it and the minimum length each chunk type demands.
        if (length > remaining)
            return malformed("a chunk runs past the end");
        if (bytes.tagAt(offset, "desc")) {
            if (length < 32)
                return malformed("short description chunk");
            uint64_t rate = *bytes.unsignedAt(body, 8);
            // Copies the bit pattern of the double; a cast would convert the integer's value
            // instead.
            std::memcpy(&info.sampleRate, &rate, sizeof rate);
            bytesPerPacket = static_cast<uint32_t>(*bytes.unsignedAt(body + 16, 4));
            framesPerPacket = static_cast<uint32_t>(*bytes.unsignedAt(body + 20, 4));
            info.channels = static_cast<uint32_t>(*bytes.unsignedAt(body + 24, 4));
            haveDescription = true;
        } else if (bytes.tagAt(offset, "pakt")) {
            if (length < 24)
                return malformed("short packet table");
            validFrames = *bytes.unsignedAt(body + 8, 8);
        } else if (bytes.tagAt(offset, "data")) {
            if (length < 4)
                return malformed("short data chunk");
            // The data starts with an edit count.
            audioBytes = length - 4;
        }
        // Each pass moves on by at least the 12 header bytes, even for an empty chunk, so the loop
        // ends. Chunks with other tags are skipped here.
        offset = body + static_cast<size_t>(length);
    }
    if (!haveDescription)
        return malformed("no description chunk");
    if (!audioBytes)
        return malformed("no data chunk");
    // The packet table takes precedence, because it counts the valid frames directly; the packet
    // sizes serve only when it is absent.
    if (validFrames) {
        // Up to 2^53 a double holds each whole number exactly, so the duration loses nothing in
        // the conversion. A negative count, read as unsigned, is far larger and fails here too.
        if (*validFrames > (uint64_t(1) << 53))
            return malformed("too many frames");
        info.frames = *validFrames;
    } else if (bytesPerPacket && framesPerPacket) {
        // A partial packet at the end is dropped: 10 bytes at 4 bytes per packet make 2 packets.
        uint64_t packets = *audioBytes / bytesPerPacket;
        if (framesPerPacket && packets > UINT64_MAX / framesPerPacket)
            return malformed("too many frames");
        info.frames = packets * framesPerPacket;
    } else {
        return malformed("packets of varying size without a packet table");
    }
    return finish(info);
}

Result<SoundFileInfo> parseWave(const Data& file)
{
    Bytes bytes(file, false);
    SoundFileInfo info;
    info.container = SoundFileInfo::Container::Wave;
    bool haveFormat = false;
    uint32_t blockAlign = 0, format = 0;
    std::optional<uint64_t> factFrames, audioBytes;
    // The first chunk follows "RIFF", a four-byte size and "WAVE". That size is not consulted; the
    // file's real length sets the bounds.
    size_t offset = 12;
    // Fewer than 8 bytes at the end cannot hold a chunk header and are ignored, whereas the CAF
    // reader reports a cut header as an error.
    while (offset + 8 <= bytes.size()) {
        uint64_t length = *bytes.unsignedAt(offset + 4, 4);
        size_t body = offset + 8;
        uint64_t remaining = bytes.size() - body;
        bool isData = bytes.tagAt(offset, "data");
        // A data chunk written while recording may claim more than was written: what is there counts.
        if (length > remaining) {
            if (!isData)
                return malformed("a chunk runs past the end");
            length = remaining;
        }
        if (bytes.tagAt(offset, "fmt ")) {
            if (length < 16)
                return malformed("short format chunk");
            format = static_cast<uint32_t>(*bytes.unsignedAt(body, 2));
            info.channels = static_cast<uint32_t>(*bytes.unsignedAt(body + 2, 2));
            info.sampleRate = static_cast<double>(*bytes.unsignedAt(body + 4, 4));
            blockAlign = static_cast<uint32_t>(*bytes.unsignedAt(body + 12, 2));
            haveFormat = true;
        } else if (bytes.tagAt(offset, "fact")) {
            if (length < 4)
                return malformed("short fact chunk");
            factFrames = *bytes.unsignedAt(body, 4);
        } else if (isData) {
            audioBytes = length;
        }
        // Chunks are padded to an even size.
        offset = body + static_cast<size_t>(length) + (length & 1);
    }
    if (!haveFormat)
        return malformed("no format chunk");
    if (!audioBytes)
        return malformed("no data chunk");
    // Format 1 is linear PCM, where a block is one frame and the data gives the count itself. In
    // other formats a block may hold many frames, so the fact chunk's count is preferred.
    if (factFrames && format != 1) {
        info.frames = *factFrames;
    } else if (blockAlign) {
        // With 16-bit stereo a block is 4 bytes, so 4000 bytes of data make 1000 frames.
        info.frames = *audioBytes / blockAlign;
    } else {
        return malformed("no block size");
    }
    return finish(info);
}

}

Result<SoundFileInfo> SoundFileHeader::parse(const Data& file)
{
    // Only tags are compared through this reader, so its byte order has no effect.
    Bytes bytes(file, true);
    if (bytes.tagAt(0, "caff"))
        return parseCafFile(file);
    if (bytes.tagAt(0, "RIFF") && bytes.tagAt(8, "WAVE"))
        return parseWave(file);
    return malformed("no sound file form known here");
}

Result<SoundFileInfo> SoundFileHeader::readFile(const std::filesystem::path& path)
{
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error)
        return FileUtilities::ioError(path, "cannot read sound file", error.value());
    // Reported as a parse error, which createSystemSoundId turns into kUnsupportedFile rather than
    // kFileUnreadable.
    if (size > kMaximumFileSize)
        return malformed("longer than a system sound may be");
    auto bytes = FileUtilities::readFile(path);
    if (!bytes.ok())
        return bytes.error();
    return parse(*bytes);
}

namespace {

// The counterpart of unsignedAt. Only the low `width` bytes of the value are written; higher ones
// are dropped.
void append(Data& out, uint64_t value, unsigned width, bool bigEndian)
{
    for (unsigned i = 0; i < width; ++i) {
        unsigned shift = 8 * (bigEndian ? width - 1 - i : i);
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendTag(Data& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}

}

// Writes no packet table, so the reader counts frames from the data size. Four samples in two
// channels take 8 bytes, at 4 bytes per packet and one frame per packet: 2 frames.
Data SoundFileHeader::cafFile(double sampleRate, uint32_t channels, const std::vector<int16_t>& samples)
{
    Data out;
    appendTag(out, "caff");
    append(out, 1, 2, true);
    append(out, 0, 2, true);
    appendTag(out, "desc");
    append(out, 32, 8, true);
    uint64_t rate = 0;
    std::memcpy(&rate, &sampleRate, sizeof rate);
    append(out, rate, 8, true);
    appendTag(out, "lpcm");
    // Signed integer samples, big-endian (no little-endian flag).
    append(out, 0x4, 4, true);
    // One packet is one frame: two bytes for each channel.
    append(out, 2 * channels, 4, true);
    append(out, 1, 4, true);
    append(out, channels, 4, true);
    append(out, 16, 4, true);
    appendTag(out, "data");
    // The length includes the four-byte edit count written next, which the reader takes off again.
    append(out, 4 + 2 * samples.size(), 8, true);
    append(out, 0, 4, true);
    for (int16_t sample : samples)
        append(out, static_cast<uint16_t>(sample), 2, true);
    return out;
}

Data SoundFileHeader::waveFile(uint32_t sampleRate, uint32_t channels, const std::vector<int16_t>& samples)
{
    Data out;
    uint64_t dataBytes = 2 * samples.size();
    appendTag(out, "RIFF");
    // Counts what follows this field: 4 bytes for "WAVE", 24 for the format chunk with its header,
    // 8 for the data header, then the samples. Four samples give 36 + 8 = 44.
    append(out, 4 + 24 + 8 + dataBytes, 4, false);
    appendTag(out, "WAVE");
    appendTag(out, "fmt ");
    append(out, 16, 4, false);
    append(out, 1, 2, false);
    append(out, channels, 2, false);
    append(out, sampleRate, 4, false);
    // Bytes per second: 44100 frames of 16-bit stereo make 176400.
    append(out, sampleRate * 2 * channels, 4, false);
    append(out, 2 * channels, 2, false);
    append(out, 16, 2, false);
    appendTag(out, "data");
    // Two bytes per sample keep this even, so no padding byte has to follow the data.
    append(out, dataBytes, 4, false);
    for (int16_t sample : samples)
        append(out, static_cast<uint16_t>(sample), 2, false);
    return out;
}

}
