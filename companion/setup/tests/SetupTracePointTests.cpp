/*
 * Compares the setup flow's trace points with what the kernel trace recorded, first by emitting
 * points directly, then by looking up page types by class name, which emits a point as a side
 * effect. The recording is static state shared by the tests, so it is emptied around each test and
 * again before each table row.
 */
#include "companion/setup/flow/BRVSetupPageTypeCode.h"
#include "companion/setup/flow/BRVSetupTracePoint.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/KernelTrace.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class SetupTracePointTest : public ::testing::Test {
protected:
    void SetUp() override { KernelTrace::clear(); }
    void TearDown() override { KernelTrace::clear(); }
    vyra::testing::TaskEnvironment env;
};

TEST_F(SetupTracePointTest, EveryPointIsRecordedUnderTheSetupBaseWithZeroArguments)
{
    const BRVSetupTracePoint points[] = { BRVSetupTracePairingCodeParsed, BRVSetupTracePagePush,
        BRVSetupTraceStartTapped, BRVSetupTraceAccountSignInAnswered };
    for (auto point : points)
        BRVSetupTraceEmit(point);

    auto recorded = KernelTrace::recordedPoints();
    // Has to stop the test on a mismatch: the loop below indexes points by the recorded count, so
    // an extra entry would read past its end.
    ASSERT_EQ(recorded.size(), std::size(points));
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(recorded[i].code, kBRVSetupTraceBase + points[i]) << i;
        for (auto argument : recorded[i].arguments)
            EXPECT_EQ(argument, 0u) << i;
    }
    // Entry 2 is BRVSetupTraceStartTapped. The literal catches a changed base or point value,
    // which the loop misses because it computes from the same constants.
    EXPECT_EQ(recorded[2].code, 0x2BBA009Cu);
}

TEST_F(SetupTracePointTest, PageTypesOfTracedPagesEmitTheirPointAndOthersNone)
{
    struct Case {
        const char* className;
        std::optional<uint32_t> point;
    };
    for (auto& c : std::vector<Case> {
             { "BRVPindleCaptureViewController", std::nullopt },
             { "BRVTermsConditionsController", 0x98 },
             { "BRVVokkaOptinViewController", 0xB0 },
             { "BRVPasscodeCreateComplexViewController", 0xBC },
             { "BRVSetupFinishedViewController", 0xC4 },
             { "BRVGandleWristSelectionController", std::nullopt },
         }) {
        KernelTrace::clear();
        // The returned type is ignored. For BRVTermsConditionsController the trace must then hold
        // one code, the base plus 0x98.
        BRVSetupPageTypeForClassName(c.className);
        auto codes = KernelTrace::recordedCodes();
        if (c.point)
            EXPECT_EQ(codes, std::vector<uint32_t>({ kBRVSetupTraceBase + *c.point })) << c.className;
        else
            EXPECT_TRUE(codes.empty()) << c.className;
    }
}

}
