#include "platform/watch/PairingCodeRenderer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vyra;

namespace {

TEST(PairingCodeRenderer, CyclesCodeFramesAtItsRate)
{
    std::vector<uint8_t> payload(110, 'a');
    auto code = PairingCodeRenderer::forPayload(payload, 10);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->codeFrameCount(), 32u);
    EXPECT_EQ(code->codeFrameAt(0.05), 0u);
    EXPECT_EQ(code->codeFrameAt(0.15), 1u);
    EXPECT_EQ(code->codeFrameAt(3.25), 0u); // 32 frames later
    // An exposure across a change sees both frames, weighted by time.
    auto shown = code->codeFramesDuring(0.09, 0.02);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 0u);
    EXPECT_NEAR(shown[0].second, 0.5, 1e-9);
    EXPECT_EQ(shown[1].first, 1u);
    auto inside = code->codeFramesDuring(0.01, 0.02);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_NEAR(inside[0].second, 1.0, 1e-9);
    // Off the code's square the screen is blank.
    EXPECT_EQ(code->valueAt(0, 170, 0), 0.0f);
    EXPECT_NE(code->valueAt(0, 0.5, 0.5), 0.0f);
}

}
