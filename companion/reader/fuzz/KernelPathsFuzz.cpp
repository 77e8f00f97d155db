// The reader's kernel paths against each other: the scalar reference and every vector path this machine runs
// give the same bytes, for the read kernels on inputs of their own domains and for the whole reader on a plane.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/KernelPath.h"
#include "companion/reader/ReadKernels.h"
#include "companion/reader/fuzz/ReaderFuzzPlane.h"
#include "platform/foundation/fuzz/FuzzTarget.h"

#include <array>
#include <cstring>

using namespace vyra::fuzz;

namespace {

// The input's bytes, repeated as needed.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    uint8_t next() { return m_data[m_at++ % m_size]; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct ReadOutputs {
    std::array<int8_t, kReadBlockRows * kReadBlockStride> filtered {};
    std::array<int32_t, 3> alignment {};
    std::array<int16_t, kReadCore * kReadCore> chips {};
    std::array<int32_t, 1024> sums {};

    bool operator==(const ReadOutputs&) const = default;
};

struct ReadInputs {
    std::array<uint8_t, kReadBlockRows * kReadBlockStride> block {};
    std::array<int8_t, kReadCore * kReadCore> reference {};
    std::array<int16_t, kReadCore * kReadCore> chips {};
    std::vector<uint16_t> chipMap = std::vector<uint16_t>(128 * 128);
    std::array<int32_t, 1024> sums {};
    int32_t weight = 0;
    int32_t gain = 0;
    int32_t phaseX = 0;
    int32_t phaseY = 0;
};

ReadInputs readInputs(Bytes& bytes)
{
    ReadInputs in;
    for (auto& b : in.block)
        b = bytes.next();
    // Reference cuts hold -16, 0 and 16 only; weights and gains stay where chips fit 16 bits.
    static constexpr int8_t kReference[3] = { -16, 0, 16 };
    for (auto& r : in.reference)
        r = kReference[bytes.next() % 3];
    for (auto& c : in.chips)
        c = int16_t(bytes.next() | (bytes.next() << 8));
    for (auto& e : in.chipMap)
        e = uint16_t((bytes.next() | (bytes.next() << 8)) & 2047);
    for (auto& s : in.sums)
        s = int32_t(int8_t(bytes.next())) * 4096;
    in.weight = (bytes.next() | (bytes.next() << 8)) & 1023;
    in.gain = (bytes.next() | (bytes.next() << 8)) % 1025;
    in.phaseX = bytes.next() & 127;
    in.phaseY = bytes.next() & 127;
    return in;
}

ReadOutputs runReadKernels(const ReadKernelSet& kernels, const ReadInputs& in)
{
    ReadOutputs out;
    kernels.octaxis(in.block.data(), out.filtered.data());
    // Later kernels read the filtered block's 32 x 32 window at (2, 2), as the read stage does.
    const int8_t* window = out.filtered.data() + 2 * kReadBlockStride + 2;
    kernels.alignmentSums(in.reference.data(), window, out.alignment.data());
    kernels.weightChips(window, in.reference.data(), in.weight, in.gain, out.chips.data());
    out.sums = in.sums;
    kernels.spreadChips(in.chips.data(), in.chipMap.data(), in.phaseX, in.phaseY, out.sums.data());
    return out;
}

struct FrameOutcome {
    int code = 0;
    bool detected = false;
    float value = 0;
    uint32_t rows = 0;

    bool operator==(const FrameOutcome&) const = default;
};

constexpr KernelPath kPaths[] = { KernelPath::Scalar, KernelPath::Sse2, KernelPath::Avx2 };

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    Bytes bytes(data, size);
    ReadInputs in = readInputs(bytes);
    ReadOutputs reference = runReadKernels(ReadKernelSet::forPath(KernelPath::Scalar), in);
    for (KernelPath path : kPaths) {
        if (KernelPathSupported(path))
            VYRA_FUZZ_CHECK(runReadKernels(ReadKernelSet::forPath(path), in) == reference);
    }

    // The whole reader takes a good part of a second on all three paths: only inputs the size of a good part of a
    // plane run it, so the kernels themselves see many more inputs.
    if (size < kPlaneBytes / 4)
        return 0;
    static JWImagePerspectiveReader readers[3] = { { kPlaneHeight, kPlaneWidth, kPlaneBytesPerRow, 1 },
        { kPlaneHeight, kPlaneWidth, kPlaneBytesPerRow, 1 }, { kPlaneHeight, kPlaneWidth, kPlaneBytesPerRow, 1 } };
    auto plane = planeOf(data, size, 0);
    KernelPath before = ActiveKernelPath();
    FrameOutcome expected;
    for (size_t i = 0; i < std::size(kPaths); ++i) {
        if (!SetKernelPath(kPaths[i]))
            continue;
        JWImagePerspectiveReader& reader = readers[i];
        VYRA_FUZZ_CHECK(reader.Reset() == 0);
        SingleFrameDetectorResult result;
        FrameOutcome outcome;
        outcome.code = reader.ProcessUVFrame(plane.data(), kPlaneHeight, kPlaneWidth, kPlaneBytesPerRow, &result);
        outcome.detected = result.detected;
        outcome.value = result.value;
        outcome.rows = reader.internal()->fountain->rows();
        if (i == 0)
            expected = outcome;
        else
            VYRA_FUZZ_CHECK(outcome == expected);
    }
    SetKernelPath(before);
    return 0;
}

std::vector<std::string> vyra::fuzz::seeds()
{
    std::vector<uint8_t> payload(JWImagePerspectiveReader::kPayloadBytes, 0x5A);
    return cameraSeeds(payload, 1);
}
