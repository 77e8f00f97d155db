/*
 * Renders small view trees to PNG files, loads each file back and judges the result by its pixels.
 * Both tests take the same path: build the views, call ViewRenderer::renderPNG into the temporary
 * directory, read with Image::loadPNG, then probe colours. The first test renders at scale 2 and
 * samples chosen points plus the ink of two text lines. The second renders a single label at scale
 * 1 and measures where its ink lies. Shapes and colours are chosen so that a wrong drawing step
 * changes a probed pixel.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextLayout.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewRenderer.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// Draws a caption the way a label does: its text laid out in its bounds.
class CaptionView : public View {
public:
    CaptionView(const Rect& frame, AttributedString text)
        : View(frame)
        , m_text(std::move(text))
    {
    }
    void drawRect(GraphicsContext& context, const Rect& rect) override
    {
        TextLayout::Options options;
        options.width = rect.width();
        options.alignment = TextAlignment::Center;
        // The layout is as wide as the rect, so centring happens between the rect's left and right
        // edges.
        TextLayout(m_text, options).draw(context, rect.origin);
    }

private:
    AttributedString m_text;
};

// Alpha is not compared. The margin of 0.03 is about 7 steps of an 8-bit channel, enough to absorb
// rounding on the way through the PNG.
bool near(Color a, Color b)
{
    return std::abs(a.red - b.red) < 0.03 && std::abs(a.green - b.green) < 0.03 && std::abs(a.blue - b.blue) < 0.03;
}

}

TEST(GraphicsViewRenderer, DrawsBackgroundsSubviewsLayersAndTextToPNG)
{
    vyra::testing::TaskEnvironment env;
    vyra::testing::ScopedRoot root;
    auto screen = std::make_shared<View>(Rect(0, 0, 320, 160));
    screen->setBackgroundColor(Color::black());

    auto pill = std::make_shared<View>(Rect(20, 90, 120, 50));
    pill->setBackgroundColor(Color::orange());
    // Half of the height of 50, so both ends of the pill are half circles.
    pill->layer()->setCornerRadius(25);
    pill->layer()->setBorderWidth(2);
    pill->layer()->setBorderColor(Color::whiteColor());
    screen->addSubview(pill);

    // Covers the whole screen and is added after the pill, so if it were drawn, green would
    // replace the pill and the background.
    auto hidden = std::make_shared<View>(Rect(0, 0, 320, 160));
    hidden->setBackgroundColor(Color::rgb(0, 1, 0));
    hidden->setHidden(true);
    screen->addSubview(hidden);

    auto clipper = std::make_shared<View>(Rect(200, 90, 40, 40));
    clipper->setClipsToBounds(true);
    // The frame is relative to the clipper: on the screen it spans x 220 to 280 and y 110 to 170,
    // of which clipping leaves 220 to 240 and 110 to 130.
    auto inner = std::make_shared<View>(Rect(20, 20, 60, 60));
    inner->setBackgroundColor(Color::rgb(0, 0, 1));
    clipper->addSubview(inner);
    screen->addSubview(clipper);

    auto faded = std::make_shared<View>(Rect(260, 90, 40, 40));
    faded->setBackgroundColor(Color::whiteColor());
    // Half of white over the black screen gives the mid grey expected below.
    faded->setAlpha(0.5);
    screen->addSubview(faded);

    TextAttributes title;
    title.font = Font::boldSystemFont(24);
    title.foregroundColor = Color::whiteColor();
    AttributedString text("Pair your watch", title);
    TextAttributes body;
    body.font = Font::systemFont(15);
    body.foregroundColor = Color::lightGray();
    text.append("\nHold your phone over the watch face.", body);
    // The caption ends at y 80, above the shapes that start at y 90, so its rows hold no other
    // ink.
    screen->addSubview(std::make_shared<CaptionView>(Rect(0, 10, 320, 70), text));

    auto path = ContainerPaths::ensureDirectory(ContainerPaths::temporaryDirectory()) / "screen.png";
    ASSERT_TRUE(ViewRenderer::renderPNG(*screen, path, 2).ok());
    auto image = Image::loadPNG(path);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ((*image)->pixelWidth(), 640);
    EXPECT_EQ((*image)->pixelHeight(), 320);
    // Takes points and looks up the pixel at twice the coordinates, so (80, 90.5) reads pixel
    // (160, 181), inside the border's rows 180 to 183.
    auto at = [&](double x, double y) { return (*image)->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    EXPECT_TRUE(near(at(80, 115), Color::orange()));
    // The corner's arc is centred on (45, 115); this point is about 34 away from it, beyond the
    // radius of 25.
    EXPECT_TRUE(near(at(21, 91), Color::black())); // outside the rounded corner
    EXPECT_TRUE(near(at(80, 90.5), Color::whiteColor())); // border
    EXPECT_TRUE(near(at(230, 125), Color::rgb(0, 0, 1)));
    // Inside the inner view's own frame but to the right of the clipper's edge at x 240.
    EXPECT_TRUE(near(at(250, 125), Color::black())); // clipped away
    EXPECT_TRUE(near(at(280, 110), Color::white(0.5)));
    EXPECT_TRUE(near(at(5, 85), Color::black())); // the hidden view draws nothing

    // The title leaves white ink in its line, the body grey ink in the next.
    int titleInk = 0, bodyInk = 0;
    Font titleFont = *title.font;
    // Rows are pixels: the caption's top at 10 points is row 20, and the title's line ends one
    // line height further down.
    for (int y = 20; y < static_cast<int>((10 + titleFont.lineHeight()) * 2); ++y) {
        for (int x = 0; x < 640; ++x)
            titleInk += (*image)->pixelAt(x, y).red > 0.9;
    }
    // Starts at the row where the title loop stopped, so no row is counted twice, and ends at the
    // caption's bottom, 80 points or row 160.
    for (int y = static_cast<int>((10 + titleFont.lineHeight()) * 2); y < 160; ++y) {
        for (int x = 0; x < 640; ++x)
            bodyInk += near((*image)->pixelAt(x, y), Color::lightGray());
    }
    // Lower bounds rather than exact counts, since the number of inked pixels depends on glyph
    // shapes and edge smoothing.
    EXPECT_GT(titleInk, 500);
    EXPECT_GT(bodyInk, 200);
    // Setting the variable to a path keeps a copy of the picture for viewing; a failed write does
    // not fail the test.
    if (const char* keep = std::getenv("VYRA_KEEP_RENDER"))
        (void)(*image)->writePNG(keep);
}

TEST(GraphicsViewRenderer, ACentredLabelWiderThanItsTextDrawsTextAndShadowInItsMiddle)
{
    vyra::testing::ScopedRoot root;
    auto screen = std::make_shared<View>(Rect(0, 0, 200, 40));
    screen->setBackgroundColor(Color::whiteColor());
    auto label = std::make_shared<Label>(Rect(0, 0, 200, 40));
    label->setText("Sign In");
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::black());
    label->setShadowColor(Color::rgb(1, 0, 0));
    // No horizontal offset, so text and shadow must share one middle; the vertical shift leaves
    // some red uncovered by the black text.
    label->setShadowOffset({ 0, -1 });
    screen->addSubview(label);
    auto path = ContainerPaths::ensureDirectory(ContainerPaths::temporaryDirectory()) / "label.png";
    ASSERT_TRUE(ViewRenderer::renderPNG(*screen, path, 1).ok());
    auto image = Image::loadPNG(path);
    ASSERT_TRUE(image.ok()) << image.error();
    // The ink of the text and of its shadow, each as the span of columns it covers.
    int textLeft = 200, textRight = -1, shadowLeft = 200, shadowRight = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            auto pixel = (*image)->pixelAt(x, y);
            // Black is low in red and green, the shadow is high in red only. The white background
            // and pale smoothed edges match neither branch and do not widen a span.
            if (pixel.red < 0.3 && pixel.green < 0.3) {
                textLeft = std::min(textLeft, x);
                textRight = std::max(textRight, x);
            } else if (pixel.red > 0.7 && pixel.green < 0.3) {
                shadowLeft = std::min(shadowLeft, x);
                shadowRight = std::max(shadowRight, x);
            }
        }
    }
    // The right ends start at -1 and stay there when no pixel matched, so missing ink stops the
    // test before the middles are computed.
    ASSERT_GE(textRight, 0);
    ASSERT_GE(shadowRight, 0);
    // A span from 70 to 129, for example, has its middle at 99.5, well within 3 columns of the
    // centre.
    EXPECT_NEAR((textLeft + textRight) / 2.0, 100, 3);
    EXPECT_NEAR((shadowLeft + shadowRight) / 2.0, 100, 3);
}
