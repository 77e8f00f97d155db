// "carrier": the mobile carrier the phone is on, set by a script before the program starts (carrier "Kestrel").
#include "platform/launcher/LauncherCommands.h"
#include "platform/system/CarrierInfo.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration carrierCommand("carrier",
    "carrier \"NAME\" - the mobile carrier the phone is on (an empty name: none)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        if (line.arguments.size() != 1)
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, "\"carrier\" takes one name");
        const std::string& name = line.arguments[0];
        if (auto set = CarrierInfo::setCarrierName(name.empty() ? std::nullopt : std::optional<std::string>(name));
            !set.ok())
            return set;
        context.print(name.empty() ? std::string("the phone has no carrier") : "the phone's carrier is " + name);
        return Status::success();
    });

}

}
