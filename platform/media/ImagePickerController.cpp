/*
 * Lists the image and movie files of one library folder in a table and hands the tapped one to a
 * delegate. viewDidLoad builds the list controller, which asks the picker for its names whenever
 * it is about to appear. A tap goes to pickItemNamed, which lists the folder again, then decodes
 * an image or copies a movie and calls the delegate. The list and its Cancel button hold the
 * picker weakly, because the picker holds them.
 */
#include "platform/media/ImagePickerController.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/ContentTypeIds.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewController.h"

#include <algorithm>
#include <atomic>

namespace vyra {

namespace {

constexpr const char* kLogSubsystem = "ImagePicker";

// Logs as it builds the error, so a failure leaves a trace even where the caller drops the Status,
// as a row's tap does.
Error pickerError(int64_t code, const std::string& what)
{
    SystemConsoleLog::logf(LogLevel::Warning, kLogSubsystem, "%s", what.c_str());
    return Error::withDescription(kPlatformErrorDomain, code, what);
}

// The kinds a file is handed over as: PNG and JPEG images (what Image decodes) and movies.
std::string pickableType(const std::string& name)
{
    // The type comes from the name alone; the content is not looked at until an image is decoded.
    // An empty answer means the file cannot be picked, which is also the fate of images that are
    // neither PNG nor JPEG.
    std::string type = ContentTypeIds::typeForFileName(name);
    if (type == ContentTypeIds::kPNG || type == ContentTypeIds::kJPEG
        || ContentTypeIds::conformsTo(type, ContentTypeIds::kMovie))
        return type;
    return {};
}

// The list of the library's items; a row's tap picks it.
class PickerListController : public TableViewController {
public:
    explicit PickerListController(std::weak_ptr<ImagePickerController> picker)
        : m_picker(std::move(picker))
    {
    }
    std::string className() const override { return "ImagePickerListController"; }
    void viewWillAppear(bool animated) override
    {
        // The names are a snapshot: row count, cell text and taps all index this one vector, so
        // they agree until the next appearance. A file added while the list shows is not seen
        // before then.
        if (auto picker = m_picker.lock())
            m_names = picker->itemNames();
        tableView()->reloadData();
        TableViewController::viewWillAppear(animated);
    }
    long tableViewNumberOfRowsInSection(TableView&, long) override { return static_cast<long>(m_names.size()); }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        auto cell = table.dequeueReusableCellWithIdentifier("Item");
        if (!cell)
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Item");
        // Set on reused cells too, which still carry the text of an earlier row.
        cell->textLabel()->setText(m_names[static_cast<size_t>(path.row)]);
        return cell;
    }
    void tableViewDidSelectRowAtIndexPath(TableView& table, const IndexPath& path) override
    {
        // The picker stays up after a pick, so the row must not stay highlighted. The Status can
        // be dropped because pickerError has logged any failure.
        table.deselectRowAtIndexPath(path, false);
        if (auto picker = m_picker.lock())
            (void)picker->pickItemNamed(m_names[static_cast<size_t>(path.row)]);
    }

private:
    std::weak_ptr<ImagePickerController> m_picker;
    std::vector<std::string> m_names;
};

}

ImagePickerController::ImagePickerController()
    : m_mediaTypes { ContentTypeIds::kImage }
{
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType source)
{
    // Both library sources read the same folder, so they differ in nothing here.
    return source != ImagePickerSourceType::Camera;
}

std::vector<std::string> ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType source)
{
    if (!isSourceTypeAvailable(source))
        return {};
    return { ContentTypeIds::kImage, ContentTypeIds::kMovie };
}

std::filesystem::path ImagePickerController::libraryDirectory()
{
    return ContainerPaths::resolve(kLibraryPath);
}

// Only the last part of the path is kept: "/a/b/cat.png" lands as "cat.png" in the library folder.
// The type is not checked, so a text file is copied as well, but itemNames will not list it.
Result<std::filesystem::path> ImagePickerController::addFileToLibrary(const std::filesystem::path& file)
{
    std::error_code error;
    // With an error code passed in, a missing path or a failed lookup answers false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(file, error))
        return pickerError(kErrorNotFound, "No file " + file.string() + " to add to the picker library");
    auto folder = ContainerPaths::ensureDirectory(libraryDirectory());
    auto copy = folder / file.filename();
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return pickerError(kErrorIO, "Cannot copy " + file.string() + " into the picker library: " + error.message());
    return copy;
}

// A list already on screen keeps its rows; the new types count from its next appearance, though
// pickItemNamed applies them at once.
void ImagePickerController::setMediaTypes(std::vector<std::string> types)
{
    m_mediaTypes = std::move(types);
}

std::vector<std::string> ImagePickerController::itemNames() const
{
    std::vector<std::string> names;
    if (!isSourceTypeAvailable(m_sourceType))
        return names;
    std::error_code error;
    // A folder that cannot be opened sets the error and gives an empty list. A failing step ends
    // the loop with the names found so far.
    for (std::filesystem::directory_iterator it(libraryDirectory(), error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string name = it->path().filename().string();
        std::string type = pickableType(name);
        // One matching media type is enough, and an empty list of types matches nothing. With only
        // kImage set, "a.png" is listed and a movie is not.
        bool wanted = std::any_of(m_mediaTypes.begin(), m_mediaTypes.end(),
            [&](const std::string& mediaType) { return !type.empty() && ContentTypeIds::conformsTo(type, mediaType); });
        if (wanted)
            names.push_back(std::move(name));
    }
    // Directory order is unspecified. The sort compares bytes, so "B.png" comes before "a.png".
    std::sort(names.begin(), names.end());
    return names;
}

Status ImagePickerController::pickItemNamed(const std::string& name)
{
    // Checked against a fresh listing, not the rows on screen: a file deleted since they were
    // loaded, or one whose type is no longer asked for, ends in kErrorNotFound.
    auto names = itemNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        return pickerError(kErrorNotFound, "The picker lists no \"" + name + "\"");
    auto file = libraryDirectory() / name;
    ImagePickerMediaInfo info;
    info.name = name;
    std::string type = pickableType(name);
    // The name was just listed, so its type is not empty, and whatever is not an image here is a
    // movie.
    if (ContentTypeIds::conformsTo(type, ContentTypeIds::kImage)) {
        auto image = Image::loadImageFile(file);
        if (!image.ok())
            return pickerError(
                kErrorParse, "Cannot decode the picked image " + name + ": " + image.error().description());
        info.mediaType = ContentTypeIds::kImage;
        info.originalImage = *image;
    } else {
        // Each pick gets its own copy: the caller may move or delete it.
        static std::atomic<uint64_t> s_picks { 0 };
        auto folder = ContainerPaths::ensureDirectory(ContainerPaths::temporaryDirectory());
        // Two picks of "clip.mov" give "picked-1-clip.mov" and "picked-2-clip.mov". The counter
        // starts again with each process, so a leftover of an earlier run can have the same name
        // and is overwritten.
        auto copy = folder / ("picked-" + std::to_string(++s_picks) + "-" + name);
        std::error_code error;
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return pickerError(kErrorIO, "Cannot copy the picked movie " + name + ": " + error.message());
        info.mediaType = ContentTypeIds::kMovie;
        info.mediaURL = copy;
    }
    // The delegate is expected to dismiss the picker, which may release the last other reference;
    // this one keeps the object alive until the call returns.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    return Status::success();
}

void ImagePickerController::cancel()
{
    // As in pickItemNamed, the delegate may let go of the picker during the call.
    auto keep = shared_from_this();
    if (auto delegate = m_delegate.lock())
        delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::viewDidLoad()
{
    NavigationController::viewDidLoad();
    // A repeated call must not replace the list controller already in place.
    if (m_listMade)
        return;
    m_listMade = true;
    // The button belongs to the list and the list to the picker, so a strong pointer in either
    // would form a cycle and the picker would never be freed.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    auto list = std::make_shared<PickerListController>(weak);
    list->setTitle(kTitle);
    list->navigationItem()->setRightBarButtonItem(
        std::make_shared<BarButtonItem>(kCancelTitle, BarButtonItemStyle::Plain, [weak](BarButtonItem&) {
            if (auto self = weak.lock())
                self->cancel();
        }));
    setViewControllers({ list }, false);
}

}
