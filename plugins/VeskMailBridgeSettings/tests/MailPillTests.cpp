/*
 * Checks the address label pills at the Large content size: which label text fits a given width,
 * when a pill image is reused, and how two pills are stacked into one icon. The expected sizes
 * come from measuring the font or asking for default widths at run time, so the tests hold no
 * fixed glyph sizes. Cache checks compare the returned images themselves, not their pixels, so a
 * rebuilt but identical image counts as a different one.
 */
#include "MailTestSupport.h"

#include "MFAddressLabelPills.h"
#include "MFMailPlugInBundle.h"
#include "platform/ui/Font.h"

#include <filesystem>

using namespace mailtest;
using vyra::ContentSizeCategory;

namespace {

class MailPillTest : public MailTest { };

TEST_F(MailPillTest, TheCcPillShortensItsLabelOnlyWhenTheFullOneDoesNotFit)
{
    auto bundle = MFMailPlugInBundle::bundle();
    double full = vyra::Font::boldSystemFont(7.5).measure("cc").width;
    struct Case {
        const char* name;
        double maxWidth;
        std::string label;
    };
    // A pill needs the label's width plus 6 points, and a maximum of 0 means no limit. With full +
    // 5 only full - 1 is left for the text, so "cc" becomes "c".
    const Case cases[] = {
        { "no maximum", 0, "cc" },
        { "the usual 35 points", 35, "cc" },
        { "exactly the room it needs", full + 6, "cc" },
        { "one point short", full + 5, "c" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MFAddressLabelTextForWidth(3, ContentSizeCategory::Large, c.maxWidth, bundle), c.label);
    }
    // Type 9 has no label, so it gives an empty text and no image instead of a blank pill.
    EXPECT_EQ(MFAddressLabelTextForWidth(9, ContentSizeCategory::Large, 35, bundle), "");
    EXPECT_EQ(MFImageForAddressLabelTypeCustomBundleAndBackground(
                  9, ContentSizeCategory::Large, 0, bundle, vyra::Color::black()),
        nullptr);
}

TEST_F(MailPillTest, PillsAtWidthZeroAreCachedPerBundleAndColour)
{
    auto bundle = MFMailPlugInBundle::bundle();
    // A second bundle with the same pill images.
    auto otherFolder = root.path() / "Other.bundle";
    std::filesystem::create_directories(otherFolder);
    for (const auto& entry : std::filesystem::directory_iterator(bundle->bundlePath())) {
        if (entry.path().filename().string().find("-pill") != std::string::npos)
            std::filesystem::copy_file(entry.path(), otherFolder / entry.path().filename());
    }
    auto other = vyra::ResourceBundle::bundleWithHostPath(otherFolder);
    const auto grey = vyra::Color::rgb255(142, 142, 147);
    const auto red = vyra::Color::rgb255(255, 59, 48);
    auto pill = [](int type, double width, const std::shared_ptr<vyra::ResourceBundle>& from, vyra::Color colour) {
        return MFImageForAddressLabelTypeCustomBundleAndBackground(
            type, ContentSizeCategory::Large, width, from, colour);
    };
    auto first = pill(2, 0, bundle, grey);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pill(2, 0, bundle, grey), first);
    // Only width 0 is cached; at 30 points two equal requests each build an image of their own.
    EXPECT_NE(pill(2, 30, bundle, grey), pill(2, 30, bundle, grey));
    struct Case {
        const char* name;
        int type;
        std::shared_ptr<vyra::ResourceBundle> bundle;
        vyra::Color colour;
    };
    const Case distinct[] = {
        { "another colour", 2, bundle, red },
        { "another bundle", 2, other, grey },
        { "another type", 3, bundle, grey },
    };
    // Each case changes one part of the request, so a cache key that left out that part would hand
    // back the first image.
    for (const auto& c : distinct) {
        SCOPED_TRACE(c.name);
        auto made = pill(c.type, 0, c.bundle, c.colour);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(made, first);
        EXPECT_EQ(pill(c.type, 0, c.bundle, c.colour), made);
    }
    // The three pills cached in between must not have pushed out or replaced the first one.
    EXPECT_EQ(pill(2, 0, bundle, grey), first);
}

TEST_F(MailPillTest, TheIncludesMeImageStacksTheTwoPills)
{
    auto bundle = MFMailPlugInBundle::bundle();
    // Both pills share the width of the wider label, so they line up when stacked.
    double w = std::max(MFDefaultWidthForAddressLabelTypeCustomBundle(2, ContentSizeCategory::Large, 35, bundle),
        MFDefaultWidthForAddressLabelTypeCustomBundle(3, ContentSizeCategory::Large, 35, bundle));
    auto to = MFImageForAddressLabelTypeCustomBundleAndBackground(
        2, ContentSizeCategory::Large, w, bundle, vyra::Color::black());
    ASSERT_NE(to, nullptr);
    auto image = MFIncludesMeIconImage();
    ASSERT_NE(image, nullptr);
    EXPECT_DOUBLE_EQ(image->size().width, w);
    // Two pills with a 2 point gap: pills 10 points high would give an image of 22.
    EXPECT_DOUBLE_EQ(image->size().height, 2 * to->size().height + 2);
    EXPECT_EQ(MFIncludesMeIconImage(), image);
}

}
