// phone: runs a program of the system on this machine.
//
//   phone run PROGRAM [--root DIR] [--script FILE] [--screens DIR]
//
// The screen text goes to standard output whenever it changes. With a script the program runs on the manual
// clock and the script drives it (tap, type, wait, expect, ...); without one it runs on the real clock.
// Programs built as executables of their own (the apps) are started in their own process, with the session
// handed over in the environment; the built-in sample runs in this process.
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/BuildDescription.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/system/AppStateService.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgramTable.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <unistd.h>

namespace {

using namespace vyra;
using vyra::launcher::BuildDescription;
using vyra::launcher::installBundleCopy;
using vyra::launcher::LauncherCommands;
using vyra::launcher::ProgramSession;

namespace fs = std::filesystem;

constexpr int kExitUsage = ProgramSession::kExitUsage;

// A program with an executable of its own, as its build describes it in "<name>.program": lines
// "executable=PATH", "bundle=BUILD FOLDER" and "bundlePath=DEVICE PATH" (where the bundle is installed), and
// "bundleIdentifier=ID" for one started as an app of that identifier.
struct ProgramFile {
    std::string name;
    fs::path executable;
    fs::path bundle;
    std::string bundlePath;
    std::string bundleIdentifier;
};

// The "<name>.<extension>" description files of a build folder, read as programs.
std::map<std::string, ProgramFile> descriptionFiles(const fs::path& folder, const std::string& extension)
{
    std::map<std::string, ProgramFile> programs;
    for (const auto& [name, description] : BuildDescription::inFolder(folder, extension))
        programs[name] = { name, description.value("executable"), description.value("bundle"),
            description.value("bundlePath"), description.value("bundleIdentifier") };
    return programs;
}

std::map<std::string, ProgramFile> programFiles()
{
    auto programs = descriptionFiles(VYRA_PROGRAMS_DIR, ".program");
    std::erase_if(programs, [](const auto& entry) { return entry.second.executable.empty(); });
    return programs;
}

std::vector<std::string> allProgramNames()
{
    auto names = ProgramTable::names();
    for (const auto& [name, program] : programFiles()) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string knownPrograms()
{
    std::string result;
    for (const auto& name : allProgramNames())
        result += (result.empty() ? "" : ", ") + name;
    return result.empty() ? std::string("none") : result;
}

// Installs the program's bundle under the root (a fresh copy each run, so edits of the resources show).
bool installBundle(const ProgramFile& program)
{
    if (program.bundle.empty() || program.bundlePath.empty())
        return true;
    auto installed = installBundleCopy(program.bundle, ContainerPaths::resolve(program.bundlePath));
    if (!installed.ok()) {
        std::cerr << "phone: " << installed.error().description() << "\n";
        return false;
    }
    return true;
}

int execProgram(const ProgramFile& program, const fs::path& script, const fs::path& screens)
{
    if (!installBundle(program))
        return kExitUsage;
    // The bundles the build installs on the device (settings plug-ins and the like) come with every program.
    for (const auto& [name, bundle] : descriptionFiles(VYRA_INSTALLED_BUNDLES_DIR, ".bundle-install")) {
        if (!installBundle(bundle))
            return kExitUsage;
    }
    std::error_code error;
    setenv("VYRA_ROOT", fs::absolute(ContainerPaths::root(), error).c_str(), 1);
    setenv(ProgramSession::kSessionVariable, "1", 1);
    if (!script.empty())
        setenv(ProgramSession::kScriptVariable, fs::absolute(script, error).c_str(), 1);
    else
        unsetenv(ProgramSession::kScriptVariable);
    if (!screens.empty())
        setenv(ProgramSession::kScreensVariable, fs::absolute(screens, error).c_str(), 1);
    else
        unsetenv(ProgramSession::kScreensVariable);
    setenv(ProgramSession::kBuiltBundlesVariable, VYRA_BUILT_BUNDLES_DIR, 1);
    // The system tells an app's process by this mark.
    if (!program.bundleIdentifier.empty())
        setenv(AppStateService::kAppBundleIdentifierVariable, program.bundleIdentifier.c_str(), 1);
    else
        unsetenv(AppStateService::kAppBundleIdentifierVariable);
    std::string path = program.executable.string();
    char* const arguments[] = { const_cast<char*>(path.c_str()), nullptr };
    execv(path.c_str(), arguments);
    std::cerr << "phone: cannot start " << path << ": " << std::strerror(errno) << "\n";
    return ProgramSession::kExitScriptFailed;
}

}

int main(int argc, char** argv)
{
    CLI::App app { "Runs a program of the system on this machine.", "phone" };
    app.require_subcommand(1);

    std::string programName;
    std::string root;
    std::string scriptPath;
    std::string screens;
    auto* run = app.add_subcommand("run", "Start a program");
    run->add_option("PROGRAM", programName, "The program (" + knownPrograms() + ")")->required();
    run->add_option("--root", root, "Root folder of the device paths (default build/root)");
    run->add_option("--script", scriptPath, "Drive the program with the commands of this file");
    run->add_option("--screens", screens, "Save a PNG of each new screen in this folder");
    auto* list = app.add_subcommand("list", "List the programs and script commands");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : kExitUsage;
    }

    if (list->parsed()) {
        for (const auto& name : allProgramNames()) {
            auto program = ProgramTable::find(name);
            std::cout << name << (program && !program->summary.empty() ? "  - " + program->summary : "") << "\n";
        }
        std::cout << "\nscript commands:\n";
        for (const auto& [name, usage] : LauncherCommands::usages())
            std::cout << "  " << usage << "\n";
        return 0;
    }

    auto program = ProgramTable::find(programName);
    auto files = programFiles();
    auto file = files.find(programName);
    if (!program && file == files.end()) {
        std::cerr << "phone: no program named \"" << programName << "\" (known programs: " << knownPrograms() << ")\n";
        return kExitUsage;
    }
    ContainerPaths::setRoot(root.empty() ? fs::path("build/root") : fs::path(root));
    ContainerPaths::ensureDirectory(ContainerPaths::root());
    if (!screens.empty()) {
        std::error_code error;
        fs::create_directories(screens, error);
        if (error) {
            std::cerr << "phone: cannot make " << screens << ": " << error.message() << "\n";
            return kExitUsage;
        }
    }
    if (!scriptPath.empty() && !fs::exists(scriptPath)) {
        std::cerr << "phone: cannot read script " << scriptPath << "\n";
        return kExitUsage;
    }
    if (!program)
        return execProgram(file->second, scriptPath, screens);
    if (program->main) {
        std::vector<std::string> arguments;
        return program->main(arguments);
    }
    ProgramSession session({ scriptPath, screens, VYRA_BUILT_BUNDLES_DIR });
    return session.run(program->principalClassName, program->delegateClassName);
}
