/*
 * Drives the image picker from library to delegate: files are put in the picker's library, a
 * picker is presented over a host controller in a window, and what reaches the delegate is
 * checked. The fixture's set-up writes a small PNG and a movie file of plain text, and each test
 * decides which of them to add. Picks are then made by tapping through the driver or by calling
 * the picker directly. The recorder stores the outcome and dismisses the picker, so tests read
 * results from it and look at the host to see whether anything is still presented.
 */
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/media/ImagePickerController.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

class PickRecorder : public ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ImagePickerController& picker, const ImagePickerMediaInfo& info) override
    {
        // The info is copied into the list so that the test can read it after this call has
        // returned.
        picked.push_back(info);
        picker.dismissViewController(false);
    }
    void imagePickerControllerDidCancel(ImagePickerController& picker) override
    {
        cancels++;
        picker.dismissViewController(false);
    }
    std::vector<ImagePickerMediaInfo> picked;
    int cancels = 0;
};

class ImagePickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto folder = ContainerPaths::ensureDirectory(root.path() / "outside");
        png = folder / "Screenshot.png";
        // Width and height differ, so an image decoded with its sides swapped would fail the size
        // check later on.
        ASSERT_TRUE(Image::solid(Color::redColor(), { 4, 3 })->writePNG(png).ok());
        movie = folder / "clip.mp4";
        // Plain text under a movie extension is enough, because the tests compare the copied bytes
        // and never play the file.
        ASSERT_TRUE(FileUtilities::writeFileAtomically(movie, std::string_view("movie bytes")).ok());
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<ImagePickerController> present(std::vector<std::string> types)
    {
        auto picker = std::make_shared<ImagePickerController>();
        picker->setMediaTypes(std::move(types));
        picker->setDelegate(recorder);
        host->presentViewController(picker, false);
        // Presenting may leave work pending, so the driver settles before a test reads the list or
        // taps in it.
        driver.settle();
        return picker;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    vyra::testing::ScopedRoot root;
    vyra::testing::TaskEnvironment environment;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 320, 568));
    std::shared_ptr<ViewController> host = std::make_shared<ViewController>();
    // Takes the window and the environment, so both must stay declared above it: members are built
    // in declaration order.
    vyra::testing::UIDriver driver { window, &environment };
    // Held by the fixture for the whole test, so the results can still be read once the picker has
    // gone.
    std::shared_ptr<PickRecorder> recorder = std::make_shared<PickRecorder>();
    std::filesystem::path png, movie;
};

}

TEST_F(ImagePickerTest, TheLibrarySourceOffersImagesAndMoviesTheCameraNothing)
{
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera));
    // Comparing vectors checks the order too: images come before movies.
    EXPECT_EQ(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::PhotoLibrary),
        (std::vector<std::string> { ContentTypeIds::kImage, ContentTypeIds::kMovie }));
    EXPECT_TRUE(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::Camera).empty());
}

TEST_F(ImagePickerTest, ALibraryFileIsListedByNameAndTappingItHandsOverTheDecodedImage)
{
    ASSERT_TRUE(ImagePickerController::addFileToLibrary(png).ok());
    ASSERT_TRUE(ImagePickerController::addFileToLibrary(movie).ok());
    // Written straight into the library directory, without addFileToLibrary(), so that the listing
    // has a file of another type to pass over.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(
        ImagePickerController::libraryDirectory() / "notes.txt", std::string_view("x"))
                    .ok());
    auto picker = present(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::PhotoLibrary));
    // Files of other types are not listed.
    EXPECT_EQ(picker->itemNames(), (std::vector<std::string> { "Screenshot.png", "clip.mp4" }));
    EXPECT_TRUE(driver.isShowing("Screenshot.png"));
    EXPECT_FALSE(driver.isShowing("notes.txt"));

    ASSERT_TRUE(driver.tap("Screenshot.png").ok());
    // Must stop the test on failure, since the next line takes element 0 of the list.
    ASSERT_EQ(recorder->picked.size(), 1u);
    const auto& info = recorder->picked[0];
    EXPECT_EQ(info.mediaType, ContentTypeIds::kImage);
    EXPECT_EQ(info.name, "Screenshot.png");
    ASSERT_TRUE(info.originalImage);
    EXPECT_EQ(info.originalImage->size(), (Size { 4, 3 }));
    // An image arrives decoded and without a file URL; a movie arrives the other way round, as the
    // next test checks.
    EXPECT_TRUE(info.mediaURL.empty());
    EXPECT_FALSE(host->presentedViewController());
}

TEST_F(ImagePickerTest, AMovieIsCopiedIntoTheTemporaryFolderForEachPick)
{
    ASSERT_TRUE(ImagePickerController::addFileToLibrary(movie).ok());
    // With an image in the library as well, the list below shows that the picker filters by its
    // media types.
    ASSERT_TRUE(ImagePickerController::addFileToLibrary(png).ok());
    auto picker = present({ ContentTypeIds::kMovie });
    EXPECT_EQ(picker->itemNames(), (std::vector<std::string> { "clip.mp4" }));
    ASSERT_TRUE(picker->pickItemNamed("clip.mp4").ok());
    // The recorder already dismissed the picker during the first pick; the local shared pointer
    // keeps it alive for this second one.
    ASSERT_TRUE(picker->pickItemNamed("clip.mp4").ok());
    ASSERT_EQ(recorder->picked.size(), 2u);
    for (const auto& info : recorder->picked) {
        EXPECT_EQ(info.mediaType, ContentTypeIds::kMovie);
        EXPECT_FALSE(info.originalImage);
        EXPECT_EQ(info.mediaURL.parent_path(), ContainerPaths::temporaryDirectory());
        auto text = FileUtilities::readTextFile(info.mediaURL);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(*text, "movie bytes");
    }
    // Each pick has to get a file of its own, or changing or deleting one result would affect the
    // other.
    EXPECT_NE(recorder->picked[0].mediaURL, recorder->picked[1].mediaURL);
    // An image is not among a movie picker's items.
    EXPECT_FALSE(picker->pickItemNamed("Screenshot.png").ok());
}

TEST_F(ImagePickerTest, CancelAndFailuresHandNothingOver)
{
    // Nothing has been added to the library in this test, so its directory is ensured before the
    // file is written into it. The name says PNG but the content is text, and the pick has to fail
    // with an error naming the file.
    ASSERT_TRUE(FileUtilities::writeFileAtomically(
        ContainerPaths::ensureDirectory(ImagePickerController::libraryDirectory()) / "broken.png",
        std::string_view("not a png"))
                    .ok());
    auto picker = present({ ContentTypeIds::kImage });
    auto broken = picker->pickItemNamed("broken.png");
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().description().find("broken.png"), std::string::npos);
    EXPECT_TRUE(recorder->picked.empty());

    // The failed pick did not reach the recorder, so nothing dismissed the picker and its cancel
    // button can still be tapped.
    ASSERT_TRUE(driver.tap(ImagePickerController::kCancelTitle).ok());
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_FALSE(host->presentedViewController());
    EXPECT_FALSE(ImagePickerController::addFileToLibrary(root.path() / "missing.png").ok());
}
