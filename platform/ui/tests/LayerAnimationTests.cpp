/*
 * Exercises layers from geometry and tree order through animation to drawing. Most tests add an
 * animation, move the clock of a TaskEnvironment forward by hand and compare the presentation
 * values with numbers worked out from the timing. Model values, which animations leave alone, are
 * checked separately from presentation values. Completions and delegate calls are collected in
 * local state and read after the clock or the task queue has run. The last tests render layer
 * trees into image contexts and probe pixels, once in the middle of a fade.
 */
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/AnimationGroup.h"
#include "platform/ui/BasicAnimation.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeyframeAnimation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/SpringAnimation.h"
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

using namespace vyra;

namespace {

// Reads the animated value, not the model's. The key path must yield a double; std::get throws for
// another type.
double opacityOf(const LayerPtr& layer)
{
    return std::get<double>(*layer->presentationValueForKeyPath("opacity"));
}

// Counts starts and keeps the finished flag of each stop in order, so a test can see both how
// often and how an animation ended.
class RecordingDelegate : public AnimationDelegate {
public:
    void animationDidStart(Animation&) override { ++starts; }
    void animationDidStop(Animation&, bool finished) override { stops.push_back(finished); }
    int starts = 0;
    std::vector<bool> stops;
};

}

TEST(LayerGeometry, FrameFollowsPositionAnchorAndBounds)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    layer->setFrame({ 10, 20, 100, 50 });
    // The default anchor is the middle of the bounds: 10 + 100 / 2 = 60 and 20 + 50 / 2 = 45.
    EXPECT_EQ(layer->position(), (Point { 60, 45 }));
    EXPECT_EQ(layer->bounds(), Rect(0, 0, 100, 50));
    // Moving the anchor keeps the position at (60, 45), so the frame's origin moves there instead.
    layer->setAnchorPoint({ 0, 0 });
    EXPECT_EQ(layer->frame(), Rect(60, 45, 100, 50));
    // Scaling happens around the anchor, now the top left corner, so the origin stays and only the
    // size doubles.
    layer->setTransform(AffineTransform::scale(2, 2));
    EXPECT_EQ(layer->frame(), Rect(60, 45, 200, 100));
}

TEST(LayerTree, SublayersKeepOrderAndMoveBetweenParents)
{
    vyra::testing::TaskEnvironment env;
    auto a = Layer::create(), b = Layer::create(), c = Layer::create(), other = Layer::create();
    a->addSublayer(b);
    a->insertSublayer(c, 0);
    EXPECT_EQ(a->sublayers(), (std::vector<LayerPtr> { c, b }));
    // Adding a layer to a new parent takes it out of the old one, so it is never in two lists.
    other->addSublayer(b);
    EXPECT_EQ(a->sublayers(), (std::vector<LayerPtr> { c }));
    EXPECT_EQ(b->superlayer(), other);
    b->addSublayer(other); // would make a cycle
    EXPECT_TRUE(b->sublayers().empty());
    c->removeFromSuperlayer();
    EXPECT_TRUE(a->sublayers().empty());
    EXPECT_EQ(c->superlayer(), nullptr);
}

TEST(LayerAnimation, PresentationIsHalfwayAtHalfTimeAndCompletionWaitsForTheClock)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto fade = BasicAnimation::create("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(2);
    fade->setDelegate(delegate);
    std::vector<bool> completions;
    fade->setCompletion([&](bool finished) { completions.push_back(finished); });
    // The model gets the end value before the animation is added, so the layer stays at 1 once the
    // animation is gone.
    layer->setOpacity(1);
    layer->addAnimation(fade, "fade");

    EXPECT_EQ(layer->opacity(), 1); // the model value is set at once
    EXPECT_NEAR(opacityOf(layer), 0, 1e-9);
    // One of two seconds: the default pacing here is linear, so the value is exactly halfway.
    env.advance(1);
    EXPECT_NEAR(opacityOf(layer), 0.5, 1e-9);
    EXPECT_NEAR(layer->presentationLayer()->opacity(), 0.5, 1e-9);
    EXPECT_EQ(delegate->starts, 1);
    // The clock stands at 1.99 seconds, just short of the end; the next step takes it to 2.01.
    env.advance(0.99);
    EXPECT_TRUE(completions.empty());
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> { "fade" }));
    env.advance(0.02);
    EXPECT_EQ(completions, (std::vector<bool> { true }));
    EXPECT_EQ(delegate->stops, (std::vector<bool> { true }));
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(opacityOf(layer), 1);
}

TEST(LayerAnimation, RemovedOrReplacedAnimationsStopUnfinished)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    std::vector<std::string> events;
    auto first = BasicAnimation::create("position");
    first->setToValue(Point { 100, 0 });
    first->setDuration(1);
    first->setCompletion([&](bool f) { events.push_back(f ? "first finished" : "first stopped"); });
    layer->addAnimation(first, "move");
    auto second = BasicAnimation::create("position");
    second->setToValue(Point { 0, 100 });
    second->setDuration(1);
    second->setCompletion([&](bool f) { events.push_back(f ? "second finished" : "second stopped"); });
    // The same key replaces the first animation, whose completion then reports false.
    layer->addAnimation(second, "move");
    env.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string> { "first stopped" }));
    layer->removeAnimationForKey("move");
    env.runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string> { "first stopped", "second stopped" }));
    // Runs past both durations to show that a stopped animation does not report a second time.
    env.advance(2);
    EXPECT_EQ(events.size(), 2u);
}

TEST(LayerAnimation, ForwardsFillHoldsTheEndValue)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    auto grow = BasicAnimation::create("bounds.size.width");
    grow->setFromValue(10.0);
    grow->setToValue(30.0);
    grow->setDuration(1);
    // Holding the end value takes both settings: the animation must stay on the layer, and its
    // fill must extend beyond its duration.
    grow->setRemovedOnCompletion(false);
    grow->setFillMode(Animation::FillMode::Forwards);
    layer->addAnimation(grow, "grow");
    env.advance(5);
    EXPECT_EQ(layer->presentationLayer()->bounds().width(), 30);
    // The animation changes only the presentation; the model's width was never set.
    EXPECT_EQ(layer->bounds().width(), 0);
    EXPECT_EQ(layer->animationKeys().size(), 1u);
}

TEST(LayerAnimation, ImplicitAnimationsAndTransactionCompletion)
{
    vyra::testing::TaskEnvironment env;
    auto root = Layer::create();
    auto layer = Layer::create();
    // The layer needs a superlayer, because a change to a layer without one is not animated
    // implicitly, as the root shows below.
    root->addSublayer(layer);
    bool done = false;
    Transaction::begin();
    Transaction::setAnimationDuration(1);
    // Linear timing makes the value at half time exactly 0.5; an easing curve need not.
    Transaction::setAnimationTimingFunction(TimingFunction::named(TimingFunction::Name::Linear));
    Transaction::setCompletionBlock([&] { done = true; });
    layer->setOpacity(0);
    Transaction::commit();
    // The model changes at once, while the implicit animation is filed under the name of the
    // changed property.
    EXPECT_EQ(layer->opacity(), 0);
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> { "opacity" }));
    env.advance(0.5);
    EXPECT_NEAR(opacityOf(layer), 0.5, 1e-9);
    EXPECT_FALSE(done);
    // The clock is now at 1.1 seconds, past the transaction's duration of 1, so its completion has
    // run.
    env.advance(0.6);
    EXPECT_TRUE(done);

    // Disabled actions change at once; a layer outside any tree never animates implicitly.
    Transaction::begin();
    Transaction::setDisableActions(true);
    layer->setOpacity(1);
    Transaction::commit();
    EXPECT_TRUE(layer->animationKeys().empty());
    root->setOpacity(0.5);
    EXPECT_TRUE(root->animationKeys().empty());

    // Without animations the completion runs right after the commit.
    bool empty = false;
    Transaction::begin();
    Transaction::setCompletionBlock([&] { empty = true; });
    Transaction::commit();
    env.runUntilIdle();
    EXPECT_TRUE(empty);
}

TEST(LayerAnimation, KeyframesFollowKeyTimes)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    auto keys = KeyframeAnimation::create("position.x");
    keys->setValues({ 0.0, 100.0, 50.0 });
    // Key times are fractions of the duration: 0.25 of 4 seconds puts the value 100 at 1 second.
    // Half a second in, x is halfway to it, at 50.
    keys->setKeyTimes({ 0, 0.25, 1 });
    keys->setDuration(4);
    layer->addAnimation(keys);
    env.advance(0.5);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 50, 1e-9);
    env.advance(0.5);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 100, 1e-9);
    // At 2.5 seconds the fraction is 0.625, halfway between the keys 0.25 and 1, so x is halfway
    // from 100 to 50.
    env.advance(1.5);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 75, 1e-9);

    auto discrete = KeyframeAnimation::create("opacity");
    discrete->setValues({ 0.0, 1.0 });
    // Discrete mode jumps between values instead of blending. Without key times two values share
    // the duration equally, so 0.6 lies in the second half.
    discrete->setCalculationMode(KeyframeAnimation::CalculationMode::Discrete);
    discrete->setDuration(1);
    layer->addAnimation(discrete, "blink");
    EXPECT_EQ(opacityOf(layer), 0);
    env.advance(0.6);
    EXPECT_EQ(opacityOf(layer), 1);
}

TEST(LayerAnimation, SpringOvershootsAndSettlesOnTheTarget)
{
    vyra::testing::TaskEnvironment env;
    auto spring = SpringAnimation::create("position.y");
    // Little damping against a high stiffness makes the spring swing past its target, which the
    // peak above 1.05 confirms.
    spring->setDamping(5);
    spring->setStiffness(200);
    spring->setFromValue(0.0);
    spring->setToValue(100.0);
    double settle = spring->settlingDuration();
    EXPECT_GT(settle, 0.5);
    EXPECT_LT(settle, 5);
    double peak = 0;
    for (double t = 0; t < settle; t += 0.01)
        peak = std::max(peak, spring->springProgress(t));
    EXPECT_GT(peak, 1.05);
    EXPECT_NEAR(spring->springProgress(settle), 1, 0.002);

    spring->setDuration(settle);
    bool finished = false;
    spring->setCompletion([&](bool f) { finished = f; });
    auto layer = Layer::create();
    // The model rests at the target, so y is exactly 100 after the animation ends, not just close
    // to it.
    layer->setPosition({ 0, 100 });
    layer->addAnimation(spring, "bounce");
    env.advance(settle / 10);
    double early = layer->presentationLayer()->position().y;
    EXPECT_GT(early, 0);
    EXPECT_NE(early, 100);
    env.advance(settle);
    EXPECT_TRUE(finished);
    EXPECT_EQ(layer->presentationLayer()->position().y, 100);
}

TEST(LayerAnimation, SpringSettlingTimeFollowsTheEpsilon)
{
    // Heavily damped: the spring creeps towards its target, so a looser epsilon settles much earlier.
    auto spring = SpringAnimation::create("position");
    spring->setMass(3);
    spring->setStiffness(1000);
    // The damping ratio is 500 / (2 * sqrt(3 * 1000)), about 4.6. Above 1 a spring does not
    // oscillate.
    spring->setDamping(500);
    double loose = spring->settlingDurationForEpsilon(0.015);
    double tight = spring->settlingDurationForEpsilon(0.001);
    // settlingDuration is the settling time for an epsilon of 0.001.
    EXPECT_EQ(tight, spring->settlingDuration());
    EXPECT_LT(loose, tight);
    for (auto [epsilon, settle] : { std::pair { 0.015, loose }, std::pair { 0.001, tight } }) {
        SCOPED_TRACE(epsilon);
        // Brackets the settling time from both sides: one sixtieth of a second earlier the error
        // still exceeds epsilon, and from then on, sampled over two seconds, it stays within it.
        EXPECT_GT(std::abs(1 - spring->springProgress(settle - 1.0 / 60)), epsilon);
        for (double t = settle; t < settle + 2; t += 0.05)
            EXPECT_LE(std::abs(1 - spring->springProgress(t)), epsilon);
    }
}

TEST(LayerAnimation, GroupsRunChildrenOnTheirTimeline)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    auto fade = BasicAnimation::create("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(1);
    auto move = BasicAnimation::create("position.x");
    move->setFromValue(0.0);
    move->setToValue(10.0);
    // Counted from the start of the group, so the move runs from second 1 to second 2.
    move->setBeginTime(1);
    move->setDuration(1);
    auto group = AnimationGroup::create();
    group->setAnimations({ fade, move });
    group->setDuration(2);
    bool done = false;
    group->setCompletion([&](bool) { done = true; });
    // A model x outside the move's range of 0 to 10 shows whether the move is in effect: before
    // second 1 the presentation must still read 50.
    layer->setPosition({ 50, 0 });
    layer->addAnimation(group, "both");
    env.advance(0.5);
    EXPECT_NEAR(opacityOf(layer), 0.5, 1e-9);
    EXPECT_EQ(layer->presentationLayer()->position().x, 50);
    // At 1.5 seconds the fade is over and the move is halfway, but the group, two seconds long,
    // has not completed.
    env.advance(1);
    EXPECT_EQ(opacityOf(layer), 1);
    EXPECT_NEAR(layer->presentationLayer()->position().x, 5, 1e-9);
    EXPECT_FALSE(done);
    env.advance(0.6);
    EXPECT_TRUE(done);
}

TEST(LayerAnimation, RepeatingAndAutoreversing)
{
    vyra::testing::TaskEnvironment env;
    auto layer = Layer::create();
    auto spin = BasicAnimation::create("transform.rotation");
    spin->setFromValue(0.0);
    spin->setToValue(1.0);
    spin->setDuration(1);
    spin->setAutoreverses(true);
    spin->setRepeatCount(std::numeric_limits<double>::infinity());
    layer->addAnimation(spin, "spin");
    // Each cycle is one second forward and one back; at 1.5 seconds the value is halfway back, at
    // 0.5.
    env.advance(1.5);
    EXPECT_NEAR(std::get<double>(*layer->presentationValueForKeyPath("transform.rotation")), 0.5, 1e-9);
    env.advance(100);
    EXPECT_EQ(layer->animationKeys().size(), 1u); // for ever
    // An endless animation does not finish by itself, so it is removed and the queue drained
    // before the test ends.
    layer->removeAllAnimations();
    env.runUntilIdle();
}

TEST(DisplayLinkTest, TicksSixtyTimesASecondUntilInvalidated)
{
    vyra::testing::TaskEnvironment env;
    int frames = 0;
    double lastTimestamp = 0;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        ++frames;
        lastTimestamp = l.timestamp();
    });
    link->addToRunLoop();
    // The tiny extra keeps rounding from pushing the 60th tick, due at 1 second, beyond the
    // advanced time.
    env.advance(1.0 + 1e-9);
    EXPECT_EQ(frames, 60);
    EXPECT_NEAR(lastTimestamp, env.now(), 1e-6);
    link->setPaused(true);
    env.advance(1);
    EXPECT_EQ(frames, 60);
    link->setPaused(false);
    // One more second at 30 frames takes the count from 60 to 90; the paused second added nothing.
    link->setPreferredFramesPerSecond(30);
    env.advance(1.0 + 1e-9);
    EXPECT_EQ(frames, 90);
    link->invalidate();
    env.advance(1);
    EXPECT_EQ(frames, 90);
}

TEST(LayerRendering, SublayersDrawAtTheirFramesWithCornersBordersAndShapes)
{
    vyra::testing::TaskEnvironment env;
    auto root = Layer::create();
    root->setFrame({ 0, 0, 40, 40 });
    root->setBackgroundColor(Color::whiteColor());
    auto box = Layer::create();
    box->setFrame({ 10, 10, 20, 20 });
    box->setBackgroundColor(Color::rgb(1, 0, 0));
    box->setCornerRadius(6);
    box->setBorderWidth(2);
    box->setBorderColor(Color::rgb(0, 0, 1));
    root->addSublayer(box);
    auto gradient = GradientLayer::create();
    gradient->setFrame({ 0, 35, 40, 5 });
    // Equal colours make the expected pixel independent of the gradient's direction.
    gradient->setColors({ Color::black(), Color::black() });
    root->addSublayer(gradient);
    auto ring = ShapeLayer::create();
    ring->setFrame({ 0, 0, 10, 10 });
    ring->setPath(BezierPath::rect({ 0, 0, 10, 10 }));
    ring->setFillColor(Color::rgb(0, 1, 0));
    root->addSublayer(ring);

    auto context = GraphicsContext::createImageContext({ 40, 40 });
    root->renderInContext(*context);
    auto image = context->makeImage();
    // Compares the three colour channels with a margin of 0.02 and ignores alpha.
    auto near = [](Color a, Color b) {
        return std::abs(a.red - b.red) < 0.02 && std::abs(a.green - b.green) < 0.02 && std::abs(a.blue - b.blue) < 0.02;
    };
    EXPECT_TRUE(near(image->pixelAt(20, 20), Color::rgb(1, 0, 0)));
    // Row 10 is the box's top row, inside the border of width 2.
    EXPECT_TRUE(near(image->pixelAt(20, 10), Color::rgb(0, 0, 1))); // border
    // The box starts at this pixel, but it lies outside the corner's radius of 6, so the white
    // root shows.
    EXPECT_TRUE(near(image->pixelAt(10, 10), Color::whiteColor())); // rounded corner
    EXPECT_TRUE(near(image->pixelAt(20, 37), Color::black()));
    EXPECT_TRUE(near(image->pixelAt(5, 5), Color::rgb(0, 1, 0)));
    EXPECT_TRUE(near(image->pixelAt(35, 5), Color::whiteColor()));

    // Half-way through a fade the sublayer is drawn half transparent.
    auto fade = BasicAnimation::create("opacity");
    fade->setFromValue(0.0);
    fade->setToValue(1.0);
    fade->setDuration(1);
    box->addAnimation(fade, "fade");
    env.advance(0.5);
    // A fresh context, so the earlier fully opaque drawing does not lie under this one. Half red
    // over white gives (1, 0.5, 0.5).
    auto mid = GraphicsContext::createImageContext({ 40, 40 });
    root->renderInContext(*mid);
    EXPECT_TRUE(near(mid->makeImage()->pixelAt(20, 20), Color::rgb(1, 0.5, 0.5)));
}

TEST(LayerRendering, StrokeEndDrawsPartOfTheStroke)
{
    vyra::testing::TaskEnvironment env;
    auto line = ShapeLayer::create();
    line->setFrame({ 0, 0, 100, 10 });
    BezierPath path;
    path.moveTo({ 0, 5 });
    path.lineTo({ 100, 5 });
    line->setPath(path);
    // Without a fill only the stroke leaves ink, so alpha alone tells where the line was drawn.
    line->setFillColor(std::nullopt);
    line->setStrokeColor(Color::black());
    line->setLineWidth(4);
    // The stroke stops at x 50, half of its length: the pixel at 25 is inked and the one at 75
    // stays clear.
    line->setStrokeEnd(0.5);
    auto context = GraphicsContext::createImageContext({ 100, 10 });
    line->renderInContext(*context);
    auto image = context->makeImage();
    EXPECT_GT(image->pixelAt(25, 5).alpha, 0.9);
    EXPECT_LT(image->pixelAt(75, 5).alpha, 0.1);
}
