/*
 * Drives a press-state applier through presses, releases and scrolls on a simulated clock and
 * compares its layout attributes with the untouched layout. A delegate hands the applier the plain
 * attributes of a real hexagon layout, and the tests read the same layout directly as their
 * reference. Time passes only through the task environment, so each test sets a press, advances
 * the clock and then samples the result. The expected end values are scale factors on a 40-point
 * icon and pull factors toward the pressed centre.
 */
#include "layout-editor/UI/Vorpa/Models/MRWScrollableUniformHexLayout.h"
#include "layout-editor/UI/Vorpa/Views/MRWPressStateApplier.h"
#include "platform/runtime/TaskEnvironment.h"

#include <gtest/gtest.h>

namespace {

class LayoutDelegate : public MRWPressStateApplierDelegate {
public:
    MRWHexLayoutAttributes originalLayoutAttributesForHex(MRW::Hex hex) override
    {
        return layout.layoutAttributesForItemAtHex(hex);
    }
    // Counting the callbacks lets a test prove that the applier has gone quiet, which its
    // attributes alone can't show.
    void pressStateApplierDidUpdate() override { ++updates; }

    MRWScrollableUniformHexLayout layout { 40 };
    int updates = 0;
};

class PressStateApplierTest : public ::testing::Test {
protected:
    // The delegate is declared after the applier, but both exist by the time the constructor body
    // runs.
    PressStateApplierTest() { m_applier->setDelegate(m_delegate); }
    MRWHexLayoutAttributes at(MRW::Hex hex) const { return m_applier->layoutAttributesForHex(hex); }
    MRWHexLayoutAttributes unpressed(MRW::Hex hex) const
    {
        return m_delegate->layout.layoutAttributesForItemAtHex(hex);
    }
    double frame() const { return 1.0 / 60; }

    // Declared first so that it is destroyed last: the applier and delegate go away while the
    // simulated clock still exists.
    vyra::testing::TaskEnvironment m_env;
    std::shared_ptr<MRWPressStateApplier> m_applier = std::make_shared<MRWPressStateApplier>();
    std::shared_ptr<LayoutDelegate> m_delegate = std::make_shared<LayoutDelegate>();
};

TEST_F(PressStateApplierTest, AHeldPressSettlesOnItsTargets)
{
    EXPECT_FALSE(m_applier->isEnabled());
    m_applier->setPressedHex({ 1, 0 });
    EXPECT_TRUE(m_applier->isEnabled());
    EXPECT_EQ(at({ 1, 0 }), unpressed({ 1, 0 })) << "nothing moves at the instant of the press";
    // Three spring durations leave a remainder small enough for the 1e-3 tolerance below.
    m_env.advance(3 * m_applier->springDuration());
    struct Case {
        const char* name;
        MRW::Hex hex;
        float diameter;
        float pull; // how much of the vector to the pressed centre is kept
    };
    // The rows walk outward from the pressed hexagon at (1, 0). It ends at 40 * 0.884 = 35.36, its
    // direct neighbours at 40 * 0.97 = 38.8 with 96.1 % of their distance to it, and the second
    // ring keeps full size but 99 % of its distance.
    const Case cases[] = {
        { "the pressed icon shrinks to 88.4 %", { 1, 0 }, 40 * 0.884f, 1 },
        { "a neighbour shrinks and leans in", { 0, 0 }, 40 * 0.97f, 0.961f },
        { "another neighbour", { 1, 1 }, 40 * 0.97f, 0.961f },
        { "the second ring leans a little", { -1, 0 }, 40, 0.99f },
        { "three steps away is unchanged", { -2, 0 }, 40, 1 },
        { "far away is unchanged", { -3, 4 }, 40, 1 },
    };
    auto pressed = unpressed({ 1, 0 });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = at(c.hex), u = unpressed(c.hex);
        EXPECT_NEAR(a.diameter, c.diameter, 1e-3);
        // Positions are measured from the pressed icon's own centre, so for that icon the
        // difference is zero and its pull factor has no effect.
        EXPECT_NEAR(a.x, pressed.x + (u.x - pressed.x) * c.pull, 1e-3);
        EXPECT_NEAR(a.y, pressed.y + (u.y - pressed.y) * c.pull, 1e-3);
    }
    // Exact equality, unlike the tolerance above: outside the second ring the attributes must come
    // through unaltered, not merely close.
    EXPECT_EQ(at({ -2, 0 }), unpressed({ -2, 0 }));
}

TEST_F(PressStateApplierTest, AReleaseSpringsBackFromWhereItGotWithoutAJump)
{
    m_applier->setPressedHex({ 0, 1 });
    // Five frames are about 0.083 seconds, so the release catches the spring partway between 40
    // and 35.36.
    m_env.advance(5 * frame());
    float reached = at({ 0, 1 }).diameter;
    EXPECT_LT(reached, 40);
    EXPECT_GT(reached, 40 * 0.884f) << "released long before the spring got there";
    m_applier->clearPressedHex();
    // No time passes between release and reading, so the release must start from the reached value
    // and not from the full press.
    EXPECT_FLOAT_EQ(at({ 0, 1 }).diameter, reached);
    float previous = reached;
    for (int i = 0; i < 30; ++i) {
        m_env.advance(frame());
        float now = at({ 0, 1 }).diameter;
        // Growth must never reverse during these 30 frames, which also rules out a bounce past the
        // resting size followed by a return.
        EXPECT_GE(now, previous);
        EXPECT_LT(now - previous, 1.0f) << "frame " << i;
        previous = now;
    }
}

TEST_F(PressStateApplierTest, ExpiresOnceTheLastReleaseHasSettled)
{
    m_applier->setPressedHex({ 1, -1 });
    m_env.advance(0.2);
    m_applier->clearPressedHex();
    // Stops 0.05 seconds short of the spring's duration after the release; the next advance of 0.1
    // lands 0.05 seconds past it. Together they bracket the moment of expiry.
    m_env.advance(m_applier->springDuration() - 0.05);
    EXPECT_TRUE(m_applier->isEnabled());
    m_env.advance(0.1);
    EXPECT_FALSE(m_applier->isEnabled());
    EXPECT_EQ(at({ 1, -1 }), unpressed({ 1, -1 }));
    int updates = m_delegate->updates;
    m_env.advance(1);
    EXPECT_EQ(m_delegate->updates, updates) << "the display link stopped";
}

TEST_F(PressStateApplierTest, TwoPressesApplyInOrder)
{
    m_applier->setPressedHex({ 1, 0 });
    m_env.advance(0.3);
    float firstHeld = at({ 1, 0 }).diameter;
    // A second press without a clear in between: the applier itself has to release the first one.
    m_applier->setPressedHex({ -1, 0 });
    // The first press now springs back while the second one shrinks its icon.
    m_env.advance(0.3);
    EXPECT_GT(at({ 1, 0 }).diameter, firstHeld);
    EXPECT_LT(at({ -1, 0 }).diameter, 40);
    // The centre neighbours both: the older state shrinks it, the newer shrinks that result again.
    auto centre = at({ 0, 0 });
    EXPECT_LT(centre.diameter, 40);
    // Hexagon (2, 0) touches only the first press and is three steps from the second, so the
    // centre's smaller size must come from the second press.
    EXPECT_LT(centre.diameter, at({ 2, 0 }).diameter);
    m_env.advance(0.3);
    // Below 38.8 the icon is past what a mere neighbour reaches, so it is being treated as the
    // pressed one.
    EXPECT_LT(at({ -1, 0 }).diameter, 40 * 0.97f) << "only one press is active: the newest";
    m_applier->clearPressedHex();
    m_env.advance(m_applier->springDuration() + 0.1);
    EXPECT_FALSE(m_applier->isEnabled());
}

TEST_F(PressStateApplierTest, TheEffectFollowsAScroll)
{
    m_applier->setPressedHex({ 0, 0 });
    m_env.advance(3 * m_applier->springDuration());
    // The press has already settled, so a correct result needs the applier to ask the delegate for
    // fresh attributes and not reuse those from the time of the press.
    m_delegate->layout.setContentOffset({ 30, -12 });
    m_env.advance(frame());
    auto neighbour = at({ 1, 0 }), centre = unpressed({ 0, 0 }), plain = unpressed({ 1, 0 });
    EXPECT_FLOAT_EQ(centre.x, -30);
    EXPECT_NEAR(neighbour.x, centre.x + (plain.x - centre.x) * 0.961f, 1e-3);
    // Both icons share a row, so the pull is purely horizontal and the vertical scroll moves them
    // equally.
    EXPECT_NEAR(neighbour.y, centre.y, 1e-3);
}

TEST_F(PressStateApplierTest, WithoutADelegateEverythingIsZero)
{
    auto lonely = std::make_shared<MRWPressStateApplier>();
    lonely->setPressedHex({ 1, 0 });
    m_env.advance(0.5);
    EXPECT_EQ(lonely->layoutAttributesForHex({ 1, 0 }), MRWHexLayoutAttributes {});
    lonely->clearPressedHex();
    // Expiry depends on time alone and must also happen when no delegate supplies attributes.
    m_env.advance(lonely->springDuration() + 0.1);
    EXPECT_FALSE(lonely->isEnabled());
}

}
