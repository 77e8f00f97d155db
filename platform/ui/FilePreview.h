#pragma once

#include "platform/foundation/Object.h"
#include "platform/ui/Geometry.h"

#include <any>
#include <filesystem>
#include <memory>
#include <string>

namespace vyra {

class FilePreview;
class View;
class ViewController;

// What a preview shows: a file and its content type (ContentTypeIds).
class FilePreviewItem : public Object {
public:
    std::string className() const override { return "FilePreviewItem"; }
    virtual std::filesystem::path previewItemURL() const = 0;
    virtual std::string previewItemContentType() const = 0;
};

class FilePreviewDelegate {
public:
    virtual ~FilePreviewDelegate() = default;
    // Where the preview opens: pushed onto a navigation controller, presented by any other; none: no preview.
    virtual std::shared_ptr<ViewController> filePreviewViewControllerForPreview(FilePreview&) { return nullptr; }
    virtual void filePreviewDidEndPreview(FilePreview&) { }
    // Where the preview grows from on screen (recorded with the preview).
    virtual Rect filePreviewRectForPreview(FilePreview&) { return {}; }
    virtual std::shared_ptr<View> filePreviewViewForPreview(FilePreview&) { return nullptr; }
};

// A preview of one file: plain text (any text type) in a scrolling text view, PNG and JPEG images in an image view,
// titled with the file's name. It opens in the controller its delegate names and ends when the user leaves it
// (Done when presented, back when pushed) or dismissPreview is called; the delegate hears of the end once.
// A file that cannot be read opens a preview that says so.
//
//   auto preview = FilePreview::createWithURL(path);
//   preview->setDelegate(self);
//   preview->presentPreviewAnimated(true);
class FilePreview : public Object {
public:
    static constexpr const char* kDoneTitle = "Done";
    static constexpr const char* kUnreadableText = "This file cannot be shown.";

    // A file's item, typed by its name.
    static std::shared_ptr<FilePreview> createWithURL(const std::filesystem::path& url);
    static std::shared_ptr<FilePreview> createWithItem(std::shared_ptr<FilePreviewItem> item);
    static std::shared_ptr<FilePreviewItem> itemForURL(const std::filesystem::path& url);
    // By content type only: text, PNG and JPEG images.
    static bool canPreviewItem(const FilePreviewItem& item);

    std::string className() const override { return "FilePreview"; }
    const std::shared_ptr<FilePreviewItem>& item() const { return m_item; }
    std::weak_ptr<FilePreviewDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<FilePreviewDelegate> delegate) { m_delegate = std::move(delegate); }
    // Whatever the caller keeps with the preview (the row it opened from).
    const std::any& annotation() const { return m_annotation; }
    void setAnnotation(std::any annotation) { m_annotation = std::move(annotation); }

    // Opens the preview; false when the item cannot be previewed or the delegate names no controller.
    bool presentPreviewAnimated(bool animated);
    void dismissPreviewAnimated(bool animated);
    // The controller showing the preview while it is open.
    std::shared_ptr<ViewController> previewController() const { return m_shown.lock(); }
    Rect presentedFromRect() const { return m_fromRect; }

private:
    friend class FilePreviewScreen;
    void previewDidEnd();

    std::shared_ptr<FilePreviewItem> m_item;
    std::weak_ptr<FilePreviewDelegate> m_delegate;
    std::any m_annotation;
    std::weak_ptr<ViewController> m_shown;
    bool m_pushed = false;
    Rect m_fromRect;
};

}
