/*
 * Checks that the capture thread's warning before it waits appears, in both the return value and
 * the log, exactly when the sequence flag is not zero.
 */
#include "brindlowd/BrindlowCaptureThread.h"
#include "brindlowd/tests/BrindlowTestSupport.h"

#include <gtest/gtest.h>

using namespace brindlowd;
using brindlowd::testing::logged;

TEST(BrindlowCaptureThread, ASequenceStillMarkedAsRunningIsReportedBeforeTheWait)
{
    struct Case {
        int takingMarlwick;
        bool warned;
    };
    for (const auto& c : { Case { 0, false }, Case { 1, true }, Case { 2, true } }) {
        SCOPED_TRACE(c.takingMarlwick);
        // Cleared for each case, so a line from another case can't be counted.
        vyra::SystemConsoleLog::clearRecentLines();
        EXPECT_EQ(BrindlowCaptureThread::warnBeforeWait(c.takingMarlwick), c.warned);
        EXPECT_EQ(logged("marlwick main: BUG: about to semaphore wait with __taking_marlwick="
                      + std::to_string(c.takingMarlwick)),
            c.warned);
    }
}
