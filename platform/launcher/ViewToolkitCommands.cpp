// The toolkit's device and editing lines: "undo" and "redo" in the focused field, "tilt X Y" for motion effects,
// "rotate left|right|portrait" for the device's orientation, "screen MODEL" for the device's kind and display.
#include "platform/launcher/ViewToolkitCommands.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/ui/Device.h"
#include "platform/ui/MotionEffect.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"

#include <cmath>
#include <cstdlib>

namespace vyra::launcher {

namespace {

// Used for lines whose arguments are wrong; lines that are well formed but find nothing to act on
// answer kErrorNotFound instead.
Status invalid(const std::string& message)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, message);
}

// Has the signature of a line check, so "undo" and "redo" register it directly.
Status checkNone(const ScriptLine& line)
{
    return line.arguments.empty() ? Status::success() : invalid("\"" + line.command + "\" takes no arguments");
}

// The undo manager of the field that has the keyboard focus.
Result<std::shared_ptr<UndoManager>> focusedUndoManager(ScriptContext& context)
{
    // No window, no focused responder and a responder that is not a text field all leave field
    // null and meet in the one error below.
    auto window = context.driver.window();
    auto responder = window ? window->firstResponder() : nullptr;
    auto field = std::dynamic_pointer_cast<TextField>(responder);
    if (!field)
        return Error::withDescription(kPlatformErrorDomain, kErrorNotFound, "no text field has the keyboard focus");
    return field->undoManager();
}

// Shared by both commands, with the flag choosing the direction. It checks the line, finds the
// focused field's manager and asks whether there is a step to take before taking it.
Status undoOrRedo(ScriptContext& context, const ScriptLine& line, bool undo)
{
    if (auto status = checkNone(line); !status.ok())
        return status;
    auto manager = focusedUndoManager(context);
    if (!manager)
        return manager.error();
    // An empty history fails the line, so a script cannot pass over an undo that changed nothing.
    if (undo ? !(*manager)->canUndo() : !(*manager)->canRedo())
        return Error::withDescription(kPlatformErrorDomain, kErrorNotFound,
            std::string("the focused field has nothing to ") + (undo ? "undo" : "redo"));
    if (undo)
        (*manager)->undo();
    else
        (*manager)->redo();
    // Lets the screen settle before the next line of the script looks at it.
    context.driver.settle(1.0);
    return Status::success();
}

LauncherCommands::Registration undoCommand(
    "undo", "undo - takes back the last edit of the focused field (as shaking the phone does)",
    [](ScriptContext& context, const ScriptLine& line) { return undoOrRedo(context, line, true); }, checkNone);

LauncherCommands::Registration redoCommand(
    "redo", "redo - brings back the edit the last undo took back",
    [](ScriptContext& context, const ScriptLine& line) { return undoOrRedo(context, line, false); }, checkNone);

// Accepts only text that is a number to its last character: "0.5" passes, "0.5x" stops at the x,
// and empty text leaves end at its start. Both bounds are allowed. The value is written even when
// the answer is false, so callers must look at the answer first.
bool tiltValue(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && end != text.c_str() && std::isfinite(value) && value >= -1 && value <= 1;
}

// The parsed numbers are dropped here; the command parses them again when it runs.
Status checkTilt(const ScriptLine& line)
{
    double x = 0, y = 0;
    if (line.arguments.size() != 2 || !tiltValue(line.arguments[0], x) || !tiltValue(line.arguments[1], y))
        return invalid("\"tilt\" takes two numbers from -1 to 1 (sideways, then forwards)");
    return Status::success();
}

LauncherCommands::Registration tiltCommand(
    "tilt", "tilt X Y - holds the phone tilted, each from -1 to 1 (0 0 flat): views with motion effects follow",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // The handler repeats the registered check, so the indexing below holds however it is
        // called.
        if (auto status = checkTilt(line); !status.ok())
            return status;
        double x = 0, y = 0;
        // The answers can be ignored, since checkTilt has just accepted both texts.
        tiltValue(line.arguments[0], x);
        tiltValue(line.arguments[1], y);
        // The tilt is set outright, not added to the last one: "tilt 0.5 0" twice still holds 0.5,
        // and "tilt 0 0" lays the phone flat.
        MotionEffect::setDeviceTilt({ x, y });
        context.driver.settle(1.0);
        return Status::success();
    },
    checkTilt);

// The words are matched exactly, so "Left" is refused.
Status checkRotate(const ScriptLine& line)
{
    if (line.arguments.size() != 1
        || (line.arguments[0] != "left" && line.arguments[0] != "right" && line.arguments[0] != "portrait"))
        return invalid("\"rotate\" takes left, right or portrait");
    return Status::success();
}

LauncherCommands::Registration rotateCommand(
    "rotate",
    "rotate left|right|portrait - turns the phone on its left or right side or upright; the app turns with it where "
    "it allows",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (auto status = checkRotate(line); !status.ok())
            return status;
        const std::string& side = line.arguments[0];
        // Portrait is the fallback of this choice and is right only because checkRotate has let no
        // fourth word through.
        auto orientation = side == "left" ? DeviceOrientation::LandscapeLeft
            : side == "right"             ? DeviceOrientation::LandscapeRight
                                          : DeviceOrientation::Portrait;
        Device::currentDevice()->setOrientation(orientation);
        context.driver.settle(1.0);
        // Reports how the device is held, for example "the phone is held on its left side", not
        // whether the app turned with it.
        context.print(
            "the phone is held " + (side == "portrait" ? std::string("upright") : "on its " + side + " side"));
        return Status::success();
    },
    checkRotate);

// One row of the table below: the word a script uses, the display it selects and the device class
// reported with it.
struct ScreenChoice {
    const char* name;
    Screen::Model model;
    const char* deviceClass;
};
// The table decides which words are accepted, but the message in checkScreenModel lists them by
// hand, so a new row needs a change there too. "untold" shares the medium display and differs only
// in its empty class.
constexpr ScreenChoice kScreens[] = {
    { "small", Screen::Model::Small, "Phone" },
    { "medium", Screen::Model::Medium, "Phone" },
    { "large", Screen::Model::Large, "Phone" },
    { "tablet", Screen::Model::Tablet, "Tablet" },
    // A device that does not tell its kind.
    { "untold", Screen::Model::Medium, "" },
};

// Answers a pointer into the constant table, valid for the whole run, or null for an unknown word
// or a wrong number of arguments.
const ScreenChoice* screenChoice(const ScriptLine& line)
{
    if (line.arguments.size() != 1)
        return nullptr;
    for (auto& choice : kScreens) {
        if (line.arguments[0] == choice.name)
            return &choice;
    }
    return nullptr;
}

}

// Uses the same lookup as setScreenModel, so the two cannot disagree on which lines are valid.
Status checkScreenModel(const ScriptLine& line)
{
    return screenChoice(line) ? Status::success() : invalid("\"screen\" takes small, medium, large, tablet or untold");
}

Status setScreenModel(ScriptContext& context, const ScriptLine& line)
{
    const ScreenChoice* choice = screenChoice(line);
    // With no choice found, the check is certain to fail and supplies the error message.
    if (!choice)
        return checkScreenModel(line);
    // The display and the device class are separate settings, and both are set here so that they
    // match the row chosen.
    Screen::setMainScreenModel(choice->model);
    if (auto set = DeviceInfo::setDeviceClass(choice->deviceClass); !set.ok())
        return set;
    // The size is read from the model, and the message cuts it to whole points.
    Size size = Screen::sizeForModel(choice->model);
    context.print(std::string("the device is a ") + choice->name + " one of " + std::to_string(int(size.width)) + " by "
        + std::to_string(int(size.height)) + " points");
    return Status::success();
}

}
