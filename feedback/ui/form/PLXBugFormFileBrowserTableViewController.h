/*
 * Declares a browser for one folder level that is also the delegate of the previews it opens. Its
 * root is fixed at construction and read when the view loads; going deeper creates a new browser
 * with the subfolder as root, so going back returns to a list already read.
 */
#pragma once

#include "platform/ui/FilePreview.h"
#include "platform/ui/TableViewController.h"

#include <filesystem>
#include <memory>
#include <vector>

// The entries of a gathered folder, in the order the file system lists them; folders open another browser,
// files that can be previewed open a preview on the browser's stack.
class PLXBugFormFileBrowserTableViewController : public vyra::TableViewController, public vyra::FilePreviewDelegate {
public:
    static constexpr const char* kFileCell = "DEFileCell";

    // An empty root cannot be listed, so the default gives an empty table.
    explicit PLXBugFormFileBrowserTableViewController(std::filesystem::path rootURL = {});
    std::string className() const override { return "PLXBugFormFileBrowserTableViewController"; }

    // False also when the location cannot be examined; a tap then treats the entry as a file.
    static bool isDirectory(const std::filesystem::path& url);
    const std::filesystem::path& rootURL() const { return m_rootURL; }
    const std::vector<std::filesystem::path>& directoryList() const { return m_directoryList; }
    const std::shared_ptr<vyra::FilePreview>& preview() const { return m_preview; }

    long tableViewNumberOfRowsInSection(vyra::TableView&, long section) override;
    std::shared_ptr<vyra::TableViewCell> tableViewCellForRowAtIndexPath(
        vyra::TableView&, const vyra::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(vyra::TableView&, const vyra::IndexPath& indexPath) override;

    std::shared_ptr<vyra::ViewController> filePreviewViewControllerForPreview(vyra::FilePreview&) override;
    void filePreviewDidEndPreview(vyra::FilePreview& preview) override;
    vyra::Rect filePreviewRectForPreview(vyra::FilePreview& preview) override;
    std::shared_ptr<vyra::View> filePreviewViewForPreview(vyra::FilePreview& preview) override;

protected:
    void viewDidLoad() override;

private:
    std::filesystem::path m_rootURL;
    // Filled in viewDidLoad and not refreshed afterwards; the row number is the index.
    std::vector<std::filesystem::path> m_directoryList;
    // The last preview opened, null before the first; the next one replaces it.
    std::shared_ptr<vyra::FilePreview> m_preview;
};
