#pragma once

#include "platform/ui/FilePreview.h"
#include "platform/ui/IndexPath.h"

#include <filesystem>

namespace vyra {
class TableView;
class TableViewCell;
}

// A file location that previews as plain text whatever its name ("crash.ips", "system.log").
class PLXPreviewItemTXT : public vyra::FilePreviewItem {
public:
    explicit PLXPreviewItemTXT(std::filesystem::path url)
        : m_url(std::move(url))
    {
    }
    std::string className() const override { return "PLXPreviewItemTXT"; }
    std::filesystem::path previewItemURL() const override { return m_url; }
    std::string previewItemContentType() const override;

private:
    std::filesystem::path m_url;
};

// How the report form previews gathered files: logs and crash reports as text copies, archives never.
class PLXBugFormAttachmentPreview {
public:
    // Without a trailing ".synced" (the synced copy of a log previews as the log).
    static std::filesystem::path previewTypeURL(const std::filesystem::path& url);
    static bool canPreviewItem(const std::filesystem::path& url);
    // Whether the file opens as a text copy ("ips" and "log" files).
    static bool previewsAsText(const std::filesystem::path& url);
    // A ".txt" copy of the file in the temporary folder (replacing one of that name); the location even when
    // the copy failed (logged).
    static std::filesystem::path textFileForURL(const std::filesystem::path& url);
    // The file to preview for a gathered one: its text copy, or the file itself.
    static std::filesystem::path previewFileForURL(const std::filesystem::path& url);
    // A preview of that file for a table's row: the row is its annotation, the delegate answers where it opens.
    static std::shared_ptr<vyra::FilePreview> previewForRow(const std::filesystem::path& url,
        std::weak_ptr<vyra::FilePreviewDelegate> delegate, const vyra::IndexPath& row);
    // The row a preview opened from, and where it grows from on screen (the row's frame and image view).
    static std::shared_ptr<vyra::TableViewCell> annotatedCell(vyra::TableView& table, vyra::FilePreview& preview);
    static vyra::Rect rowRect(vyra::TableView& table, vyra::FilePreview& preview);
    static std::shared_ptr<vyra::View> rowImageView(vyra::TableView& table, vyra::FilePreview& preview);
    // Deselects the row the preview opened from.
    static void deselectRow(vyra::TableView& table, vyra::FilePreview& preview);
};
