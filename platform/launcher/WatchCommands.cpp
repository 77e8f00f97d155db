// The simulated watches' script command: "watch nearby", "watch fail-pairing 25", "watch sync-progress 0.5", ...
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/IconRenderer.h"
#include "platform/ui/Image.h"
#include "platform/ui/testing/UIDriver.h"
#include "platform/watch/SimulatedWatch.h"
#include "platform/watch/SimulatedWatchCenter.h"
#include "platform/watch/SimulatedWatchHomeScreen.h"
#include "platform/watch/SimulatedWatchScript.h"
#include "platform/watch/WatchIconFetcher.h"

#include <charconv>
#include <string>

namespace vyra::launcher {

namespace {

// Shown in the usage text of "watch" beside the summaries of the simulation's own commands. The
// code below reads exactly these two operands, in this order.
constexpr const char* kAppIconSummary = "app-icon <bundle identifier> <#rrggbb>: the watch sends the phone the "
                                        "icon of one of its apps (an icon of that colour)";

Status commandError(const std::string& text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, text);
}

// Accepts "#" and exactly six hexadecimal digits, in either case, and answers nullopt for anything
// else. "#ff8000" is read as 0xff8000, so red is 255/255 = 1, green 128/255 (about 0.5) and blue
// 0.
std::optional<Color> hexColor(const std::string& text)
{
    // The length is tested first, so text[0] exists when it is read, and the number below has at
    // most 24 bits and cannot overflow.
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    unsigned value = 0;
    auto [end, fault] = std::from_chars(text.data() + 1, text.data() + text.size(), value, 16);
    // from_chars stops at the first character that is no digit and still reports success:
    // "#12zz00" gives 0x12 with the end after "12". Only an end at the last character proves that
    // all six were digits.
    if (fault != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return Color::rgb(((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0);
}

// The icons are pictures, which the watch simulation itself cannot draw; they are made here.
Status sendAppIcon(const std::vector<std::string>& arguments)
{
    // The word "app-icon" has been cut off by the caller, so two arguments remain here where
    // checkWatchLine counts three.
    if (arguments.size() != 2)
        return commandError(std::string("\"app-icon\" takes a bundle identifier and a colour"));
    auto color = hexColor(arguments[1]);
    if (!color)
        return commandError("\"" + arguments[1] + "\" is not a colour #rrggbb");
    auto watch = SimulatedWatchCenter::shared().defaultWatch();
    // There may be no watch at all, or one that is not paired yet; both answer the same error
    // before anything is stored.
    if (!watch || !watch->isPaired())
        return commandError("no watch is paired");
    // One icon is stored for each of the two settings variants. The picture is made at the
    // variant's full pixel size, points times scale, with an image scale of 1, and then goes
    // through the home screen icon drawing.
    for (int variant : { IconRenderer::kVariantSettings2x, IconRenderer::kVariantSettings3x }) {
        double scale = IconRenderer::scaleForVariant(variant);
        double pixels = IconRenderer::kSettingsIconPoints * scale;
        auto picture = Image::solid(*color, Size { pixels, pixels }, 1);
        auto png = IconRenderer::homeScreenIcon(*picture, variant, scale)->pngData();
        if (!png)
            return png.error();
        // The first failure ends the command. Variants stored in earlier rounds stay, so an error
        // at 3x leaves the 2x icon in place.
        if (auto stored = WatchIconFetcher::storeIcon(arguments[0], variant, *png); !stored.ok())
            return stored;
    }
    // The layout editor's icon: a disc of 40 points at 2x, shown as the watch sent it.
    auto disc = GraphicsContext::createImageContext({ 80, 80 });
    disc->setFillColor(*color);
    // The ellipse fills the whole square of 40 x 2 = 80 pixels, so it is a circle touching all
    // four edges, and the corners are not painted.
    disc->fillEllipseInRect({ 0, 0, 80, 80 });
    auto layoutIcon = disc->makeImage()->pngData();
    if (!layoutIcon)
        return layoutIcon.error();
    // Stored under the same bundle identifier as the settings icons and told apart by its variant
    // alone. The caller prints its message only if this last step succeeds too.
    return WatchIconFetcher::storeIcon(arguments[0], WatchIconFetcher::kLayoutIconVariant, *layoutIcon);
}

constexpr const char* kIconPositionsSummary = "icon-positions [FILE|none]: the arrangement of the watch's app icons: "
                                              "printed, arranged as FILE says (bundle identifier -> [q, r]) or removed";

// "watch icon-positions": prints the arrangement; with FILE or "none" the watch rearranges its icons and tells the
// phone.
Status iconPositions(ScriptContext& context, const std::vector<std::string>& arguments)
{
    auto pairing = WatchPrefsSync::activeWatch();
    if (!pairing)
        return commandError("no watch is paired");
    if (arguments.empty()) {
        // The answer has two layers: an error if the positions could not be read, and otherwise an
        // optional that is empty when there is no arrangement. That is why the loop below
        // dereferences twice.
        auto cells = SimulatedWatchHomeScreen::iconPositions(pairing->pairingID);
        if (!cells)
            return cells.error();
        if (!*cells) {
            context.print("no icon positions");
            return Status::success();
        }
        for (auto& [bundle, cell] : **cells)
            context.print(bundle + " (" + std::to_string(cell.first) + ", " + std::to_string(cell.second) + ")");
        return Status::success();
    }
    if (arguments.size() != 1)
        return commandError("\"icon-positions\" takes a file or \"none\"");
    // Stays empty for "none", and an empty optional is what asks the watch to remove the
    // arrangement. A file that is really called "none" has to be given as "./none".
    std::optional<SimulatedWatchHomeScreen::Cells> cells;
    if (arguments[0] != "none") {
        // Reading, parsing and converting each return their own error before the watch is told
        // anything, so a bad file leaves the arrangement as it was.
        auto data = FileUtilities::readFile(arguments[0]);
        if (!data)
            return data.error();
        auto plist = PropertyListCodec::parse(*data);
        if (!plist)
            return plist.error();
        auto parsed = SimulatedWatchHomeScreen::cellsOfPropertyList(*plist);
        if (!parsed)
            return parsed.error();
        cells = *parsed;
    }
    if (auto set = SimulatedWatchHomeScreen::setIconPositions(*pairing, cells); !set.ok())
        return set;
    context.print(
        cells ? "the watch arranged " + std::to_string(cells->size()) + " icons" : "the watch has no icon positions");
    // Lets the work that the new arrangement set off finish before the next script line runs.
    context.environment.runUntilIdle();
    return Status::success();
}

std::string watchUsage()
{
    // Starts with the general form, then puts each summary on a line of its own, indented by four
    // spaces: the simulation's commands first, the launcher's two after them.
    std::string usage = "watch [@\"NAME\"] COMMAND ... - drives the simulated watches:";
    for (auto& summary : SimulatedWatchScript::commandSummaries())
        usage += "\n    " + summary;
    usage += std::string("\n    ") + kAppIconSummary;
    usage += std::string("\n    ") + kIconPositionsSummary;
    return usage;
}

// The launcher's own watch commands are checked here, the others by the watch's script.
Status checkWatchLine(const ScriptLine& line)
{
    // The count includes the subcommand's own word, so two operands make three. The colour and the
    // pairing are not looked at here but when the line runs.
    if (!line.arguments.empty() && line.arguments[0] == "app-icon")
        return line.arguments.size() == 3 ? Status::success()
                                          : commandError("\"app-icon\" takes a bundle identifier and a colour");
    if (!line.arguments.empty() && line.arguments[0] == "icon-positions")
        return line.arguments.size() <= 2 ? Status::success()
                                          : commandError("\"icon-positions\" takes a file or \"none\"");
    // The script gets the whole text of the line, not the split arguments. The launcher's commands
    // are recognised only as the first word, so a line beginning with @"NAME" comes here whatever
    // follows.
    return SimulatedWatchScript::check(line.text);
}

// An object at namespace scope, so the command registers itself, and watchUsage() runs, during
// static initialization. The first function runs a line and the second, checkWatchLine, only
// checks it.
LauncherCommands::Registration watchCommand(
    "watch", watchUsage(),
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() >= 1 && line.arguments[0] == "app-icon") {
            auto sent = sendAppIcon({ line.arguments.begin() + 1, line.arguments.end() });
            if (sent.ok())
                context.print("icon of " + line.arguments[1] + " sent");
            return sent;
        }
        if (line.arguments.size() >= 1 && line.arguments[0] == "icon-positions")
            return iconPositions(context, { line.arguments.begin() + 1, line.arguments.end() });
        // The answer is either an error, which ends the command, or a text to print. An empty text
        // is a success with nothing to say.
        auto answer = SimulatedWatchScript::execute(line.text);
        if (!answer)
            return answer.error();
        if (!answer->empty())
            context.print(*answer);
        // What the watch did may change what the app shows.
        context.environment.runUntilIdle();
        return Status::success();
    },
    checkWatchLine);

// The person reads the six digits off the watch and types them into the phone.
LauncherCommands::Registration typePasskeyCommand(
    "type-passkey",
    "type-passkey [@\"NAME\"] - types into the focused field the passkey the simulated watch shows (the paired "
    "one, else the first, or the one advertising as NAME)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        std::shared_ptr<SimulatedWatch> watch;
        if (line.arguments.empty()) {
            watch = SimulatedWatchCenter::shared().defaultWatch();
        } else if (line.arguments.size() == 1 && line.arguments[0].starts_with("@")) {
            watch = SimulatedWatchCenter::shared().watchWithAdvertisedName(line.arguments[0].substr(1));
            // A name that matches no watch gets its own message here, so the null test further
            // down is reached only by the default watch.
            if (!watch)
                return commandError("no watch advertises as \"" + line.arguments[0].substr(1) + "\"");
        } else {
            return commandError("\"type-passkey\" takes nothing, or @\"NAME\" of a watch");
        }
        if (!watch)
            return commandError("there is no simulated watch");
        // An empty passkey means that the watch is not showing one now. The error quotes its
        // screen text, so the script's author can see which step it is at.
        auto passkey = watch->displayedPasskey();
        if (passkey.empty())
            return commandError(
                watch->identity().advertisedName + " shows no passkey (it shows " + watch->screenText() + ")");
        auto typed = context.driver.type(passkey);
        // The interface settles even if typing failed, which is why the result is kept and
        // returned only afterwards.
        context.driver.settle(1.0);
        if (typed.ok())
            context.print("typed the passkey " + watch->identity().advertisedName + " shows");
        return typed;
    },
    [](const ScriptLine& line) -> Status {
        // Tests only the form of the line. Whether a watch of that name exists is decided when the
        // line runs, as earlier lines may change the watches.
        if (line.arguments.empty() || (line.arguments.size() == 1 && line.arguments[0].starts_with("@")))
            return Status::success();
        return commandError("\"type-passkey\" takes nothing, or @\"NAME\" of a watch");
    });

}

}
