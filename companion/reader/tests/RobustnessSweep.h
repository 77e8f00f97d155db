#pragma once

#include <cstdint>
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
};

struct SweepOptions {
    int width { 320 }; // chroma pairs of the camera frame
    int height { 240 };
    int sessions { 1 }; // per cell, each starting at another moment of the code's animation
    double maxSeconds { 10 };
    bool pyramid { true }; // pass the frame's four smaller copies too, as the scanner does
    uint64_t seed { 1 };
};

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

// Every combination of the listed values.
std::vector<SweepCell> SweepGrid(const std::vector<double>& chipScales, const std::vector<double>& tilts,
    const std::vector<double>& rotations, const std::vector<double>& blurs, const std::vector<double>& noises,
    const std::vector<double>& whiteBalances, const std::vector<double>& frameRates);

std::string SweepTableHeader();
std::string SweepTableRow(const SweepCell&, const SweepOutcome&);

}
