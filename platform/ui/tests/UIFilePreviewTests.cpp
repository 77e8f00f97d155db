/*
 * Exercises the file preview from type lookup to closing, with real files in a scoped root and a
 * driven window. An item's content type decides whether a preview may open. The delegate then
 * supplies the host controller and source rectangle, and it is told when the preview ends. A
 * navigation controller as host gets the preview pushed, while another controller has it presented
 * with a Done button. Each preview carries an int tag as its annotation, which the delegate
 * collects, so a test can tell which preview ended and how many times.
 */
#include "UIToolkitTestSupport.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/ui/FilePreview.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/UIDriver.h"

#include <gtest/gtest.h>

using namespace vyra;

namespace {

// A file whose preview claims another type than its name says (a log shown as plain text).
class TypedItem : public FilePreviewItem {
public:
    TypedItem(std::filesystem::path url, std::string type)
        : m_url(std::move(url))
        , m_type(std::move(type))
    {
    }
    std::filesystem::path previewItemURL() const override { return m_url; }
    std::string previewItemContentType() const override { return m_type; }

private:
    std::filesystem::path m_url;
    std::string m_type;
};

// Answers the preview's questions and logs each end. The tags gather in one list for the whole
// test, so an end reported twice would show up as an extra entry.
class PreviewHost : public FilePreviewDelegate {
public:
    std::shared_ptr<ViewController> filePreviewViewControllerForPreview(FilePreview&) override { return host.lock(); }
    void filePreviewDidEndPreview(FilePreview& preview) override
    {
        // The cast throws unless the annotation holds an int, so a preview that can end with this
        // delegate needs an int tag first, as open() sets.
        ended.push_back(std::any_cast<int>(preview.annotation()));
    }
    Rect filePreviewRectForPreview(FilePreview&) override { return { 1, 2, 3, 4 }; }
    // Weak, so the delegate does not keep the host alive. Once the host is gone, lock() gives the
    // preview a null controller.
    std::weak_ptr<ViewController> host;
    std::vector<int> ended;
};

class UIFilePreview : public vyra::testing::UIToolkitTest {
protected:
    void SetUp() override
    {
        text = root.path() / "crash.txt";
        ASSERT_TRUE(FileUtilities::writeFileAtomically(text, std::string_view("Exception Type: hang")).ok());
        png = root.path() / "Screenshot.png";
        ASSERT_TRUE(Image::solid(Color::blueColor(), { 5, 5 })->writePNG(png).ok());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    // Delegate, host and annotation are set before presenting, because presenting asks the
    // delegate for its host. Settling afterwards lets the caller inspect the finished screen.
    std::shared_ptr<FilePreview> open(
        std::shared_ptr<FilePreviewItem> item, std::shared_ptr<ViewController> host, int tag)
    {
        auto preview = FilePreview::createWithItem(std::move(item));
        delegate->host = host;
        preview->setDelegate(delegate);
        preview->setAnnotation(tag);
        EXPECT_TRUE(preview->presentPreviewAnimated(false));
        driver.settle();
        return preview;
    }

    vyra::testing::ScopedRoot root;
    std::filesystem::path text, png;
    std::shared_ptr<NavigationController> navigation = NavigationController::createWithRootViewController(make("List"));
    std::shared_ptr<PreviewHost> delegate = std::make_shared<PreviewHost>();
    // Declared last, and members are built in order, so the driver starts after the members above
    // it and after the window and env it takes.
    vyra::testing::UIDriver driver { window, &env };
};

}

TEST_F(UIFilePreview, PreviewsTextAndPNGImagesOnly)
{
    struct Case {
        const char* name;
        std::string type;
        bool previewable;
    } cases[] = {
        { "crash.txt", ContentTypeIds::kPlainText, true },
        { "system.log", ContentTypeIds::kPlainText, true },
        { "Screenshot.png", ContentTypeIds::kPNG, true },
        { "photo.JPG", ContentTypeIds::kJPEG, true },
        { "logs.zip", ContentTypeIds::kZipArchive, false },
        { "crash.ips", ContentTypeIds::kData, false },
        { "clip.mp4", ContentTypeIds::kMPEG4Movie, false },
    };
    // Apart from crash.txt and Screenshot.png these files are never written, so the type comes
    // from the name. "photo.JPG" also shows that the extension's case does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = FilePreview::itemForURL(root.path() / c.name);
        EXPECT_EQ(item->previewItemContentType(), c.type);
        EXPECT_EQ(FilePreview::canPreviewItem(*item), c.previewable);
    }
    // The item's own type decides, whatever the name.
    EXPECT_TRUE(FilePreview::canPreviewItem(TypedItem(root.path() / "crash.ips", ContentTypeIds::kPlainText)));
    // Host and delegate are in place, so the refusal comes from the zip type and not from a lack
    // of somewhere to show it.
    auto zip = FilePreview::createWithURL(root.path() / "logs.zip");
    delegate->host = navigation;
    zip->setDelegate(delegate);
    EXPECT_FALSE(zip->presentPreviewAnimated(false));
}

TEST_F(UIFilePreview, PushedOntoANavigationControllerItEndsWhenPoppedOnce)
{
    auto preview = open(FilePreview::itemForURL(text), navigation, 7);
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(preview->previewController(), navigation->topViewController());
    EXPECT_EQ(preview->previewController()->title(), "crash.txt");
    EXPECT_EQ(preview->presentedFromRect(), Rect(1, 2, 3, 4));
    EXPECT_NE(driver.screenText().find("TextView \"Exception Type: hang\""), std::string::npos) << driver.screenText();
    // Asking again while it shows opens nothing more.
    EXPECT_FALSE(preview->presentPreviewAnimated(false));

    // The caller may let go: the open preview keeps itself.
    std::weak_ptr<FilePreview> weak = preview;
    // This was the test's last strong reference. The weak pointer stays valid until the pop, then
    // expires, which shows that the preview drops its hold on itself when it ends.
    preview.reset();
    ASSERT_FALSE(weak.expired());
    navigation->popViewControllerAnimated(false);
    driver.settle();
    EXPECT_EQ(delegate->ended, (std::vector { 7 }));
    EXPECT_TRUE(weak.expired());
}

TEST_F(UIFilePreview, PresentedByAnotherControllerItEndsWithDoneOrDismiss)
{
    // The list is a plain controller inside the navigation controller, so the preview is presented
    // over it instead of being pushed.
    auto list = navigation->topViewController();
    auto preview = open(FilePreview::itemForURL(png), list, 3);
    auto shown = preview->previewController();
    ASSERT_TRUE(shown);
    auto image = std::dynamic_pointer_cast<ImageView>(shown->view());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->image()->size(), (Size { 5, 5 }));
    ASSERT_TRUE(driver.tap(FilePreview::kDoneTitle).ok());
    driver.settle();
    EXPECT_EQ(delegate->ended, (std::vector { 3 }));
    EXPECT_FALSE(navigation->presentedViewController());

    // An unreadable text file says so; dismissing it ends it too.
    auto again = open(std::make_shared<TypedItem>(root.path() / "missing.log", ContentTypeIds::kPlainText), list, 4);
    EXPECT_NE(driver.screenText().find(FilePreview::kUnreadableText), std::string::npos) << driver.screenText();
    again->dismissPreviewAnimated(false);
    driver.settle();
    // The same delegate served both previews, so tag 4 follows the 3 left by the Done tap.
    EXPECT_EQ(delegate->ended, (std::vector { 3, 4 }));
}
