// The robustness sweep: sessions with the simulated watch over a grid of chip scale, tilt, rotation, blur, noise,
// white balance and camera frame rate, each run as the scanner runs the reader; prints the success rate and the
// median time to payload per cell. Exits non-zero when any session gave a wrong payload.
//
//   cmake --build build/default --target ReaderSweep && build/default/companion/reader/ReaderSweep --help
#include "companion/reader/KernelPath.h"
#include "companion/reader/tests/CodeStream.h"
#include "companion/reader/tests/RobustnessSweep.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv)
{
    CLI::App app { "Pairing-code reader robustness sweep" };
    std::vector<double> scales { 0.6, 0.8, 1.2, 1.8 };
    std::vector<double> tilts { 0, 15, 30 };
    std::vector<double> rotations { 0, 45, 180 };
    std::vector<double> blurs { 0, 0.8 };
    std::vector<double> noises { 0, 3 };
    std::vector<double> balances { 0, 20 };
    std::vector<double> rates { 15, 30 };
    vyra::testing::SweepOptions options;
    bool scalar = false;
    app.add_option("--scale", scales, "chroma pixels per chip");
    app.add_option("--tilt", tilts, "degrees");
    app.add_option("--rotation", rotations, "degrees");
    app.add_option("--blur", blurs, "Gaussian sigma, chroma pixels");
    app.add_option("--noise", noises, "sigma, chroma levels");
    app.add_option("--white-balance", balances, "added to Cb, taken from Cr");
    app.add_option("--fps", rates, "camera frames per second");
    app.add_option("--width", options.width, "chroma pairs per row");
    app.add_option("--height", options.height, "chroma rows");
    app.add_option("--sessions", options.sessions, "sessions per cell");
    app.add_option("--seconds", options.maxSeconds, "longest session");
    app.add_flag("--scalar", scalar, "run the scalar kernels");
    CLI11_PARSE(app, argc, argv);
    if (scalar)
        SetKernelPath(KernelPath::Scalar);

    auto payload = vyra::testing::textPayload("watch-7F3A|pair|04.1|e2c4b8|1|ok");
    int wrong = 0;
    int solved = 0;
    int sessions = 0;
    std::fputs(vyra::testing::SweepTableHeader().c_str(), stdout);
    for (const auto& cell : vyra::testing::SweepGrid(scales, tilts, rotations, blurs, noises, balances, rates)) {
        vyra::testing::SweepOutcome outcome = vyra::testing::RunSweepCell(cell, options, payload);
        std::fputs(vyra::testing::SweepTableRow(cell, outcome).c_str(), stdout);
        std::fflush(stdout);
        wrong += outcome.wrong;
        solved += outcome.solved;
        sessions += outcome.sessions;
    }
    std::printf("solved %d of %d sessions, %d wrong payloads\n", solved, sessions, wrong);
    return wrong ? 1 : 0;
}
