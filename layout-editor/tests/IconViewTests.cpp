/*
 * Exercises the icon views of the layout editor against simulated services: a watch centre, a
 * resource bundle and a task environment whose clock the tests advance. The first two tests drive
 * one icon view through layout and dragging. The others check where its picture comes from: the
 * round crop, the bundle, or a fetch from the watch with a placeholder shown meanwhile. The bundle
 * and the watch centre are shared by the whole process, so the fixture sets them up before each
 * test and puts them back afterwards.
 */
#include "layout-editor/UI/Vorpa/Views/MRWUILayoutClockView.h"
#include "layout-editor/UI/Vorpa/Views/MRWUIVeskResourceGrabberIconView.h"
#include "layout-editor/tests/GraphTestSupport.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Screen.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/WatchIconFetcher.h"

using namespace layouttest;

namespace {

class IconViewTest : public GraphTest {
protected:
    IconViewTest()
    {
        MRWUILayoutIconView::setResourceBundle(vyra::ResourceBundle::bundleWithHostPath(LAYOUT_EDITOR_RESOURCES));
        vyra::SimulatedWatchCenter::shared().reset();
    }
    ~IconViewTest() override
    {
        // Pending fetches finish here, while the watch centre and the bundle they may use are
        // still in place. Clearing either first would let leftover work run against an empty
        // setup.
        m_env.runUntilIdle();
        vyra::SimulatedWatchCenter::shared().reset();
        MRWUILayoutIconView::setResourceBundle(nullptr);
    }
    // Compares encoded PNG bytes, so two separately loaded copies of the same picture still match.
    // A null image is not a placeholder. The reference picture is loaded on the first call and
    // kept for later tests, so that call has to come while the bundle is set.
    static bool isPlaceholder(const vyra::ImagePtr& image)
    {
        static const auto placeholder = MRWUILayoutIconView::bundleImage("Default_Icon@2x");
        return image && placeholder && image->pngData().valueOr({}) == placeholder->pngData().valueOr({});
    }
    // Dereferences the encoding result directly, so it relies on the encoder succeeding for a
    // solid colour.
    static vyra::Data iconPNG(vyra::Color color) { return *vyra::Image::solid(color, { 80, 80 }, 1)->pngData(); }

    vyra::testing::TaskEnvironment m_env;
};

TEST_F(IconViewTest, FollowsTheLayoutOnWholePixels)
{
    struct Case {
        const char* name;
        MRWHexLayoutAttributes attributes;
        double scale;
        vyra::Point centre;
    };
    // The expected scale is the third attribute over 40, so 80 gives 2. Centres round to half
    // points: 23.8157 is 47.63 pixels, which becomes 48 and so 24.0, and the tie at 82.5 pixels
    // goes up to 41.5.
    const Case cases[] = {
        { "identity at 40", { 0, 0, 40, 0 }, 1, { 0, 0 } },
        { "a pressed icon", { 23.8157f, 41.25f, 40 * 0.884f, 0 }, 0.884, { 24.0, 41.5 } },
        { "half pixels at 2x", { 10.3f, 7.76f, 40, 0 }, 1, { 10.5, 8.0 } },
        { "negative", { -10.3f, -7.76f, 80, 0 }, 2, { -10.5, -8.0 } },
    };
    // The expected centres hold only on a screen with two pixels per point.
    ASSERT_EQ(vyra::Screen::mainScreen().scale(), 2);
    MRWUILayoutIconView view(vyra::Rect(0, 0, 40, 40));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One view serves all the cases, so each call has to replace the previous scale. If scales
        // compounded, the third case would still carry 0.884.
        view.applyLayoutAttributes(c.attributes);
        EXPECT_NEAR(view.transform().a, c.scale, 1e-6);
        EXPECT_NEAR(view.transform().d, c.scale, 1e-6);
        EXPECT_EQ(view.center(), c.centre);
    }
    // Coming back from the scale of 2 must give the exact identity, not just a value near 1.
    view.applyLayoutAttributes({ 0, 0, 40, 0 });
    EXPECT_TRUE(view.transform().isIdentity());
}

TEST_F(IconViewTest, LiftsFollowsTheFingerAndSettles)
{
    MRWUILayoutIconView view(vyra::Rect(0, 0, 40, 40));
    view.applyLayoutAttributes({ 47.5f, 0, 40, 0 });
    view.beginDraggingAtPoint({ 50, -40 });
    EXPECT_TRUE(view.isDragging());
    EXPECT_EQ(view.center(), (vyra::Point { 50, -40 }));
    EXPECT_DOUBLE_EQ(view.transform().a, 1.6);
    EXPECT_DOUBLE_EQ(view.alpha(), 0.9);
    // The layout may be reapplied during a drag, but the finger owns the position until the drag
    // ends.
    view.applyLayoutAttributes({ 0, 0, 40, 0 });
    EXPECT_EQ(view.center(), (vyra::Point { 50, -40 })) << "no move while dragging";
    view.dragToPoint({ 70, -20 });
    EXPECT_EQ(view.center(), (vyra::Point { 70, -20 }));
    view.endDraggingToLayoutAttributes({ 23.8157f, 41.25f, 40, 0 });
    // Lets the settling animation finish. The final centre follows the same half-point rounding as
    // an ordinary layout pass.
    m_env.advance(0.2);
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(view.center(), (vyra::Point { 24.0, 41.5 }));
    EXPECT_TRUE(view.transform().isIdentity());
    EXPECT_DOUBLE_EQ(view.alpha(), 1);
    view.setJiggling(true);
    EXPECT_TRUE(view.isJiggling());
}

TEST_F(IconViewTest, TheRoundCropIsFortyPointsAtTheScreensScale)
{
    auto square = vyra::Image::solid(vyra::Color::rgb(0, 0, 1), { 80, 80 }, 2);
    auto round = MRWUILayoutIconView::circleMaskImage(square);
    ASSERT_TRUE(round);
    // The input's scale of 2 does not carry over: 40 points times the screen scale of 2 gives 80
    // pixels, reported at scale 1.
    EXPECT_EQ(round->scale(), 1);
    EXPECT_EQ(round->size(), (vyra::Size { 80, 80 }));
    EXPECT_NEAR(round->pixelAt(40, 40).blue, 1, 0.02);
    // The circle has radius 40 around (40, 40). This pixel is 38 from the centre and stays opaque,
    // while (1, 1) is about 55 away and is cut.
    EXPECT_NEAR(round->pixelAt(40, 2).alpha, 1, 0.02);
    EXPECT_NEAR(round->pixelAt(1, 1).alpha, 0, 0.02) << "the corners are cut";
    EXPECT_NEAR(round->pixelAt(78, 78).alpha, 0, 0.02);
}

TEST_F(IconViewTest, TheClockIsTheRoundBundlePicture)
{
    auto clock = MRWUILayoutClockView::create();
    EXPECT_EQ(clock->frame(), vyra::Rect(0, 0, 40, 40));
    auto image = clock->imageView()->image();
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->pixelAt(1, 1).alpha, 0, 0.02);
    EXPECT_GT(image->pixelAt(40, 40).alpha, 0.9);

    // The frame is taken from the picture at creation, so a view made without a bundle is empty.
    MRWUILayoutIconView::setResourceBundle(nullptr);
    EXPECT_EQ(MRWUILayoutClockView::create()->frame(), vyra::Rect(0, 0, 0, 0)) << "no picture, no size";
}

TEST_F(IconViewTest, AnAppIconShowsThePlaceholderUntilFetchedThenComesFromTheCache)
{
    vyra::SimulatedWatchIdentity identity;
    identity.advertisedName = "Watch 0001";
    ASSERT_TRUE(vyra::SimulatedWatchCenter::shared().addWatch(identity).ok());
    ASSERT_TRUE(vyra::WatchIconFetcher::storeIcon("com.quelm.VeskMaps", 53, iconPNG(vyra::Color::rgb(0, 1, 0))).ok());
    auto first = MRWUIVeskResourceGrabberIconView::createWithBundleID("com.quelm.VeskMaps");
    EXPECT_EQ(first->bundleID(), "com.quelm.VeskMaps");
    EXPECT_EQ(first->frame(), vyra::Rect(0, 0, 40, 40));
    // Checked before any task has run, so the placeholder must be set during creation itself.
    EXPECT_TRUE(isPlaceholder(first->imageView()->image()));
    m_env.runUntilIdle();
    auto fetched = first->imageView()->image();
    ASSERT_TRUE(fetched);
    EXPECT_NEAR(fetched->pixelAt(40, 40).green, 1, 0.02);
    EXPECT_EQ(fetched->size(), (vyra::Size { 40, 40 }));

    // No tasks run between this creation and the checks, so a new fetch could not have delivered
    // the icon yet.
    auto second = MRWUIVeskResourceGrabberIconView::createWithBundleID("com.quelm.VeskMaps");
    ASSERT_TRUE(second->imageView()->image());
    EXPECT_NEAR(second->imageView()->image()->pixelAt(40, 40).green, 1, 0.02) << "at once, from the cache";
}

TEST_F(IconViewTest, ThePlaceholderUntilTheFetcherAnswers)
{
    struct Case {
        const char* name;
        bool watch;
        bool iconArrives;
        bool placeholderStays;
    };
    const Case cases[] = {
        { "the watch sends the icon", true, true, false },
        { "the watch has none", true, false, true },
        { "no watch answers in time", false, false, true },
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vyra::SystemConsoleLog::clearRecentLines();
        // A new identifier for each case keeps an icon stored or cached by an earlier case from
        // answering for this one.
        std::string app = "com.quelm.app" + std::to_string(++n);
        if (c.iconArrives) {
            ASSERT_TRUE(vyra::WatchIconFetcher::storeIcon(app, 53, iconPNG(vyra::Color::rgb(1, 0, 0))).ok());
        }
        if (c.watch) {
            vyra::SimulatedWatchIdentity identity;
            identity.advertisedName = "Watch 0001";
            ASSERT_TRUE(vyra::SimulatedWatchCenter::shared().addWatch(identity).ok());
        }
        auto view = MRWUIVeskResourceGrabberIconView::createWithBundleID(app);
        EXPECT_TRUE(isPlaceholder(view->imageView()->image()));
        // Goes one second past the timeout, so the case without a watch has given up by the time
        // it is checked.
        m_env.advance(MRWUIVeskResourceGrabberIconView::kFetchTimeout + 1);
        m_env.runUntilIdle();
        EXPECT_EQ(isPlaceholder(view->imageView()->image()), c.placeholderStays);
        // The error is expected exactly when the placeholder stays. The log was cleared at the
        // start of the case, so a match belongs to this view.
        EXPECT_EQ(logged("ERROR: failed to find icon for " + app), c.placeholderStays);
        // Removes this case's watch; otherwise the last case would find one to answer it.
        vyra::SimulatedWatchCenter::shared().reset();
    }
}

}
