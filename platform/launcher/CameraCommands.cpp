// The phone camera's script command: "camera pose tilt=20", "camera file recording.y4m", "camera none", ...
#include "platform/launcher/LauncherCommands.h"
#include "platform/media/CaptureDevice.h"
#include "platform/media/CaptureSession.h"
#include "platform/media/FrameFileRecorder.h"
#include "platform/media/FrameFileSource.h"
#include "platform/media/SimulatedWatchFrameSource.h"
#include "platform/runtime/TaskEnvironment.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace vyra::launcher {

namespace {

constexpr const char* kCameraUsage
    = "camera watch | pose KEY=VALUE... | file PATH [WIDTHxHEIGHT [FPS]] | record PATH DURATION [WIDTHxHEIGHT] | none "
      "-\n"
      "  what the phone's camera films:\n"
      "    watch: the simulated watch's screen (the default)\n"
      "    pose: how it is held: scale (chroma pixels per chip), rotation, tilt, tilt-axis (degrees), x, y (offset),\n"
      "          blur, noise, exposure\n"
      "    file: a recording played in: Y4M (4:2:0), or raw planar 4:2:0 frames of the size given (a relative PATH\n"
      "          is looked for in the screens folder, where \"camera record\" puts it, then in the current folder)\n"
      "    record: films DURATION (2s) of what the camera sees now into a Y4M file, for \"camera file\" (default size\n"
      "          640x480); a relative PATH goes into the screens folder (--screens), and the folder must exist\n"
      "    none: the phone has no camera";

// The help text above states this size too; change both together.
constexpr int kRecordingWidth = 640;
constexpr int kRecordingHeight = 480;
constexpr double kRecordingRate = 30;

Status commandError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

// Reads a text that is a number to its last character: "20" gives 20, "20deg" gives nothing. The
// empty text needs its own test, because strtod leaves the end pointer on the terminating zero
// there, just as after a full read.
std::optional<double> number(const std::string& text)
{
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // "nan", "inf" and overflowing texts are no pose or rate the camera model can take.
    if (text.empty() || !end || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Gives null in two cases: the phone has no camera, or its camera films from another kind of
// source, such as a recording.
std::shared_ptr<SimulatedWatchFrameSource> watchCamera()
{
    auto device = CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo);
    return device ? std::dynamic_pointer_cast<SimulatedWatchFrameSource>(device->frameSource()) : nullptr;
}

Status setPose(const std::vector<std::string>& settings)
{
    auto camera = watchCamera();
    if (!camera)
        return commandError("the camera does not film the watch (\"camera watch\" first)");
    // Works on a copy that is handed over after the loop. One bad setting thus leaves the camera
    // as it was, even when good ones stood before it, and values the line does not name keep their
    // present state.
    CameraSettings pose = camera->settings();
    // Maps a script key to the field it sets. A new key needs an entry here and a word in the help
    // text.
    const std::map<std::string, double CameraSettings::*> keys { { "scale", &CameraSettings::chipScale },
        { "rotation", &CameraSettings::rotationDegrees }, { "tilt", &CameraSettings::tiltDegrees },
        { "tilt-axis", &CameraSettings::tiltAxisDegrees }, { "x", &CameraSettings::translateX },
        { "y", &CameraSettings::translateY }, { "blur", &CameraSettings::blurSigma },
        { "noise", &CameraSettings::noiseSigma }, { "exposure", &CameraSettings::exposure } };
    for (const auto& setting : settings) {
        auto equals = setting.find('=');
        // Without an equals sign, substr takes the whole text as the key; the value is then empty,
        // and the setting is refused below even if the key is known.
        auto key = keys.find(setting.substr(0, equals));
        auto value = equals == std::string::npos ? std::nullopt : number(setting.substr(equals + 1));
        if (key == keys.end() || !value)
            return commandError("\"" + setting + "\" is not a pose setting KEY=NUMBER");
        // Writes through the member pointer: "tilt=20" sets tiltDegrees to 20. If a key is
        // repeated, the last value stays.
        pose.*(key->second) = *value;
    }
    camera->setSettings(pose);
    return Status::success();
}

std::optional<std::pair<int, int>> frameSize(const std::string& text)
{
    auto x = text.find('x');
    int width = 0, height = 0;
    auto widthText = text.substr(0, x);
    // Without an x the height text is empty; from_chars reports that as a fault, so "640" alone is
    // no size.
    auto heightText = x == std::string::npos ? std::string() : text.substr(x + 1);
    auto [widthEnd, widthFault] = std::from_chars(widthText.data(), widthText.data() + widthText.size(), width);
    auto [heightEnd, heightFault] = std::from_chars(heightText.data(), heightText.data() + heightText.size(), height);
    // Both numbers must be read without a fault and to their last character: "640x480" gives 640
    // and 480, while "640x480p" is refused. A number too large for int comes back as a fault as
    // well.
    if (widthFault != std::errc() || heightFault != std::errc() || widthEnd != widthText.data() + widthText.size()
        || heightEnd != heightText.data() + heightText.size())
        return std::nullopt;
    return std::make_pair(width, height);
}

// Where a recording goes: a relative path into the screens folder; the folder it names must exist.
Result<std::filesystem::path> recordingPath(const ScriptContext& context, const std::string& text)
{
    std::filesystem::path path(text);
    if (path.is_relative()) {
        // Checked for relative paths alone; an absolute one needs no screens folder.
        if (context.screens.empty())
            return commandError("\"camera record " + text
                + "\" needs a screens folder (--screens DIR) to write into, or an absolute path")
                .error();
        path = context.screens / path;
    }
    std::error_code error;
    auto folder = path.parent_path();
    // The folder is not created here, so a mistyped path is reported instead of making a new
    // place. With the error code passed in, a failing lookup counts as "no folder" and does not
    // throw.
    if (folder.empty() || !std::filesystem::is_directory(folder, error))
        return commandError(
            "cannot record into " + path.string() + ": the folder " + folder.string() + " does not exist")
            .error();
    return path;
}

// A recording to play: a relative path is looked for in the screens folder first, then in the current folder.
std::filesystem::path playbackPath(const ScriptContext& context, const std::string& text)
{
    std::filesystem::path path(text);
    std::error_code error;
    // A recording found in the screens folder wins over one of the same name in the current
    // folder. If there is none, or the lookup fails, the path is returned as given, and opening it
    // reports a missing file.
    if (path.is_relative() && !context.screens.empty() && std::filesystem::exists(context.screens / path, error))
        return context.screens / path;
    return path;
}

// The recording is made between two script lines: the clock does not move while the camera films it.
Status recordFile(ScriptContext& context, const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2 || arguments.size() > 3)
        return commandError("\"camera record\" takes a path, a duration and optionally a size");
    double seconds = 0;
    // Written as a negation so that a value that is not a number is refused together with zero and
    // negative ones.
    if (!parseDuration(arguments[1], seconds) || !(seconds > 0))
        return commandError("\"" + arguments[1] + "\" is not a duration");
    std::pair<int, int> size { kRecordingWidth, kRecordingHeight };
    if (arguments.size() == 3) {
        auto given = frameSize(arguments[2]);
        if (!given)
            return commandError("\"" + arguments[2] + "\" is not a size WIDTHxHEIGHT");
        size = *given;
    }
    auto device = CaptureDevice::defaultDeviceWithMediaType(CaptureDevice::kMediaTypeVideo);
    auto source = device ? device->frameSource() : nullptr;
    // Comes before the recorder is created, so a phone without a camera is reported before the
    // path is used.
    if (!source)
        return commandError("the phone has no camera to record with");
    auto path = recordingPath(context, arguments[0]);
    if (!path)
        return path.error();
    auto recorder = FrameFileRecorder::create(*path, size.first, size.second, kRecordingRate);
    if (!recorder)
        return recorder.error();
    // Rounds up, so a positive duration gives at least one frame: 2 s is 60 frames at 30 a second,
    // and 0.01 s, which is 0.3 of a frame, is 1.
    int frames = static_cast<int>(std::ceil(seconds * kRecordingRate));
    if (auto recorded = (*recorder)->record(*source, context.environment.now(), frames); !recorded.ok())
        return recorded;
    // Finishing has its own status, and the line reports a recording after both steps have
    // succeeded.
    if (auto finished = (*recorder)->finish(); !finished.ok())
        return finished;
    context.print("recorded " + std::to_string(frames) + " frames into " + arguments[0]);
    return Status::success();
}

Status playFile(const ScriptContext& context, const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments.size() > 3)
        return commandError("\"camera file\" takes a path, optionally a raw size and rate");
    // Stays empty when the line gives a path alone; the source is then opened without a raw size.
    std::optional<std::pair<int, int>> rawSize;
    double rate = 30;
    if (arguments.size() >= 2) {
        rawSize = frameSize(arguments[1]);
        if (!rawSize)
            return commandError("\"" + arguments[1] + "\" is not a size WIDTHxHEIGHT");
    }
    if (arguments.size() == 3) {
        auto value = number(arguments[2]);
        if (!value || *value <= 0)
            return commandError("\"" + arguments[2] + "\" is not a frame rate");
        rate = *value;
    }
    // Opened before the default device is touched, so a file that cannot be played leaves the
    // present camera in place.
    auto source = FrameFileSource::open(playbackPath(context, arguments[0]), rawSize, rate);
    if (!source)
        return source.error();
    CaptureDevice::Capabilities capabilities;
    // Widens the default limits to the recording where it is larger and keeps them where it is
    // not, so the device does not claim less than its frames hold.
    capabilities.maxWidth = std::max(capabilities.maxWidth, (*source)->width());
    capabilities.maxHeight = std::max(capabilities.maxHeight, (*source)->height());
    CaptureDevice::setDefaultVideoDevice(CaptureDevice::create(CaptureDevice::Position::Back, *source, capabilities));
    return Status::success();
}

LauncherCommands::Registration cameraCommand(
    "camera", kCameraUsage,
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.empty())
            return commandError("\"camera\" takes watch, pose, file, record or none");
        const std::string& what = line.arguments[0];
        // What follows the subcommand; the helpers count their arguments from here, so a path is
        // at index 0.
        std::vector<std::string> rest(line.arguments.begin() + 1, line.arguments.end());
        Status status = Status::success();
        // The subcommand must stand alone: "watch" or "none" with something after it falls through
        // to the error at the end.
        if (what == "watch" && rest.empty()) {
            CaptureDevice::resetDefaultVideoDevice();
            context.print("the camera films the watch");
        } else if (what == "none" && rest.empty()) {
            // A null default device is how "no camera" is told; watchCamera and recordFile test
            // for it.
            CaptureDevice::setDefaultVideoDevice(nullptr);
            context.print("the phone has no camera");
        } else if (what == "pose") {
            status = setPose(rest);
        } else if (what == "record") {
            status = recordFile(context, rest);
        } else if (what == "file") {
            status = playFile(context, rest);
            // rest[0] exists here, because playFile refuses an empty list before it can succeed.
            if (status.ok())
                context.print("the camera plays " + rest[0]);
        } else {
            return commandError("\"camera " + what + "\" is not a camera command");
        }
        return status;
    },
    [](const ScriptLine& line) -> Status {
        if (line.arguments.empty())
            return commandError("\"camera\" takes watch, pose, file, record or none");
        const std::string& what = line.arguments[0];
        size_t rest = line.arguments.size() - 1;
        // Judges the subcommand and the count of its arguments. Sizes, rates, durations and pose
        // settings are read when the line runs, so a wrong one is reported then.
        if (((what == "watch" || what == "none") && rest == 0) || what == "pose"
            || (what == "file" && rest >= 1 && rest <= 3) || (what == "record" && rest >= 2 && rest <= 3))
            return Status::success();
        return commandError("\"camera " + what + "\" is not a camera command of that form");
    });

// A script's closing line: how long it took on the simulated clock and how many frames the camera filmed.
LauncherCommands::Registration summaryCommand(
    "summary", "summary - prints the simulated time since the start and the frames the camera filmed",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (!line.arguments.empty())
            return commandError("\"summary\" takes no arguments");
        char seconds[32];
        // Time is counted from the clock's start value, not from zero, and rounded to a tenth:
        // 12.34 s after the start prints as 12.3.
        std::snprintf(
            seconds, sizeof seconds, "%.1f", context.environment.now() - vyra::testing::TaskEnvironment::kStartTime);
        context.print(std::string("took ") + seconds + " s of simulated time; the camera filmed "
            + std::to_string(CaptureSession::totalFilmedFrameCount()) + " frames");
        return Status::success();
    },
    [](const ScriptLine& line) -> Status {
        return line.arguments.empty() ? Status::success() : commandError("\"summary\" takes no arguments");
    });

}

}
