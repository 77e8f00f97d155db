#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vyra::launcher {

// A program with an executable of its own, as its build describes it in "<name>.program": lines
// "executable=PATH", "bundle=BUILD FOLDER" and "bundlePath=DEVICE PATH" (where the bundle is installed), and
// "bundleIdentifier=ID" for one started as an app of that identifier.
struct ProgramFile {
    std::string name;
    std::filesystem::path executable;
    std::filesystem::path bundle;
    std::string bundlePath;
    std::string bundleIdentifier;
};

// The programs the build describes, by name.
std::map<std::string, ProgramFile> programFiles();
// Every program: those built into the launcher and those of the build's descriptions, sorted.
std::vector<std::string> allProgramNames();
// The same, as one line for messages ("none" when there is none).
std::string knownPrograms();

// Starts the program's executable in place of this process, on the root set, with the session in its
// environment: it installs the program's bundle and the bundles the build installs on the device first.
// Answers an exit status only when that fails.
int execProgram(const ProgramFile& program, const std::filesystem::path& script, const std::filesystem::path& screens);

}
