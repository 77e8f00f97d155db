// A reduced robustness sweep: a few cells of the grid, run the way the scanner runs the reader. A wrong payload in
// any cell fails; the easy cells must be solved.
#include "companion/reader/tests/CodeStream.h"
#include "companion/reader/tests/RobustnessSweep.h"

#include <gtest/gtest.h>

namespace {

TEST(RobustnessSweep, ReducedGridSolvesWithoutAWrongPayload)
{
    auto payload = vyra::testing::textPayload("sweep: tilt, turn, blur, noise, balance");
    vyra::testing::SweepOptions options;
    options.width = 288;
    options.height = 256;
    options.maxSeconds = 1.5;
    struct Case {
        vyra::testing::SweepCell cell;
        bool mustSolve;
    };
    const Case cases[] = {
        { { 0.8, 0, 0, 0, 0, 0, 10 }, true },
        { { 0.8, 30, 120, 0.6, 2, 15, 10 }, true },
        // Too small to read: nothing, but certainly not a wrong payload.
        { { 0.3, 20, 250, 1.0, 4, 0, 10 }, false },
    };
    for (const Case& c : cases) {
        vyra::testing::SweepOutcome outcome = vyra::testing::RunSweepCell(c.cell, options, payload);
        SCOPED_TRACE(vyra::testing::SweepTableHeader() + vyra::testing::SweepTableRow(c.cell, outcome));
        EXPECT_EQ(outcome.sessions, 1);
        EXPECT_EQ(outcome.wrong, 0);
        if (c.mustSolve) {
            EXPECT_EQ(outcome.solved, 1);
        }
    }
}

}
