// "picker-file PATH": puts a file into the phone's picker library, where the image picker lists it by name (a
// script then taps the name).
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/ImagePickerController.h"

namespace vyra::launcher {

namespace {

Status needsOnePath(const ScriptLine& line)
{
    if (line.arguments.size() != 1 || line.arguments[0].empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            "\"picker-file\" takes the path of one file (a relative one from the script's folder)");
    return Status::success();
}

LauncherCommands::Registration pickerFileCommand(
    "picker-file",
    "picker-file PATH - copies the file (a PNG or JPEG image, or an mp4, m4v or mov movie; a relative PATH from the "
    "script's folder) into the picker library, where the image picker lists it by its name",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = needsOnePath(line); !status.ok())
            return status;
        std::filesystem::path file = line.arguments[0];
        // Like a test server's fixture, the file is found beside the script wherever the run starts.
        if (file.is_relative() && !context.scriptFolder.empty())
            file = context.scriptFolder / file;
        auto copy = ImagePickerController::addFileToLibrary(file);
        if (!copy.ok())
            return copy.error();
        context.print("picker file " + copy->filename().string());
        return Status::success();
    },
    needsOnePath);

}

}
