/*
 * Looks up embedded images by file name and checks which variant comes back, how long it is cached
 * and what is logged when there is none. The answer depends on the system version, the screen
 * scale and the image cache, which outlive a single test, so the fixture puts them in a known
 * state. The last test goes past the lookup to the registered kinds and reads their PNG headers
 * directly.
 */
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Screen.h"
#include "signin/Mobile/Common/Sources/ZRMImageKind.h"
#include "signin/Mobile/Common/Sources/ZRMImages.h"
#include "signin/tests/SigninTestSupport.h"

#include <gtest/gtest.h>

using vyra::Screen;

namespace {

class ZRMImagesTest : public SigninTest {
protected:
    void SetUp() override
    {
        SigninTest::SetUp();
        // A version recent enough for scale-2 images; the test of an older system overrides it
        // with 3.2.
        ASSERT_TRUE(vyra::DeviceInfo::setProductVersion("7.1.2").ok());
        // A cached image is returned whatever the screen scale is now, so one left by another test
        // would hide the lookup.
        ZRMClearImagesCache();
    }
    void TearDown() override
    {
        ZRMClearImagesCache();
        Screen::setMainScreenModel(Screen::Model::Medium);
        SigninTest::TearDown();
    }

    // Counts log lines that carry the message together with the function and file names. The
    // closing quote belongs to the searched text, so "blueButton" does not also count entries for
    // "blueButton_Slatik_2x.png".
    static size_t missingEntries(const std::string& name)
    {
        auto lines = logLines();
        std::string text = "No data for image \"" + name + "\"";
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos && line.find("ZRMImageWithName") != std::string::npos
                && line.find("ZRMImages") != std::string::npos;
        }));
    }
};

}

TEST_F(ZRMImagesTest, LookupPrefersTheScaleTwoKindAndFallsBackToThePlainOne)
{
    struct Case {
        const char* name;
        double screenScale;
        int pixelWidth;
        int pixelHeight;
        double scale;
    } cases[] = {
        { "blueButton.png", 2, 25, 58, 2 },
        { "blueButton.png", 1, 13, 30, 1 },
        // No scale-2 tablet kind: the tablet image at scale 1.
        { "quelm_Slatik.png", 2, 32, 39, 1 },
        { "header.png", 2, 320, 40, 1 },
        { "Vyra7Logo.png", 2, 200, 200, 2 },
        // A scale that is neither 1 nor 2 takes the plain kind.
        { "textField.png", 3, 7, 33, 1 },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.screenScale));
        // The first two rows ask for the same name at different scales; without this the second
        // would get the 25-pixel image of the first.
        ZRMClearImagesCache();
        Screen::setMainScreenScale(c.screenScale);
        auto image = ZRMImageWithName(c.name);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        EXPECT_EQ(image->scale(), c.scale);
    }
    Screen::setMainScreenScale(2);
    ZRMClearImagesCache();
    // Size is in points, pixels divided by scale: 25 / 2 = 12.5 and 58 / 2 = 29.
    EXPECT_EQ(ZRMImageWithName("blueButton.png")->size(), (vyra::Size { 12.5, 29 }));
}

TEST_F(ZRMImagesTest, AnOlderSystemAsksOnlyForThePlainKind)
{
    ASSERT_TRUE(vyra::DeviceInfo::setProductVersion("3.2").ok());
    Screen::setMainScreenScale(2);
    auto image = ZRMImageWithName("blueButton.png");
    ASSERT_TRUE(image);
    // The screen has scale 2 and a 25-pixel variant exists, yet the 13-pixel one is chosen: the
    // version is checked as well as the scale.
    EXPECT_EQ(image->pixelWidth(), 13);
    EXPECT_EQ(image->scale(), 1);
}

TEST_F(ZRMImagesTest, OneObjectPerNameUntilTheCacheIsCleared)
{
    Screen::setMainScreenScale(2);
    auto first = ZRMImageWithName("blueButton.png");
    ASSERT_TRUE(first);
    EXPECT_EQ(ZRMImageWithName("blueButton.png"), first);
    // The extension is upper-cased to find the kind, but the cache keeps the name as asked.
    auto upper = ZRMImageWithName("blueButton.PNG");
    ASSERT_TRUE(upper);
    EXPECT_NE(upper, first);
    EXPECT_EQ(upper->pixelWidth(), first->pixelWidth());
    // A cached image stays, even after the screen's scale changes.
    Screen::setMainScreenScale(1);
    EXPECT_EQ(ZRMImageWithName("blueButton.png"), first);
    ZRMClearImagesCache();
    auto fresh = ZRMImageWithName("blueButton.png");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    // Once the cache is empty the current scale of 1 counts, which gives 13 pixels where the first
    // image had 25.
    EXPECT_EQ(fresh->pixelWidth(), 13);
}

TEST_F(ZRMImagesTest, AMissingNameIsLoggedEachTimeAndNotCached)
{
    // A name without an extension, an unknown name and a variant that does not exist.
    for (const char* name : { "blueButton", "nothing.png", "blueButton_Slatik_2x.png" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ZRMImageWithName(name));
        EXPECT_FALSE(ZRMImageWithName(name));
        // Two calls must give two entries; a remembered miss would leave one.
        EXPECT_EQ(missingEntries(name), 2u);
    }
    // With the error level off nothing is written.
    storeLibraryValue(kZRFLogPreferencesKeyLogLevel, vyra::Value(0));
    // The log settings are held in memory, so the stored level takes effect after this reset.
    ZRFLogSettingsResetForTesting();
    EXPECT_FALSE(ZRMImageWithName("quiet.png"));
    EXPECT_EQ(missingEntries("quiet.png"), 0u);
}

namespace {

struct PNGHeader {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
};

// A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes each,
// so its fields begin at 16. The interlace byte at 28 is the last one read, hence the minimum of
// 29. Shorter data gives zeros, which fail the size checks.
PNGHeader headerOf(const vyra::Data& bytes)
{
    PNGHeader header;
    if (bytes.size() < 29)
        return header;
    // PNG numbers are big-endian: the bytes 0, 0, 1, 64 give 1 * 256 + 64 = 320.
    auto be32 = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8
            | uint32_t(bytes[at + 3]);
    };
    header.width = be32(16);
    header.height = be32(20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    header.interlace = bytes[28];
    return header;
}

}

TEST_F(ZRMImagesTest, TheTwentyKindsHaveTheirSizesAndColourTypes)
{
    // Colour types of the PNG format: 6 is true colour with alpha, 2 is true colour without.
    constexpr int kRGBA = 6, kRGB = 2;
    struct Case {
        const char* kind;
        uint32_t width;
        uint32_t height;
        int colourType;
    } cases[] = {
        { "ZRM_quelm_PNG", 25, 30, kRGBA },
        { "ZRM_quelm_2x_PNG", 49, 59, kRGBA },
        { "ZRM_quelm_Slatik_PNG", 32, 39, kRGBA },
        { "ZRM_blueButton_PNG", 13, 30, kRGBA },
        { "ZRM_blueButton_2x_PNG", 25, 58, kRGBA },
        { "ZRM_blueButton_Slatik_PNG", 17, 38, kRGBA },
        { "ZRM_greyButton_PNG", 13, 30, kRGBA },
        { "ZRM_greyButton_2x_PNG", 25, 58, kRGBA },
        { "ZRM_greyButton_Slatik_PNG", 17, 38, kRGBA },
        { "ZRM_textField_PNG", 7, 33, kRGBA },
        { "ZRM_textField_2x_PNG", 14, 66, kRGBA },
        { "ZRM_textField_Slatik_PNG", 9, 43, kRGBA },
        { "ZRM_Vyra7Logo_PNG", 100, 100, kRGBA },
        { "ZRM_Vyra7Logo_2x_PNG", 200, 200, kRGBA },
        { "ZRM_header_PNG", 320, 40, kRGB },
        { "ZRM_backgroundStripes_PNG", 42, 42, kRGB },
        { "ZRM_stripe_PNG", 1, 1, kRGB },
        { "ZRM_roundedRectangleShape_PNG", 30, 30, kRGBA },
        { "ZRM_ombrid_PNG", 28, 28, kRGBA },
        { "ZRM_ombrid_pressed_PNG", 28, 28, kRGBA },
    };
    ZRMImageKind::initResources();
    // Comparing the count catches a registered kind that is missing from the table.
    EXPECT_EQ(ZRMImageKind::registeredKindNames().size(), std::size(cases));
    for (auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto kind = ZRMImageKind::kindNamed(c.kind);
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->className(), c.kind);
        PNGHeader header = headerOf(kind->data());
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.bitDepth, 8);
        EXPECT_EQ(header.colourType, c.colourType);
        EXPECT_EQ(header.interlace, 0);
        auto image = kind->image();
        ASSERT_TRUE(image);
        // Holds for the 2x kinds too: a kind does not know its scale, and the lookup by name is
        // what assigns 2.
        EXPECT_EQ(image->scale(), 1);
        // Not cached: a new image each time.
        EXPECT_NE(kind->image(), image);
    }
    auto stripe = ZRMImageKind::kindNamed("ZRM_stripe_PNG")->image();
    EXPECT_EQ(stripe->pixelAt(0, 0), vyra::Color::rgb255(181, 182, 185));
    // An unregistered name gives null, which is what makes the lookup fall back to the plain kind.
    EXPECT_FALSE(ZRMImageKind::kindNamed("ZRM_stripe_2x_PNG"));
}
