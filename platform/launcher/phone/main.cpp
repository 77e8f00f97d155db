// phone: runs a program of the system on this machine.
//
//   phone run PROGRAM [--root DIR] [--script FILE] [--screens DIR]
//   phone list
//   phone activity IDENTIFIER [--root DIR]
//   phone lock on|off [--root DIR]
//
// The program runs on the manual clock, driven line by line by the script or, without one, by the lines read
// from standard input (tap, type, wait, expect, ...); the screen text goes to standard output whenever it
// changes. Programs built as executables of their own (the apps) are started in their own process, with the
// session handed over in the environment; the built-in sample runs in this process.
#include "platform/foundation/ContainerPaths.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/launcher/phone/PhoneCommandLine.h"
#include "platform/launcher/phone/ProgramFiles.h"
#include "platform/runtime/ServiceIpcActivity.h"
#include "platform/system/DeviceLockState.h"
#include "platform/ui/ProgramTable.h"

#include <filesystem>
#include <iostream>

using namespace vyra;
using namespace vyra::launcher;

namespace fs = std::filesystem;

namespace {

int list()
{
    for (const auto& name : allProgramNames()) {
        auto program = ProgramTable::find(name);
        std::cout << name << (program && !program->summary.empty() ? "  - " + program->summary : "") << "\n";
    }
    std::cout << "\nscript commands:\n";
    for (const auto& [name, usage] : LauncherCommands::usages())
        std::cout << "  " << usage << "\n";
    return 0;
}

void useRoot(const PhoneCommandLine& line)
{
    ContainerPaths::setRoot(line.root.empty() ? fs::path("build/root") : fs::path(line.root));
    ContainerPaths::ensureDirectory(ContainerPaths::root());
}

// Runs a daemon's background activity now, as the scheduler would, and waits for the run to end.
int activity(const PhoneCommandLine& line)
{
    useRoot(line);
    auto status = ServiceIpcActivity::requestRun(line.activity);
    if (!status.ok()) {
        std::cerr << "phone: " << status.error().description() << " on " << ContainerPaths::root() << "\n";
        return 1;
    }
    std::cout << "activity " << line.activity << " ran\n";
    return 0;
}

// The device's lock state as the system tells it: both lock-state notifications, nonzero while locked.
int lock(const PhoneCommandLine& line)
{
    useRoot(line);
    if (auto status = DeviceLockState::setLocked(line.locked); !status.ok()) {
        std::cerr << "phone: " << status.error().description() << "\n";
        return 1;
    }
    std::cout << "device " << (line.locked ? "locked" : "unlocked") << "\n";
    return 0;
}

int run(const PhoneCommandLine& line)
{
    auto program = ProgramTable::find(line.program);
    auto files = programFiles();
    auto file = files.find(line.program);
    if (!program && file == files.end()) {
        std::cerr << "phone: no program named \"" << line.program << "\" (known programs: " << knownPrograms() << ")\n";
        return ProgramSession::kExitUsage;
    }
    useRoot(line);
    if (!line.screens.empty()) {
        std::error_code error;
        fs::create_directories(line.screens, error);
        if (error) {
            std::cerr << "phone: cannot make " << line.screens << ": " << error.message() << "\n";
            return ProgramSession::kExitUsage;
        }
    }
    if (!line.script.empty() && !fs::is_regular_file(line.script)) {
        std::cerr << "phone: cannot read script " << line.script << "\n";
        return ProgramSession::kExitUsage;
    }
    if (!program)
        return execProgram(file->second, line.script, line.screens);
    if (program->main) {
        std::vector<std::string> arguments;
        return program->main(arguments);
    }
    ProgramSession session({ line.script, line.screens, VYRA_BUILT_BUNDLES_DIR, VYRA_PROGRAMS_DIR });
    return session.run(program->principalClassName, program->delegateClassName);
}

}

int main(int argc, char** argv)
{
    auto line = PhoneCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!line) {
        std::cerr << "phone: " << line.error().description() << "\n\n" << PhoneCommandLine::usage(knownPrograms());
        return ProgramSession::kExitUsage;
    }
    switch (line->action) {
    case PhoneCommandLine::Action::Help:
        std::cout << PhoneCommandLine::usage(knownPrograms());
        return 0;
    case PhoneCommandLine::Action::List:
        return list();
    case PhoneCommandLine::Action::Run:
        return run(*line);
    case PhoneCommandLine::Action::Activity:
        return activity(*line);
    case PhoneCommandLine::Action::Lock:
        return lock(*line);
    }
    return ProgramSession::kExitUsage;
}
