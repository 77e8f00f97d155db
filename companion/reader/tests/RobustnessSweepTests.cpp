// A reduced robustness sweep: a few cells of the grid, run the way the scanner runs the reader. A wrong payload in
// any cell fails; the easy cells must be solved, the full-size ones close to the floor the code itself sets.
#include "companion/reader/tests/CodeStream.h"
#include "companion/reader/tests/RobustnessSweep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

struct Plane {
    int width;
    int height;
};

vyra::testing::SweepOptions optionsFor(Plane plane, double maxSeconds)
{
    vyra::testing::SweepOptions options;
    options.width = plane.width;
    options.height = plane.height;
    options.maxSeconds = maxSeconds;
    return options;
}

TEST(RobustnessSweep, ReducedGridSolvesWithoutAWrongPayload)
{
    auto payload = vyra::testing::textPayload("sweep: tilt, turn, blur, noise, balance");
    enum class Expect { Solved, SolvedNearTheFloor, Anything };
    struct Case {
        const char* name;
        Plane plane;
        vyra::testing::SweepCell cell;
        Expect expect;
    };
    const Case cases[] = {
        { "square on", { 288, 256 }, { 0.8, 0, 0, 0, 0, 0, 10, {} }, Expect::Solved },
        { "tilted, turned, blurred", { 288, 256 }, { 0.8, 30, 120, 0.6, 2, 15, 10, {} }, Expect::Solved },
        // Too small to read: nothing, but certainly not a wrong payload.
        { "chips too small", { 288, 256 }, { 0.3, 20, 250, 1.0, 4, 0, 10, {} }, Expect::Anything },
        // Full-size planes, tilted about an axis of the geometries' hypotheses.
        { "720p, 22 degrees about the vertical", { 640, 360 }, { 0.85, 22, 33, 0, 0, 0, 30, 90 },
            Expect::SolvedNearTheFloor },
        { "1080p, 20 degrees about the horizontal", { 960, 540 }, { 1.0, 20, 101, 0, 0, 0, 30, 0 },
            Expect::SolvedNearTheFloor },
        // About a diagonal the view stays too far from square for every hypothesis: nothing wrong comes out.
        { "1080p, 24 degrees about a diagonal", { 960, 540 }, { 0.7, 24, 7, 0, 0, 0, 30, 45 }, Expect::Anything },
    };
    for (const Case& c : cases) {
        vyra::testing::SweepOptions options = optionsFor(c.plane, c.expect == Expect::Anything ? 1.0 : 1.5);
        vyra::testing::SweepOutcome outcome = vyra::testing::RunSweepCell(c.cell, options, payload);
        SCOPED_TRACE(std::string(c.name) + "\n" + vyra::testing::SweepTableHeader()
            + vyra::testing::SweepTableRow(c.cell, outcome));
        EXPECT_EQ(outcome.sessions, 1);
        EXPECT_EQ(outcome.wrong, 0);
        if (c.expect == Expect::Anything)
            continue;
        EXPECT_EQ(outcome.solved, 1);
        if (c.expect == Expect::SolvedNearTheFloor) {
            EXPECT_LE(outcome.medianSecondsToPayload(), 1.5 * vyra::testing::kFloorSecondsToPayload);
        }
    }
}

TEST(RobustnessSweep, FramesWithoutACodeDetectNothing)
{
    // The blank screen under the camera's noise, white balance and blur, through the frame and each pyramid level.
    struct Case {
        Plane plane;
        vyra::testing::SweepCell cell;
    };
    const Case cases[] = {
        { { 320, 240 }, { 0.8, 0, 0, 0.8, 3, 20, 30, {} } },
        { { 960, 540 }, { 1.0, 24, 33, 0, 4, 0, 30, 45 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vyra::testing::SweepTableRow(c.cell, {}));
        EXPECT_EQ(vyra::testing::CountFalseDetections(c.cell, optionsFor(c.plane, 1.0), 6), 0);
    }
}

}

TEST(RobustnessSweep, DiagnosisSeesTheHypothesisThatUndoesTheTilt)
{
    // 24 degrees about the horizontal: the 24-degree hypotheses turned by 90 degrees leave a square code in their
    // window, the unwarped one a code foreshortened by cos 24; the levels sit centred in their planes.
    auto payload = vyra::testing::textPayload("diagnosis");
    vyra::testing::SweepCell cell { 1.0, 24, 33, 0, 0, 0, 30, 0 };
    vyra::testing::SweepDiagnosis diagnosis
        = vyra::testing::DiagnoseSweepCell(cell, optionsFor({ 640, 360 }, 1.0), payload, 0, 2);
    SCOPED_TRACE(diagnosis.table());
    ASSERT_EQ(diagnosis.buffers.size(), 5u);
    const auto& frame = diagnosis.buffers[0].geometries;
    ASSERT_EQ(frame.size(), 9u);
    EXPECT_NEAR(frame[0].anisotropy, 1 / std::cos(24 * std::numbers::pi / 180), 0.005);
    int decoded = 0;
    for (const vyra::testing::GeometryFigures& g : frame) {
        if (g.tiltDegrees != 24 || (g.rotationDegrees != 90 && g.rotationDegrees != 270))
            continue;
        EXPECT_LT(g.anisotropy, 1.005);
        EXPECT_EQ(g.detected, 2);
        decoded += g.decodes;
    }
    EXPECT_GE(decoded, 2);
    const auto& level = diagnosis.buffers[1];
    // 1280 x 720 luma over 1.3, rounded up to 16: 992 x 560.
    EXPECT_EQ(level.width, 496);
    EXPECT_EQ(level.height, 280);
    EXPECT_EQ(level.left, 72);
    EXPECT_EQ(level.top, 40);
}
