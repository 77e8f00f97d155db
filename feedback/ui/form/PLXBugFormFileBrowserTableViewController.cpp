/*
 * Shows the contents of one folder and opens what is tapped. Loading the view reads the folder
 * once into a list, which the row count, the cells and the taps then share. A tapped folder pushes
 * another browser of this class, and a tapped file opens a preview if its type allows one. The
 * preview calls back for its parent controller and for the row's frame and image, and the row is
 * deselected when it ends.
 */
#include "feedback/ui/form/PLXBugFormFileBrowserTableViewController.h"

#include "feedback/ui/form/PLXBugFormAttachmentPreview.h"
#include "feedback/ui/form/PLXFormImages.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <system_error>

PLXBugFormFileBrowserTableViewController::PLXBugFormFileBrowserTableViewController(std::filesystem::path rootURL)
    : m_rootURL(std::move(rootURL))
{
}

bool PLXBugFormFileBrowserTableViewController::isDirectory(const std::filesystem::path& url)
{
    // The error-code form does not throw: a missing or unreadable entry counts as no folder.
    // Symbolic links are followed, so a link to a folder opens as one.
    std::error_code error;
    return std::filesystem::is_directory(url, error);
}

void PLXBugFormFileBrowserTableViewController::viewDidLoad()
{
    TableViewController::viewDidLoad();
    // The last path component, so "/tmp/logs" is titled "logs".
    setTitle(m_rootURL.filename().string());
    m_directoryList.clear();
    std::error_code error;
    // The file system's own order, hidden entries left out; an unreadable folder lists nothing.
    for (auto it = std::filesystem::directory_iterator(m_rootURL, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        auto name = it->path().filename().string();
        if (!name.empty() && name.front() != '.')
            m_directoryList.push_back(it->path());
    }
    // Reading can also fail partway through, and the entries found until then are dropped, so a
    // partial listing is not shown as complete. increment with an error code reports such a
    // failure here where ++ would throw.
    if (error)
        m_directoryList.clear();
    tableView()->registerCellFactory(kFileCell, [](const std::string& identifier) {
        return std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Default, identifier);
    });
}

long PLXBugFormFileBrowserTableViewController::tableViewNumberOfRowsInSection(vyra::TableView&, long)
{
    return static_cast<long>(m_directoryList.size());
}

std::shared_ptr<vyra::TableViewCell> PLXBugFormFileBrowserTableViewController::tableViewCellForRowAtIndexPath(
    vyra::TableView& tableView, const vyra::IndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(kFileCell);
    // Covers a table that hands out no cell, for instance if asked before viewDidLoad has
    // registered the factory.
    if (!cell)
        cell = std::make_shared<vyra::TableViewCell>(vyra::TableViewCellStyle::Default, kFileCell);
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(m_directoryList.size()))
        return cell;
    auto& entry = m_directoryList[static_cast<size_t>(indexPath.row)];
    cell->textLabel()->setText(entry.filename().string());
    cell->setAccessoryType(vyra::TableViewCellAccessoryType::DisclosureIndicator);
    // Folders have no image; passing null also clears one left on a reused cell.
    cell->imageView()->setImage(isDirectory(entry) ? nullptr : PLXBundleImage("vyra-drafts", true));
    return cell;
}

void PLXBugFormFileBrowserTableViewController::tableViewDidSelectRowAtIndexPath(
    vyra::TableView&, const vyra::IndexPath& indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= static_cast<long>(m_directoryList.size()))
        return;
    // A copy of the path, independent of the list while the next screen opens.
    auto entry = m_directoryList[static_cast<size_t>(indexPath.row)];
    if (isDirectory(entry)) {
        if (auto navigation = navigationController())
            navigation->pushViewController(std::make_shared<PLXBugFormFileBrowserTableViewController>(entry), true);
        return;
    }
    // Files of a refused type, such as archives, do nothing beyond the tap; this test comes before
    // previewForRow, which may write a text copy.
    if (!PLXBugFormAttachmentPreview::canPreviewItem(entry))
        return;
    // Kept in a member so that the preview outlives this method. Its delegate is a weak pointer
    // back to the browser, so the two do not keep each other alive.
    m_preview = PLXBugFormAttachmentPreview::previewForRow(
        entry, weakAs<PLXBugFormFileBrowserTableViewController>(), indexPath);
    m_preview->presentPreviewAnimated(true);
}

std::shared_ptr<vyra::ViewController> PLXBugFormFileBrowserTableViewController::filePreviewViewControllerForPreview(
    vyra::FilePreview&)
{
    // The preview opens from the navigation controller that also holds the folder browsers.
    return navigationController();
}

void PLXBugFormFileBrowserTableViewController::filePreviewDidEndPreview(vyra::FilePreview& preview)
{
    // The row is found through the preview's annotation, so no selected row has to be remembered
    // here.
    PLXBugFormAttachmentPreview::deselectRow(*tableView(), preview);
}

vyra::Rect PLXBugFormFileBrowserTableViewController::filePreviewRectForPreview(vyra::FilePreview& preview)
{
    return PLXBugFormAttachmentPreview::rowRect(*tableView(), preview);
}

std::shared_ptr<vyra::View> PLXBugFormFileBrowserTableViewController::filePreviewViewForPreview(
    vyra::FilePreview& preview)
{
    return PLXBugFormAttachmentPreview::rowImageView(*tableView(), preview);
}
