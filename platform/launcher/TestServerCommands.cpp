// The script command that starts a test-only server program beside the program: "test-server signin
// accounts.fixture". The server publishes itself under the root, so the program reaches it by the names it
// serves; it runs until the run ends.
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/BuildDescription.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/TestServerProcess.h"

namespace vyra::launcher {

namespace {

namespace fs = std::filesystem;

Status commandError(std::string text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, std::move(text));
}

// The first function starts the server, the second checks the line's shape. The first indexes both
// arguments without counting them, so it must run only on a line the second has accepted.
LauncherCommands::Registration testServerCommand(
    "test-server",
    "test-server NAME FIXTURE - starts the build's test server NAME with FIXTURE (beside the script) until the run "
    "ends",
    [](ScriptContext& context, const ScriptLine& line) -> Status {
        const auto& name = line.arguments[0];
        auto descriptions = BuildDescription::inFolder(context.programs, ".test-server");
        auto found = descriptions.find(name);
        // A description without an executable counts as no server, though its name still appears
        // among the known ones.
        if (found == descriptions.end() || found->second.value("executable").empty()) {
            std::string known;
            // Builds a list such as "mail, signin": the separator goes before each name but the
            // first.
            for (const auto& [candidate, description] : descriptions)
                known += (known.empty() ? "" : ", ") + candidate;
            return commandError(
                "no test server named \"" + name + "\" (known: " + (known.empty() ? "none" : known) + ")");
        }
        // A relative fixture is taken from the script's folder, not the working directory, so a
        // script runs the same from anywhere.
        fs::path fixture = line.arguments[1];
        if (fixture.is_relative())
            fixture = context.scriptFolder / fixture;
        std::error_code error;
        // The overload with an error code answers false for a missing path instead of throwing.
        if (!fs::is_regular_file(fixture, error))
            return commandError("test-server " + name + ": no fixture " + fixture.string());
        auto root = fs::absolute(ContainerPaths::root(), error);
        auto server = TestServerProcess::start(name, found->second.value("executable"), root, fixture);
        if (!server)
            return server.error();
        // Handing the server to the context keeps it running after this line; it ends when its
        // last owner lets go.
        context.testServers.push_back(std::move(*server));
        return Status::success();
    },
    [](const ScriptLine& line) -> Status {
        if (line.arguments.size() != 2)
            return commandError("\"test-server\" takes a server's name and its fixture file");
        return Status::success();
    });

}

}
