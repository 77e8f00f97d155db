/*
 * Checks which picture the watch and phone views pick for a device and where they lay the screen
 * picture over it. The fixture swaps the process-wide main bundle for an empty folder and fixes
 * the material, size and screen-size class that go into the names, so a picture exists only once a
 * test has written it. A picture test gets the name, writes a PNG of known size under it, then
 * lays the view out and compares frames. The plain TEST cases call static functions and need none
 * of that state.
 */
#include "companion/app/BRVScreenSize.h"
#include "companion/setup/finish/BRVSetupDeviceSyncView.h"
#include "companion/setup/flow/BRVPhoneView.h"
#include "companion/setup/flow/BRVWatchView.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/watch/WatchAttributeController.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vyra;

namespace {

// A bundle of its own holding just the pictures a test asks for.
class DevicePictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bundle, the attributes and the screen-size override outlive a test, so the earlier
        // values are kept here for TearDown to put back.
        m_previousBundle = ResourceBundle::mainBundle();
        m_folder = root.path() / "Pictures.bundle";
        std::filesystem::create_directories(m_folder / "DeviceAssets");
        ResourceBundle::setMainBundle(std::make_shared<ResourceBundle>(m_folder));
        m_material = WatchAttributeController::shared().material();
        m_size = WatchAttributeController::shared().size();
        WatchAttributeController::shared().setMaterial(1);
        WatchAttributeController::shared().setSize(2);
        BRVSetScreenSizeOverride(BRVScreenSizeMedium);
    }
    void TearDown() override
    {
        BRVSetScreenSizeOverride(BRVScreenSizeAutomatic);
        WatchAttributeController::shared().setMaterial(m_material);
        WatchAttributeController::shared().setSize(m_size);
        ResourceBundle::setMainBundle(m_previousBundle);
    }
    void addPicture(const std::string& name, Size size)
    {
        // Written at scale 1, so the size given in pixels is also the size in points that
        // sizeThatFits reports.
        ASSERT_TRUE(Image::solid(Color::whiteColor(), size, 1)->writePNG(m_folder / (name + ".png")).ok());
    }

    vyra::testing::ScopedRoot root;
    std::filesystem::path m_folder;
    std::shared_ptr<ResourceBundle> m_previousBundle;
    int64_t m_material = 0;
    int64_t m_size = 0;
};

TEST_F(DevicePictureTest, WatchPictureFollowsStyleAndAttributes)
{
    std::string large = BRVWatchView::watchImageNameForStyle(BRVWatchViewStyleLarge);
    EXPECT_EQ(large,
        WatchAttributeController::shared().resourceNameForBaseName("DeviceAssets/WatchLarge",
            WatchAttributeController::kAttributeMaterial | WatchAttributeController::kAttributeSize));
    // No style: the bare folder name, no attributes, no picture.
    EXPECT_EQ(BRVWatchView::watchImageNameForStyle(0), "DeviceAssets/");
    BRVWatchView none(0);
    EXPECT_EQ(none.sizeThatFits({}), (Size { 0, 0 }));

    addPicture(large, { 120, 200 });
    BRVWatchView view(BRVWatchViewStyleLarge);
    EXPECT_EQ(view.sizeThatFits({}), (Size { 120, 200 }));
}

TEST_F(DevicePictureTest, ScreenImageSitsByStyleAndIsClearedByAnEmptyName)
{
    auto large = BRVWatchView::watchImageNameForStyle(BRVWatchViewStyleLarge);
    addPicture(large, { 120, 200 });
    std::string screen = WatchAttributeController::shared().resourceNameForBaseName(
        "DeviceAssets/Screen", WatchAttributeController::kAttributeSize);
    addPicture(screen, { 50, 60 });

    BRVWatchView view(BRVWatchViewStyleLarge);
    view.setFrame({ 0, 0, 320, 300 });
    // The view gets the base name although the file was written under the name with the size
    // attribute; the 50 x 60 frame below shows that it resolves one to the other.
    view.setScreenImageName("DeviceAssets/Screen");
    view.layoutSubviews();
    // Centred across but held at the top: x = (320 - 120) / 2 = 100, y = 0. The screen's x of 36
    // on the next line does not include that 100.
    EXPECT_EQ(view.watchImageView()->frame(), (Rect { 100, 0, 120, 200 }));
    EXPECT_EQ(view.watchScreenImageView()->frame(), (Rect { 36, 88.5, 50, 60 }));
    view.setScreenImageName("");
    EXPECT_EQ(view.watchScreenImageView()->image(), nullptr);
    EXPECT_EQ(view.screenImageName(), "");
}

TEST(BRVWatchView, ScreenImageOriginsByStyleSizeAndScale)
{
    // The arguments are style, size and scale. Half points fall on whole pixels at scale 2, as
    // 39.5 x 2 = 79. A style without an entry, such as 9, gives the zero point.
    EXPECT_EQ(BRVWatchView::screenImageOrigin(1, 1, 2), (Point { 39.5, 92 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(2, 1, 3), (Point { 30, 71 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(2, 2, 3), (Point { 32, 74 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(2, 1, 2), (Point { 24.5, 54 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(2, 2, 2), (Point { 25.5, 56 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(3, 2, 2), (Point { 15, 15 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(4, 2, 2), (Point { 0, 0 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(5, 2, 3), (Point { 28, 61 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(5, 2, 2), (Point { 24, 53.5 }));
    EXPECT_EQ(BRVWatchView::screenImageOrigin(9, 2, 2), (Point { 0, 0 }));
}

TEST(BRVPhoneView, ColourNamesAndModelCodes)
{
    EXPECT_EQ(BRVPhoneView::colorName("#d4c5b3"), "gold");
    EXPECT_EQ(BRVPhoneView::colorName("#e1ccb5"), "gold");
    EXPECT_EQ(BRVPhoneView::colorName("#46abe0"), "blue");
    EXPECT_EQ(BRVPhoneView::colorName(""), "space-gray");
    EXPECT_EQ(BRVPhoneView::colorName("#123456"), "space-gray");
    // The model identifier is the same in each call, so the code follows from the screen-size
    // class alone, and class 0 yields no code.
    EXPECT_EQ(BRVPhoneView::modelCode(BRVScreenSizeSmall, "Phone9,9"), std::optional<std::string>("tarn"));
    EXPECT_EQ(BRVPhoneView::modelCode(BRVScreenSizeMedium, "Phone9,9"), std::optional<std::string>("moss"));
    EXPECT_EQ(BRVPhoneView::modelCode(BRVScreenSizeLarge, "Phone9,9"), std::optional<std::string>("heath"));
    EXPECT_FALSE(BRVPhoneView::modelCode(0, "Phone9,9").has_value());
}

TEST_F(DevicePictureTest, PhonePictureAndItsUnlockScreen)
{
    ASSERT_TRUE(DeviceInfo::setAnswer(BRVPhoneView::kEnclosureColorKey, Value("#f5f4f7")).ok());
    EXPECT_EQ(BRVPhoneView::pictureName(1), "DeviceAssets/PhoneUnlock-moss-white");
    // Style 0 drops only the style's part of the name; the model and colour stay, unlike the watch
    // view, which then returns the bare folder.
    EXPECT_EQ(BRVPhoneView::pictureName(0), "DeviceAssets/-moss-white");
    addPicture("DeviceAssets/PhoneUnlock-moss-white", { 100, 180 });
    addPicture("DeviceAssets/Lock", { 40, 40 });

    BRVPhoneView view(1);
    view.setFrame({ 0, 0, 300, 200 });
    // The phone view adds the folder itself: "Lock" finds DeviceAssets/Lock, while the watch view
    // is given the folder in the name.
    view.setScreenImageName("Lock");
    view.layoutSubviews();
    // Centred both ways: x = (300 - 100) / 2 = 100 and y = (200 - 180) / 2 = 10.
    EXPECT_EQ(view.deviceImageView()->frame(), (Rect { 100, 10, 100, 180 }));
    EXPECT_EQ(view.screenImageView()->frame(), (Rect { 39, 43, 40, 40 }));
    view.setScreenImageName("");
    EXPECT_EQ(view.screenImageView()->image(), nullptr);
}

}
