/*
 * Checks that a text layer measures its string at the size set on the layer and shifts the line
 * sideways within its frame according to the alignment.
 */
#include "platform/ui/TextLayer.h"

#include <gtest/gtest.h>

using namespace vyra;

TEST(TextLayerTest, AlignmentPlacesTheLineInTheBoundsWidth)
{
    auto layer = TextLayer::create();
    layer->setFont(Font::named("DejaVu Sans", 20));
    // The layer's own size wins over the 20 carried by the font, so the text is measured at 11.
    layer->setFontSize(11);
    layer->setString("GOAL");
    EXPECT_DOUBLE_EQ(layer->fontSize(), 11);
    Size line = layer->preferredFrameSize();
    EXPECT_EQ(line, Font::named("DejaVu Sans", 11).measure("GOAL"));
    ASSERT_GT(line.width, 0);
    layer->setFrame({ 0, 0, 100, 20 });
    struct Case {
        const char* name;
        TextLayer::Alignment alignment;
        double x;
    } cases[] = {
        { "natural", TextLayer::Alignment::Natural, 0 },
        { "left", TextLayer::Alignment::Left, 0 },
        { "centred", TextLayer::Alignment::Center, (100 - line.width) / 2 },
        { "right", TextLayer::Alignment::Right, 100 - line.width },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        layer->setAlignmentMode(c.alignment);
        EXPECT_DOUBLE_EQ(layer->textOrigin().x, c.x);
        EXPECT_DOUBLE_EQ(layer->textOrigin().y, 0);
    }
}
