/*
 * Decides whether and how a gathered file can be previewed, and links a preview to the table row
 * it came from. The file name selects the path: archives are refused, logs and crash reports go
 * through a text copy, and other files are offered as they are. The row travels as the preview's
 * annotation, from which the later callbacks find the cell, its frame and its image again.
 */
#include "feedback/ui/form/PLXBugFormAttachmentPreview.h"

#include "feedback/core/settings/PLXLog.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TableView.h"

#include <system_error>

std::string PLXPreviewItemTXT::previewItemContentType() const
{
    return vyra::ContentTypeIds::kPlainText;
}

std::filesystem::path PLXBugFormAttachmentPreview::previewTypeURL(const std::filesystem::path& url)
{
    // Drops just the last extension: "system.log.synced" gives "system.log", whose own extension
    // then decides the type.
    if (url.extension() == ".synced")
        return std::filesystem::path(url).replace_extension();
    return url;
}

bool PLXBugFormAttachmentPreview::previewsAsText(const std::filesystem::path& url)
{
    auto extension = previewTypeURL(url).extension();
    return extension == ".ips" || extension == ".log";
}

bool PLXBugFormAttachmentPreview::canPreviewItem(const std::filesystem::path& url)
{
    auto type = previewTypeURL(url);
    // Tested without the ".synced" ending, so "logs.zip.synced" is refused like "logs.zip".
    if (type.extension() == ".zip")
        return false;
    // Asks with a plain-text item on the original file, so no copy is written merely to answer the
    // question.
    if (previewsAsText(url))
        return vyra::FilePreview::canPreviewItem(PLXPreviewItemTXT(url));
    auto item = vyra::FilePreview::itemForURL(url);
    return item && vyra::FilePreview::canPreviewItem(*item);
}

std::filesystem::path PLXBugFormAttachmentPreview::textFileForURL(const std::filesystem::path& url)
{
    // Replaces the last extension: "crash.ips" becomes "crash.txt" and "system.log.synced" becomes
    // "system.log.txt".
    auto name = url.filename().replace_extension(".txt");
    auto copy = vyra::ContainerPaths::temporaryDirectory() / name;
    std::error_code error;
    std::filesystem::create_directories(copy.parent_path(), error);
    // copy_file without options fails when the target exists, so an earlier copy goes first. Each
    // call overwrites the error code, so the test below sees the result of the copy alone.
    std::filesystem::remove(copy, error);
    std::filesystem::copy_file(url, copy, error);
    if (error)
        PLX_LOG_ERROR("Error copying file: %s", error.message().c_str());
    return copy;
}

std::filesystem::path PLXBugFormAttachmentPreview::previewFileForURL(const std::filesystem::path& url)
{
    return previewsAsText(url) ? textFileForURL(url) : url;
}

std::shared_ptr<vyra::FilePreview> PLXBugFormAttachmentPreview::previewForRow(
    const std::filesystem::path& url, std::weak_ptr<vyra::FilePreviewDelegate> delegate, const vyra::IndexPath& row)
{
    auto preview = vyra::FilePreview::createWithURL(previewFileForURL(url));
    preview->setDelegate(std::move(delegate));
    preview->setAnnotation(row);
    return preview;
}

std::shared_ptr<vyra::TableViewCell> PLXBugFormAttachmentPreview::annotatedCell(
    vyra::TableView& table, vyra::FilePreview& preview)
{
    // The pointer form of any_cast gives null instead of throwing when the annotation is empty or
    // of another type.
    auto* row = std::any_cast<vyra::IndexPath>(&preview.annotation());
    return row ? table.cellForRowAtIndexPath(*row) : nullptr;
}

vyra::Rect PLXBugFormAttachmentPreview::rowRect(vyra::TableView& table, vyra::FilePreview& preview)
{
    auto cell = annotatedCell(table, preview);
    return cell ? cell->frame() : vyra::Rect {};
}

std::shared_ptr<vyra::View> PLXBugFormAttachmentPreview::rowImageView(
    vyra::TableView& table, vyra::FilePreview& preview)
{
    auto cell = annotatedCell(table, preview);
    return cell ? cell->imageView() : nullptr;
}

void PLXBugFormAttachmentPreview::deselectRow(vyra::TableView& table, vyra::FilePreview& preview)
{
    if (auto* row = std::any_cast<vyra::IndexPath>(&preview.annotation()))
        table.deselectRowAtIndexPath(*row, true);
}
