// The whole reader on every kernel path: the same camera frames must leave exactly the same decoder state behind,
// frame after frame, whichever form of the kernels ran.
#include "companion/reader/JWImagePerspectiveReader.h"
#include "companion/reader/KernelPath.h"
#include "companion/reader/tests/CodeStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Restores the machine's own choice of path when a test ends, whatever it forced.
struct ScopedKernelPath {
    // The path set through SetKernelPath outlives the test, so without this destructor any test
    // run later in the same process would stay on the last path forced here.
    ~ScopedKernelPath() { SetKernelPath(BestKernelPath()); }
};

// Everything the reader exposes after a frame, as named byte sections so that a difference says where it is.
using Snapshot = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Copies the values as raw bytes into a new section, so a snapshot stays valid when the next frame
// overwrites the reader's buffers. `values` may be null only when `count` is 0. T has to be plain
// data without padding, since every byte takes part in the comparison.
template <typename T> void add(Snapshot& snapshot, const std::string& name, const T* values, size_t count)
{
    std::vector<uint8_t> bytes(sizeof(T) * count);
    if (count)
        std::memcpy(bytes.data(), values, bytes.size());
    snapshot.emplace_back(name, std::move(bytes));
}

template <typename T> void addValue(Snapshot& snapshot, const std::string& name, const T& value)
{
    add(snapshot, name, &value, 1);
}

void addPose(Snapshot& snapshot, const std::string& name, const BlockPose& pose)
{
    add(snapshot, name + ".refinedMatrix", pose.refinedMatrix, 4);
    add(snapshot, name + ".candidateMatrix", pose.candidateMatrix, 4);
    // The fields are gathered into an int32_t array instead of copying the struct whole, so
    // padding bytes can't cause a false difference.
    const int32_t scalars[] = { pose.scale, pose.angle, pose.offsetX, pose.offsetY, pose.offsetFracBits };
    add(snapshot, name + ".scalars", scalars, 5);
}

void addPayloadInfo(Snapshot& snapshot, const std::string& name, const PayloadInfo& info)
{
    const int32_t scalars[] = { info.attempts, info.success, info.blockType, info.wordCount };
    add(snapshot, name + ".scalars", scalars, 4);
    // Takes the whole array and not just wordCount entries, so words left over past the count must
    // match too.
    add(snapshot, name + ".words", info.words, PayloadInfo::kMaxWords);
}

// Flattens the reader's state into sections in a fixed order. A part whose pointer is null adds no
// section, so a buffer that exists on one path and not on the other shows up as a different
// section count or name.
Snapshot snapshot(const JWImagePerspectiveReader& reader, int code, const SingleFrameDetectorResult& result)
{
    Snapshot s;
    addValue(s, "code", code);
    addValue(s, "result.detected", result.detected);
    addValue(s, "result.value", result.value);
    addValue(s, "progress", reader.GetDecoderProgress());
    addValue(s, "payloadReady", reader.IsPayloadReady());
    if (const uint8_t* payload = reader.GetPayloadBytePtr())
        add(s, "payload", payload, size_t(reader.GetNPayloadBytes()));

    const InternalDataStructPersp* internal = reader.internal();
    if (!internal)
        return s;
    const FountainState& fountain = *internal->fountain;
    addValue(s, "fountain.rows", fountain.rows());
    if (fountain.matrix()) {
        // The matrix has rows * k entries, and the cast comes first so that the product is taken
        // in size_t. The right-hand side has one entry per row.
        add(s, "fountain.matrix", fountain.matrix(), size_t(fountain.rows()) * fountain.k());
        add(s, "fountain.rhs", fountain.rhs(), fountain.rows());
    }

    const MultiBlockReader& blocks = *internal->reader;
    for (uint32_t i = 0; i < blocks.recordCount(); ++i) {
        const BlockRecord& record = blocks.records()[i];
        std::string name = "record" + std::to_string(i);
        const int32_t scalars[] = { record.score, record.fit, record.detectedScale, record.status };
        add(s, name + ".scalars", scalars, 4);
        addPayloadInfo(s, name + ".payloadInfo", record.payloadInfo);
        addPose(s, name + ".pose", record.pose);
    }
    if (blocks.order())
        add(s, "order", blocks.order(), blocks.recordCount());
    addValue(s, "refine.fit", blocks.refine().fit);

    if (const DetectStage* detect = blocks.detectStage()) {
        addValue(s, "detect.score", detect->score());
        add(s, "detect.candidateScores", detect->candidateScores(), DetectStage::kCandidates);
        for (int32_t i = 0; i < DetectStage::kCandidates; ++i) {
            const DetectStage::Peak& peak = detect->peaks()[i];
            const int32_t values[] = { peak.peakValue, peak.anglePos, peak.radiusPos };
            add(s, "detect.peak" + std::to_string(i), values, 3);
        }
        // Two values per bin, against one per bin for the magnitude below.
        if (detect->spectrum())
            add(s, "detect.spectrum", detect->spectrum(), size_t(2 * DetectStage::kSpectrumRows * 128));
        if (detect->magnitude())
            add(s, "detect.magnitude", detect->magnitude(), size_t(DetectStage::kSpectrumRows * 128));
    }

    if (const ReadStage* read = blocks.readStage()) {
        const int32_t scalars[]
            = { read->lastGain(), read->scoreSum(), read->contributingBlocks(), read->blockRecordCount() };
        add(s, "read.scalars", scalars, 4);
        add(s, "read.centreOffset", read->centreOffset(), 2);
        add(s, "read.lastOffset", read->lastOffset(), 2);
        for (int32_t i = 0; i < read->blockRecordCount(); ++i) {
            const ReadStage::BlockRecord& r = read->blockRecords()[i];
            const int32_t values[] = { r.score, r.column, r.row, r.offset[0], r.offset[1] };
            add(s, "read.block" + std::to_string(i), values, 5);
        }
        if (read->softSymbols())
            add(s, "read.softSymbols", read->softSymbols(), 1024);
        if (read->symbolSums())
            add(s, "read.symbolSums", read->symbolSums(), 1024);
    }
    return s;
}

// What one run leaves behind: a snapshot per plane, in order, and a copy of the payload, which
// stays empty if the reader never delivered one.
struct Session {
    std::vector<Snapshot> frames;
    std::vector<uint8_t> payload;
};

// Renders the camera sequence once and runs it through a fresh reader on `path`.
Session run(KernelPath path, const vyra::CameraSettings& settings, const std::vector<std::vector<uint8_t>>& planes)
{
    Session session;
    // The path is forced before the reader is built, so construction and Initialize run on it too.
    // The checks are EXPECT because gtest's ASSERT macros can't be used in a function that returns
    // a value.
    EXPECT_TRUE(SetKernelPath(path));
    vyra::CameraModel camera(settings);
    JWImagePerspectiveReader reader(
        uint32_t(settings.height), uint32_t(settings.width), uint32_t(camera.bytesPerRow()), 1);
    EXPECT_EQ(reader.Initialize(), kReaderSuccess);
    for (const auto& plane : planes) {
        SingleFrameDetectorResult result;
        int code = reader.ProcessUVFrame(
            plane.data(), uint32_t(settings.height), uint32_t(settings.width), uint32_t(camera.bytesPerRow()), &result);
        session.frames.push_back(snapshot(reader, code, result));
    }
    // Copied out because the reader is local and is destroyed on return.
    if (const uint8_t* bytes = reader.GetPayloadBytePtr())
        session.payload.assign(bytes, bytes + reader.GetNPayloadBytes());
    return session;
}

// Walks both sessions frame by frame and section by section and stops at the first difference.
// Names are compared before bytes, so the message names the section that really differs. A fatal
// failure leaves only this function, and the caller goes on to the next path.
void expectSame(const Session& reference, const Session& other, const char* name)
{
    ASSERT_EQ(reference.frames.size(), other.frames.size());
    for (size_t f = 0; f < reference.frames.size(); ++f) {
        const Snapshot& a = reference.frames[f];
        const Snapshot& b = other.frames[f];
        ASSERT_EQ(a.size(), b.size()) << name << ", frame " << f;
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].first, b[i].first) << name << ", frame " << f;
            ASSERT_TRUE(a[i].second == b[i].second) << name << ", frame " << f << ": " << a[i].first << " differs";
        }
    }
    EXPECT_EQ(reference.payload, other.payload) << name;
}

struct Scene {
    const char* name;
    double rotation;
    double tilt;
    double noise;
    // Counts captured frames only. The test inserts one flat plane as well, so 8 here gives 9
    // planes.
    int frames;
};

TEST(ReaderEquivalence, EveryPathLeavesTheSameDecoderStateAfterEachFrame)
{
    ScopedKernelPath restore;
    auto payload = vyra::testing::textPayload("every path, the same state");
    auto renderer = *vyra::PairingCodeRenderer::forPayload(payload);
    const Scene scenes[] = {
        { "upright", 0, 0, 1, 8 },
        { "turned and tilted, noisy", 35, 18, 3, 4 },
    };
    bool solvedOnce = false;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        vyra::CameraSettings settings;
        settings.width = 288;
        settings.height = 256;
        settings.chipScale = 0.8;
        settings.supersampling = 2;
        settings.framesPerSecond = 10;
        settings.rotationDegrees = scene.rotation;
        settings.tiltDegrees = scene.tilt;
        settings.noiseSigma = scene.noise;
        settings.blurSigma = 0.4;
        vyra::CameraModel camera(settings);
        // The planes are captured once and shared by every run, so all paths see identical bytes,
        // noise included. The flat plane goes in at index 2, so a scene needs at least two frames.
        std::vector<std::vector<uint8_t>> planes;
        for (int i = 0; i < scene.frames; ++i)
            planes.push_back(camera.captureFrame(renderer, i));
        // A frame of flat chroma between the code frames: nothing found, nothing changed.
        planes.insert(planes.begin() + 2, std::vector<uint8_t>(planes[0].size(), 128));

        Session reference = run(KernelPath::Scalar, settings, planes);
        // A scene may end without a payload and still be compared; solvedOnce demands that at
        // least one scene delivers it.
        if (!reference.payload.empty()) {
            EXPECT_EQ(reference.payload, payload);
            solvedOnce = true;
        }
        // Paths the machine can't run are skipped. If it supports neither, only the scalar run is
        // exercised.
        for (KernelPath path : { KernelPath::Sse2, KernelPath::Avx2 }) {
            if (!KernelPathSupported(path))
                continue;
            expectSame(reference, run(path, settings, planes), KernelPathName(path));
        }
    }
    // The comparison only means something if the sequence went all the way through the decoder.
    EXPECT_TRUE(solvedOnce);
}

}
