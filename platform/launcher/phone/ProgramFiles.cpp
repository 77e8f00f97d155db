/*
 * Finds the programs that the build describes and starts one of them in place of this process. The
 * description files become ProgramFile entries, which also supply the names for the list and for
 * error messages. execProgram installs the bundles, puts the session into the environment and then
 * calls execv. The root of ContainerPaths has to be set before that, because both the bundles'
 * destination and VYRA_ROOT are taken from it.
 */
#include "platform/launcher/phone/ProgramFiles.h"

#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/BuildDescription.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/system/AppStateService.h"
#include "platform/ui/ProgramTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vyra::launcher {

namespace {

namespace fs = std::filesystem;

// The "<name>.<extension>" description files of a build folder, read as programs.
std::map<std::string, ProgramFile> descriptionFiles(const fs::path& folder, const std::string& extension)
{
    std::map<std::string, ProgramFile> programs;
    for (const auto& [name, description] : BuildDescription::inFolder(folder, extension))
        programs[name] = { name, description.value("executable"), description.value("bundle"),
            description.value("bundlePath"), description.value("bundleIdentifier") };
    return programs;
}

// Installs the program's bundle under the root (a fresh copy each run, so edits of the resources show).
bool installBundle(const ProgramFile& program)
{
    // Without both a bundle and a device path there is nothing to copy, which counts as success.
    if (program.bundle.empty() || program.bundlePath.empty())
        return true;
    auto installed = installBundleCopy(program.bundle, ContainerPaths::resolve(program.bundlePath));
    if (!installed.ok()) {
        std::cerr << "phone: " << installed.error().description() << "\n";
        return false;
    }
    return true;
}

}

std::map<std::string, ProgramFile> programFiles()
{
    auto programs = descriptionFiles(VYRA_PROGRAMS_DIR, ".program");
    // A description without an executable cannot be started, so it is dropped here and is neither
    // listed nor found by name.
    std::erase_if(programs, [](const auto& entry) { return entry.second.executable.empty(); });
    return programs;
}

std::vector<std::string> allProgramNames()
{
    auto names = ProgramTable::names();
    // A name that is both built in and described is listed once.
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
    // The separator goes before every name but the first, so A and B give "A, B".
    for (const auto& name : allProgramNames())
        result += (result.empty() ? "" : ", ") + name;
    return result.empty() ? std::string("none") : result;
}

int execProgram(const ProgramFile& program, const fs::path& script, const fs::path& screens)
{
    // Bundles come first: if a copy fails, the function returns with the environment still
    // unchanged.
    if (!installBundle(program))
        return ProgramSession::kExitUsage;
    // The bundles the build installs on the device (settings plug-ins and the like) come with every program.
    for (const auto& [name, bundle] : descriptionFiles(VYRA_INSTALLED_BUNDLES_DIR, ".bundle-install")) {
        if (!installBundle(bundle))
            return ProgramSession::kExitUsage;
    }
    std::error_code error;
    // Absolute paths keep their meaning if the program changes its working directory. The
    // error_code overload is used so that a failure does not throw.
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
    setenv(ProgramSession::kProgramsVariable, VYRA_PROGRAMS_DIR, 1);
    // The system tells an app's process by this mark.
    if (!program.bundleIdentifier.empty())
        setenv(AppStateService::kAppBundleIdentifierVariable, program.bundleIdentifier.c_str(), 1);
    else
        unsetenv(AppStateService::kAppBundleIdentifierVariable);
    std::string path = program.executable.string();
    // execv wants writable pointers and a null at the end. They point into the local path, which
    // therefore has to live until the call; the program gets no other arguments, as its settings
    // travel in the environment.
    char* const arguments[] = { const_cast<char*>(path.c_str()), nullptr };
    // Returns only on failure. On success the new program has replaced this process, with the
    // environment set above.
    execv(path.c_str(), arguments);
    std::cerr << "phone: cannot start " << path << ": " << std::strerror(errno) << "\n";
    return ProgramSession::kExitScriptFailed;
}

}
