// "device": answers of the phone itself that a script sets before the program starts ("device internal-install on").
#include "platform/foundation/DeviceInfo.h"
#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration deviceCommand("device",
    "device internal-install on|off - whether the phone answers that it is an internal install",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 2 || line.arguments[0] != "internal-install"
            || (line.arguments[1] != "on" && line.arguments[1] != "off"))
            return Error::withDescription(
                kPlatformErrorDomain, kErrorInvalidArgument, "\"device\" takes internal-install on|off");
        bool on = line.arguments[1] == "on";
        if (auto set = DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(on)); !set.ok())
            return set;
        context.print(std::string("the phone is ") + (on ? "an internal install" : "no internal install"));
        return Status::success();
    });

}

}
