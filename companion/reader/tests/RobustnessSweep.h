#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vyra::testing {

// One cell of the robustness grid: how the simulated camera sees the watch's code.
struct SweepCell {
    double chipScale { 1.0 }; // chroma pixels per chip
    double tiltDegrees { 0 };
    double rotationDegrees { 0 };
    double blurSigma { 0 };
    double noiseSigma { 0 };
    double whiteBalance { 0 }; // added to Cb and taken from Cr
    double framesPerSecond { 30 };
    // Direction in the image of the axis the screen turns about; unset, it turns by 30 degrees from one session to
    // the next.
    std::optional<double> tiltAxisDegrees;
};

struct SweepOptions {
    int width { 320 }; // chroma pairs of the camera frame
    int height { 240 };
    int sessions { 1 }; // per cell, each starting at another moment of the code's animation
    double maxSeconds { 10 };
    bool pyramid { true }; // pass the frame's four smaller copies too, as the scanner does
    // Where a pyramid level's picture sits in its frame-sized plane: centred, the padding neutral chroma (what the
    // reader, which looks at the plane's centre, can use), or in the top-left corner.
    bool centredLevels { true };
    double focal { 0 }; // of the camera, chroma pixels; 0: the plane's own (its width / 1296 * 1800)
    uint64_t seed { 1 };
};

// The camera's frames reach the payload at the earliest after this long: the code shows one block per code frame,
// ten a second, and the fountain decoder needs eight of them (about 20 camera frames at 30 fps).
inline constexpr double kFloorSecondsToPayload = 0.63;

struct SweepOutcome {
    int sessions { 0 };
    int solved { 0 };
    // Sessions whose payload differed from the watch's: always a failure.
    int wrong { 0 };
    std::vector<double> secondsToPayload;

    double medianSecondsToPayload() const;
};

// Runs the sessions of one cell the way the scanner drives the reader: one reader for the camera's chroma size,
// every frame followed by its pyramid levels until one of them takes a block, and a Reset whenever 4 s have
// passed since the last one (or the start) with progress but no payload.
SweepOutcome RunSweepCell(const SweepCell&, const SweepOptions&, const std::vector<uint8_t>& payload);

// Frames without a code (a blank screen under the cell's camera), each through the frame and its levels as the
// scanner passes them; the number of buffers in which the reader reported a detection.
int CountFalseDetections(const SweepCell&, const SweepOptions&, int frames);

// What the reader makes of camera frames of one session, per buffer (the frame, then each pyramid level) and
// geometry: the detect stage's score, the pose it found against the camera model's, the refinement's fit, and
// whether the read stage decodes a block there.
struct GeometryFigures {
    uint32_t geometry { 0 };
    float tiltDegrees { 0 }; // of the geometry's hypothesis
    float rotationDegrees { 0 };
    double oracleChipScale { 0 }; // window pixels per chip the camera model sees at the window's centre
    double anisotropy { 1 }; // of the view left after the hypothesis's warp, at the window's centre
    std::vector<double> scores;
    int detected { 0 }; // frames with a score above the detection threshold
    int fitAccepted { 0 };
    int decodes { 0 }; // frames in which the read stage, given this geometry, decodes a block
    int taken { 0 }; // frames in which the pipeline took its payload block from this geometry
    std::vector<double> scaleErrors; // table steps between the detected and the oracle's scale, per detection
    std::vector<double> angleErrors; // angle columns
    std::vector<double> contributing; // blocks that contributed chips, per read
    double medianScore() const;
    double bestScore() const;
};

struct SweepDiagnosis {
    struct Buffer {
        int width;
        int height;
        int left; // of the level's picture in its plane
        int top;
        std::vector<GeometryFigures> geometries;
    };
    std::string heading;
    int frames { 0 };
    std::vector<Buffer> buffers; // the frame first, then the pyramid levels

    // Per buffer and geometry, one line each.
    std::string table() const;
    // One line: the best geometry of any buffer, how far its view is from a square code, and what it reached.
    std::string summary() const;
};

SweepDiagnosis DiagnoseSweepCell(
    const SweepCell&, const SweepOptions&, const std::vector<uint8_t>& payload, int session, int frames);

// Every combination of the listed values; an empty axis list leaves the axis to the sessions.
std::vector<SweepCell> SweepGrid(const std::vector<double>& chipScales, const std::vector<double>& tilts,
    const std::vector<double>& rotations, const std::vector<double>& blurs, const std::vector<double>& noises,
    const std::vector<double>& whiteBalances, const std::vector<double>& frameRates,
    const std::vector<double>& tiltAxes = {});

std::string SweepTableHeader();
std::string SweepTableRow(const SweepCell&, const SweepOutcome&);
// Rows of chip scale and tilt, a column per tilt axis; each entry merges the cells that differ only in the rest
// (rotation, blur, ...): sessions solved of run, and the median time to payload as a multiple of the floor.
std::string SweepAxisTable(const std::vector<SweepCell>&, const std::vector<SweepOutcome>&);

}
