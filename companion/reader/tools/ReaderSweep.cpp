// The robustness sweep: sessions with the simulated watch over a grid of chip scale, tilt (and its axis), rotation,
// blur, noise, white balance and camera frame rate, each run as the scanner runs the reader; prints the success
// rate and the median time to payload per cell, also as a multiple of the code's own floor. Exits non-zero when any
// session gave a wrong payload or a frame without a code gave a detection.
//
//   cmake --build build/default --target ReaderSweep && build/default/companion/reader/ReaderSweep --help
#include "companion/reader/KernelPath.h"
#include "companion/reader/tests/CodeStream.h"
#include "companion/reader/tests/RobustnessSweep.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

namespace {

// Runs work(0) ... work(count - 1) on `jobs` threads.
void forEachCell(size_t count, int jobs, const std::function<void(size_t)>& work)
{
    // Shared by the threads: each takes the next index when it has finished one, so a slow cell
    // does not hold up the rest, and no index is handed out twice.
    std::atomic<size_t> next { 0 };
    auto run = [&] {
        // The post-increment claims the index before it is tested, so each thread takes one index
        // past the end before it stops: with 5 cells and 2 threads the counter finishes at 7. An
        // empty grid ends here at once.
        for (size_t i; (i = next++) < count;)
            work(i);
    };
    std::vector<std::thread> threads;
    // Starts at 1 because the calling thread is a worker too; with one job no thread is made and
    // the cells run in order.
    for (int j = 1; j < jobs; ++j)
        threads.emplace_back(run);
    run();
    // The threads hold references to the counter and to the caller's work, so they must end before
    // this returns. The join also makes their results visible to the caller, which reads them
    // without a lock.
    for (std::thread& thread : threads)
        thread.join();
}

}

int main(int argc, char** argv)
{
    CLI::App app { "Pairing-code reader robustness sweep" };
    std::vector<double> scales { 0.6, 0.8, 1.2, 1.8 };
    std::vector<double> tilts { 0, 15, 30 };
    std::vector<double> axes;
    std::vector<double> rotations { 0, 45, 180 };
    std::vector<double> blurs { 0, 0.8 };
    std::vector<double> noises { 0, 3 };
    std::vector<double> balances { 0, 20 };
    std::vector<double> rates { 15, 30 };
    vyra::testing::SweepOptions options;
    bool scalar = false;
    bool topLeft = false;
    int jobs = 1;
    int blankFrames = 0;
    // Negative means no diagnosis, which leaves 0 free to name the first session.
    int diagnoseSession = -1;
    int diagnoseFrames = 10;
    bool reach = false;
    bool axisTable = false;
    app.add_option("--scale", scales, "chroma pixels per chip");
    app.add_option("--tilt", tilts, "degrees");
    app.add_option("--axis", axes, "direction of the tilt axis, degrees (none: 30 more in each session)");
    app.add_option("--rotation", rotations, "degrees");
    app.add_option("--blur", blurs, "Gaussian sigma, chroma pixels");
    app.add_option("--noise", noises, "sigma, chroma levels");
    app.add_option("--white-balance", balances, "added to Cb, taken from Cr");
    app.add_option("--fps", rates, "camera frames per second");
    app.add_option("--width", options.width, "chroma pairs per row");
    app.add_option("--height", options.height, "chroma rows");
    app.add_option("--sessions", options.sessions, "sessions per cell");
    app.add_option("--seconds", options.maxSeconds, "longest session");
    app.add_option("--focal", options.focal, "camera focal length, chroma pixels (default: the plane's)");
    app.add_flag("--top-left-levels", topLeft, "pyramid pictures in the planes' top-left corner, not centred");
    app.add_option("--blank-frames", blankFrames, "frames without a code per cell, each with its pyramid");
    app.add_option("--diagnose", diagnoseSession, "per level and geometry figures of this session instead");
    app.add_option("--frames", diagnoseFrames, "frames the diagnosis looks at");
    app.add_flag("--reach", reach, "one line per cell: the squarest view the geometries offer and how far it got");
    app.add_flag("--axis-table", axisTable, "also a table of chip scale and tilt against the tilt axis");
    app.add_option("--jobs", jobs, "cells run side by side")->check(CLI::Range(1, 64));
    app.add_flag("--scalar", scalar, "run the scalar kernels");
    // Returns from main on a bad argument and also after --help, so nothing below runs with
    // half-read options.
    CLI11_PARSE(app, argc, argv);
    // Set before any worker starts, so that no cell runs ahead of the choice.
    if (scalar)
        SetKernelPath(KernelPath::Scalar);
    options.centredLevels = !topLeft;

    auto payload = vyra::testing::textPayload("watch-7F3A|pair|04.1|e2c4b8|1|ok");
    const auto cells = vyra::testing::SweepGrid(scales, tilts, rotations, blurs, noises, balances, rates, axes);
    // Either flag replaces the sweep: blank frames and the axis table are skipped and the exit
    // status is 0. With --reach alone the session is still -1 and is raised to 0; with both,
    // --diagnose picks the session and --reach the one-line form.
    if (diagnoseSession >= 0 || reach) {
        // One slot per cell, sized beforehand: the workers write different elements and the vector
        // never moves. Printing waits for all of them, so the output keeps the grid's order
        // whichever cell finishes first.
        std::vector<std::string> texts(cells.size());
        forEachCell(cells.size(), jobs, [&](size_t i) {
            auto diagnosis = vyra::testing::DiagnoseSweepCell(
                cells[i], options, payload, std::max(diagnoseSession, 0), diagnoseFrames);
            texts[i] = reach ? diagnosis.summary() : diagnosis.table();
        });
        for (const std::string& text : texts)
            std::fputs(text.c_str(), stdout);
        return 0;
    }

    // What one cell's worker leaves for the totals; the false detections stay 0 unless blank
    // frames were asked for.
    struct Row {
        vyra::testing::SweepOutcome outcome;
        int falseDetections { 0 };
    };
    std::vector<Row> rows(cells.size());
    forEachCell(cells.size(), jobs, [&](size_t i) {
        rows[i].outcome = vyra::testing::RunSweepCell(cells[i], options, payload);
        if (blankFrames)
            rows[i].falseDetections = vyra::testing::CountFalseDetections(cells[i], options, blankFrames);
    });

    int wrong = 0;
    int solved = 0;
    int sessions = 0;
    int falseDetections = 0;
    std::printf(
        "plane %dx%d chroma, %s pyramid levels\n", options.width, options.height, topLeft ? "top-left" : "centred");
    std::fputs(vyra::testing::SweepTableHeader().c_str(), stdout);
    // Runs on the main thread alone once every cell is done, so plain integers are enough for the
    // totals.
    for (size_t i = 0; i < cells.size(); ++i) {
        std::fputs(vyra::testing::SweepTableRow(cells[i], rows[i].outcome).c_str(), stdout);
        wrong += rows[i].outcome.wrong;
        solved += rows[i].outcome.solved;
        sessions += rows[i].outcome.sessions;
        falseDetections += rows[i].falseDetections;
    }
    if (axisTable) {
        // Filled in the order of the cells, so that entry i of both lists belongs to the same
        // cell.
        std::vector<vyra::testing::SweepOutcome> outcomes;
        for (const Row& row : rows)
            outcomes.push_back(row.outcome);
        std::fputs(vyra::testing::SweepAxisTable(cells, outcomes).c_str(), stdout);
    }
    std::printf("solved %d of %d sessions, %d wrong payloads", solved, sessions, wrong);
    // The blank frames are counted per cell: 10 cells with --blank-frames 50 are reported as 500
    // frames.
    if (blankFrames)
        std::printf(
            ", %d detections in %zu frames without a code", falseDetections, cells.size() * size_t(blankFrames));
    std::printf("\n");
    // Sessions that ended without a payload lower the solved count but do not fail the run.
    // Without --blank-frames only a wrong payload can.
    return wrong || falseDetections ? 1 : 0;
}
