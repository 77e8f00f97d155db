/*
 * Builds the instructions view from hand-made group specifiers and checks which labels it creates
 * and how it measures them. A group carries a list of entries, each with an optional header key
 * and an optional content key; the view turns these into one header label and a stack of content
 * labels. Layout is checked by asking for the height at a width first and then reading the label
 * frames.
 */
#include "OrlimbeTestSupport.h"

#include "platform/ui/Label.h"
#include "plugins/Orlimbe/AXBridgeShared.h"
#include "plugins/Orlimbe/InstructionsView.h"

using namespace vyra;

namespace {

using InstructionsViewTest = orlimbe::testing::OrlimbeTest;

// The keys in the entries are looked up in the string table named here, so the expected texts use
// the same table.
SpecifierPtr groupWith(Array content)
{
    auto group = Specifier::emptyGroupSpecifier();
    group->setProperty("table", Value("Orlimbe"));
    group->setProperty("content", Value(std::move(content)));
    return group;
}

// A null argument leaves the key out of the dictionary altogether, which is different from storing
// an empty string.
Value entry(const char* header, const char* content)
{
    Dictionary d;
    if (header)
        d["headerLabel"] = Value(header);
    if (content)
        d["contentLabel"] = Value(content);
    return Value(d);
}

TEST_F(InstructionsViewTest, HeadersAndContentStackBelowEachOtherAndAnEntryWithBothShowsItsHeader)
{
    auto view = std::make_shared<InstructionsView>();
    // Of the five entries, the first and third set the header, so the later one wins. The second
    // and fourth each add a content label; the third's content is dropped because it also has a
    // header, and the last adds nothing. Two content labels remain.
    view->initWithSpecifier(groupWith({ entry("SPEAKING_RATE", nullptr), entry(nullptr, "SENDRIK_FOOTER"),
        entry("VOLUME", "HINTS"), entry(nullptr, "ReduceMotionFooterText"), entry(nullptr, nullptr) }));
    ASSERT_TRUE(view->headerLabel());
    EXPECT_EQ(view->headerLabel()->text(), settingsLocString("VOLUME", "Orlimbe")) << "a later header replaces it";
    ASSERT_EQ(view->contentLabels().size(), 2u) << "the entry with both shows only its header";
    EXPECT_EQ(view->contentLabels()[0]->text(), settingsLocString("SENDRIK_FOOTER", "Orlimbe"));

    // Text starts 10 points inside the background inset, so x is 27 + 10 = 37. The same margins on
    // both sides leave at most 375 - 54 - 20 = 301 points for a label.
    double height = view->preferredHeightForWidth(375);
    EXPECT_DOUBLE_EQ(view->backgroundInset(), 27) << "a phone, outside a table";
    EXPECT_DOUBLE_EQ(view->contentLabels()[0]->frame().x(), 37);
    EXPECT_DOUBLE_EQ(view->contentLabels()[1]->frame().y(), view->contentLabels()[0]->frame().maxY());
    EXPECT_DOUBLE_EQ(height, std::round(view->contentLabels()[1]->frame().maxY()));
    EXPECT_LE(view->contentLabels()[0]->frame().width(), 375 - 2 * 27 - 20);
}

TEST_F(InstructionsViewTest, NoContentOrNoWidthTakesNoHeight)
{
    struct Case {
        const char* name;
        Array content;
        double width;
    };
    // The last case has real text, so its zero height comes from the width alone and not from
    // missing content.
    const Case cases[] = {
        { "empty content", {}, 375 },
        { "only empty entries", { entry(nullptr, nullptr) }, 375 },
        { "zero width", { entry(nullptr, "SENDRIK_FOOTER") }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = std::make_shared<InstructionsView>();
        view->initWithSpecifier(groupWith(c.content));
        EXPECT_DOUBLE_EQ(view->preferredHeightForWidth(c.width), 0);
    }
}

}
