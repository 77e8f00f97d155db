// "device": answers of the phone itself that a script sets before the program starts ("device internal-install on",
// "device passcode on").
#include "platform/foundation/DeviceInfo.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/system/DevicePolicyService.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration deviceCommand("device",
    "device internal-install on|off | device passcode on|off - whether the phone answers that it is an internal "
    "install, whether it has a passcode",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // Both words are checked here, so the code below can take any first word but "passcode" as
        // internal-install and any second word but "on" as off.
        if (line.arguments.size() != 2 || (line.arguments[0] != "internal-install" && line.arguments[0] != "passcode")
            || (line.arguments[1] != "on" && line.arguments[1] != "off"))
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"device\" takes internal-install on|off or passcode on|off");
        bool on = line.arguments[1] == "on";
        // The two settings go to different places. The passcode is set on the shared policy
        // connection, which gives no status to pass on, so this branch ends in success. The
        // internal-install answer goes to DeviceInfo and may be refused, in which case the status
        // is returned and nothing is printed.
        if (line.arguments[0] == "passcode") {
            DevicePolicyService::sharedConnection().setPasscodeSet(on);
            context.print(std::string("the phone ") + (on ? "has a passcode" : "has no passcode"));
            return Status::success();
        }
        if (auto set = DeviceInfo::setAnswer(DeviceInfo::kInternalInstallKey, Value(on)); !set.ok())
            return set;
        context.print(std::string("the phone is ") + (on ? "an internal install" : "no internal install"));
        return Status::success();
    });

}

}
