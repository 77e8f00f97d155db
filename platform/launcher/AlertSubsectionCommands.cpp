// "alert-subsection": a subsection of one of the phone's notification sections (after "alert-section").
#include "platform/alerts/AlertSettingsGateway.h"
#include "platform/launcher/LauncherCommands.h"

namespace vyra::launcher {

namespace {

LauncherCommands::Registration alertSubsectionCommand("alert-subsection",
    "alert-subsection SECTION ID \"NAME\" [off] - adds subsection ID to the phone's notification section SECTION "
    "(shown on the watch unless off)",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        // The size tests come first, so arguments[1] and arguments[3] are read only when they
        // exist. The identifier may not be empty, and a fourth word must be exactly "off".
        if (line.arguments.size() < 3 || line.arguments.size() > 4 || line.arguments[1].empty()
            || (line.arguments.size() == 4 && line.arguments[3] != "off"))
            return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
                "\"alert-subsection\" takes a section, a subsection identifier, a name and optionally off");
        auto& gateway = AlertSettingsGateway::shared();
        // The section has to be known to the gateway already; this command extends one and never
        // creates it.
        auto section = gateway.sectionInfoForSectionID(line.arguments[0]);
        if (!section)
            return Error::withDescription(
                kPlatformErrorDomain, kErrorNotFound, "the phone has no notification section " + line.arguments[0]);
        AlertSectionInfo subsection;
        subsection.sectionID = line.arguments[1];
        subsection.displayName = line.arguments[2];
        // The check above allows only "off" as a fourth argument, so the count alone decides.
        subsection.showsOnExternalDevices = line.arguments.size() < 4;
        section->subsections.push_back(subsection);
        // The extended section takes effect by being written back under its own identifier. If
        // that fails, the gateway's error is returned and nothing is printed.
        if (auto written = gateway.setSectionInfoForSectionID(*section, section->sectionID); !written.ok())
            return written;
        context.print("alert subsection " + subsection.sectionID);
        return Status::success();
    });

}

}
