#pragma once

#include "platform/foundation/Result.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vyra {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// What the user picked: its content type (ContentTypeIds), and the image decoded or the movie's copy.
struct ImagePickerMediaInfo {
    std::string mediaType;
    std::string name;
    ImagePtr originalImage;
    // A movie copied into the app's temporary folder; the picker's caller owns the copy.
    std::filesystem::path mediaURL;
};

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The picker stays on screen: the delegate dismisses it.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&, const ImagePickerMediaInfo&)
    {
    }
    virtual void imagePickerControllerDidCancel(ImagePickerController&) { }
};

// The photo-library picker: a list of the images and movies in the phone's picker library (a folder under the
// root; the launcher's "picker-file PATH" line copies files in), by name, with a Cancel button. Tapping a name
// hands the delegate a PNG or JPEG image decoded by Image, or a copy of a movie ("mp4", "m4v", "mov") in the app's
// temporary folder, with its content type. Files of other types are not listed; an image that does not
// decode, or a movie that cannot be copied, is logged and nothing is handed over. Only the photo-library
// sources exist here (there is no camera to take pictures with).
//
//   auto picker = std::make_shared<ImagePickerController>();
//   picker->setMediaTypes(ImagePickerController::availableMediaTypesForSourceType(ImagePickerSourceType::PhotoLibrary));
//   picker->setDelegate(self);
//   presentViewController(picker, true);
class ImagePickerController : public NavigationController {
public:
    static constexpr const char* kLibraryPath = "/var/user/Media/PickerLibrary";
    static constexpr const char* kCancelTitle = "Cancel";
    static constexpr const char* kTitle = "Photos";

    ImagePickerController();
    std::string className() const override { return "ImagePickerController"; }

    static bool isSourceTypeAvailable(ImagePickerSourceType source);
    // The content types a source offers: images and movies for the library sources, none for the camera.
    static std::vector<std::string> availableMediaTypesForSourceType(ImagePickerSourceType source);
    static std::filesystem::path libraryDirectory();
    // Copies a file into the library under its own name (replacing one of that name); answers the copy.
    static Result<std::filesystem::path> addFileToLibrary(const std::filesystem::path& file);

    ImagePickerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ImagePickerSourceType source) { m_sourceType = source; }
    // Default: images only.
    const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
    void setMediaTypes(std::vector<std::string> types);
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool value) { m_allowsEditing = value; }
    std::weak_ptr<ImagePickerControllerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { m_delegate = std::move(delegate); }

    // The names listed now: the library's files of the media types, in name order.
    std::vector<std::string> itemNames() const;
    // What a tap on an item does; an Error names what failed (the delegate then hears nothing).
    Status pickItemNamed(const std::string& name);
    // What the Cancel button does.
    void cancel();

    void viewDidLoad() override;

private:
    ImagePickerSourceType m_sourceType = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> m_mediaTypes;
    bool m_allowsEditing = false;
    std::weak_ptr<ImagePickerControllerDelegate> m_delegate;
    bool m_listMade = false;
};

}
