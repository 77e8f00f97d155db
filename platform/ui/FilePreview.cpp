/*
 * Shows one file on a screen of its own, as text or as an image, and tells a delegate when that
 * screen is left. Presenting asks the delegate for a host controller, then pushes the screen if
 * the host is a navigation controller, or presents it inside a new one. The screen holds the
 * preview strongly while the preview holds the screen weakly, so the screen on display keeps both
 * alive without a cycle. Every way out passes through the screen's viewDidDisappear, which hands
 * the end back to the preview.
 */
#include "platform/ui/FilePreview.h"

#include "platform/foundation/ContentTypeIds.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace vyra {

namespace {

class FileItem : public FilePreviewItem {
public:
    explicit FileItem(std::filesystem::path url)
        : m_url(std::move(url))
        , m_type(ContentTypeIds::typeForFileName(m_url.filename().string()))
    {
    }
    std::filesystem::path previewItemURL() const override { return m_url; }
    std::string previewItemContentType() const override { return m_type; }

private:
    std::filesystem::path m_url;
    std::string m_type;
};

bool isText(const std::string& type)
{
    return ContentTypeIds::conformsTo(type, ContentTypeIds::kText);
}

}

// Shows one preview; it keeps the preview alive while it is on screen, so a caller need not.
class FilePreviewScreen : public ViewController {
public:
    // Needs a preview with an item, which presentPreviewAnimated checks before it makes the
    // screen.
    explicit FilePreviewScreen(std::shared_ptr<FilePreview> preview)
        : m_preview(std::move(preview))
    {
        setTitle(m_preview->item()->previewItemURL().filename().string());
    }
    std::string className() const override { return "FilePreviewScreen"; }

    void loadView() override
    {
        Rect bounds = Screen::mainScreen().bounds();
        const auto& item = *m_preview->item();
        auto url = item.previewItemURL();
        std::shared_ptr<View> content;
        if (isText(item.previewItemContentType())) {
            auto text = FileUtilities::readTextFile(url);
            auto textView = std::make_shared<TextView>(bounds);
            textView->setEditable(false);
            textView->setText(text.ok() ? *text : std::string(FilePreview::kUnreadableText));
            // Content that is not text is tried as an image, and a file that fails to load gets a
            // message in place of a blank screen.
            content = textView;
        } else if (auto image = Image::loadImageFile(url); image.ok()) {
            auto imageView = std::make_shared<ImageView>(*image);
            imageView->setFrame(bounds);
            imageView->setContentMode(ContentMode::ScaleAspectFit);
            content = imageView;
        } else {
            SystemConsoleLog::logf(LogLevel::Warning, "FilePreview", "Cannot show %s: %s", url.c_str(),
                image.error().description().c_str());
            auto textView = std::make_shared<TextView>(bounds);
            textView->setEditable(false);
            textView->setText(FilePreview::kUnreadableText);
            content = textView;
        }
        content->setAutoresizingMask(AutoresizingMask::kFlexibleWidth | AutoresizingMask::kFlexibleHeight);
        setView(content);
    }
    void viewDidDisappear(bool) override
    {
        auto navigation = navigationController();
        // Disappearing is not enough, since another screen may merely cover this one. The preview
        // ends when the screen is popped or dismissed, or when the navigation controller wrapped
        // around it is dismissed.
        if (isMovingFromParentViewController() || isBeingDismissed() || (navigation && navigation->isBeingDismissed()))
            end();
    }
    void end()
    {
        // Moving the pointer out leaves m_preview null, so a second call finds nothing and the
        // delegate is told once. The local copy keeps the preview alive during the call.
        auto preview = std::move(m_preview);
        if (preview)
            preview->previewDidEnd();
    }

private:
    std::shared_ptr<FilePreview> m_preview;
};

std::shared_ptr<FilePreviewItem> FilePreview::itemForURL(const std::filesystem::path& url)
{
    return std::make_shared<FileItem>(url);
}

std::shared_ptr<FilePreview> FilePreview::createWithURL(const std::filesystem::path& url)
{
    return createWithItem(itemForURL(url));
}

std::shared_ptr<FilePreview> FilePreview::createWithItem(std::shared_ptr<FilePreviewItem> item)
{
    auto preview = std::make_shared<FilePreview>();
    preview->m_item = std::move(item);
    return preview;
}

bool FilePreview::canPreviewItem(const FilePreviewItem& item)
{
    std::string type = item.previewItemContentType();
    // Text matches by conformance, so its subtypes count too, while the two image types must match
    // exactly.
    return isText(type) || type == ContentTypeIds::kPNG || type == ContentTypeIds::kJPEG;
}

bool FilePreview::presentPreviewAnimated(bool animated)
{
    // An open preview refuses to open again; a null item, which createWithItem accepts, is turned
    // away here.
    if (!m_item || !canPreviewItem(*m_item) || previewController())
        return false;
    auto delegate = m_delegate.lock();
    auto host = delegate ? delegate->filePreviewViewControllerForPreview(*this) : nullptr;
    if (!host)
        return false;
    m_fromRect = delegate->filePreviewRectForPreview(*this);
    auto screen = std::make_shared<FilePreviewScreen>(std::static_pointer_cast<FilePreview>(shared_from_this()));
    // Set before the screen is pushed or presented, so previewController already answers during
    // that call.
    m_shown = screen;
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(host)) {
        m_pushed = true;
        navigation->pushViewController(screen, animated);
        return true;
    }
    m_pushed = false;
    // The button belongs to the screen's navigation item, so a strong capture would make the
    // screen own itself.
    std::weak_ptr<FilePreviewScreen> weakScreen = screen;
    screen->navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(kDoneTitle, BarButtonItemStyle::Done, [weakScreen](BarButtonItem&) {
            auto shown = weakScreen.lock();
            if (auto navigation = shown ? shown->navigationController() : nullptr)
                navigation->dismissViewController(true);
        }));
    host->presentViewController(NavigationController::createWithRootViewController(screen), animated);
    return true;
}

void FilePreview::dismissPreviewAnimated(bool animated)
{
    auto shown = previewController();
    if (!shown)
        return;
    auto navigation = shown->navigationController();
    if (!navigation)
        return;
    if (!m_pushed) {
        navigation->dismissViewController(animated);
        return;
    }
    // Back to the screen the preview was pushed over.
    const auto& stack = navigation->viewControllers();
    // With a stack of list, preview, detail this pops to list, taking detail along. A preview at
    // the bottom of the stack has nothing below it and stays.
    auto it = std::find(stack.begin(), stack.end(), shown);
    if (it != stack.end() && it != stack.begin())
        navigation->popToViewController(*std::prev(it), animated);
}

void FilePreview::previewDidEnd()
{
    // Cleared before the delegate is told, so that it can present the same preview again from its
    // callback.
    m_shown.reset();
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->filePreviewDidEndPreview(*this);
}

}
