#pragma once

#include "platform/foundation/Result.h"
#include "platform/launcher/ScriptLine.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vyra::testing {
class TaskEnvironment;
class UIDriver;
}

namespace vyra::launcher {

class TestServerProcess;

// What a script command works with.
struct ScriptContext {
    vyra::testing::UIDriver& driver;
    vyra::testing::TaskEnvironment& environment;
    // Prints a line to the launcher's output.
    std::function<void(const std::string&)> print;
    // Starts the program; a script that has a "launch" line prepares the world before it.
    std::function<Status()> launch;
    // Where the build describes the bundles it built ("<name>.bundle-build"); empty when it is unknown.
    std::filesystem::path builtBundles;
    // The folder of the screens' PNGs (--screens); empty when none is kept.
    std::filesystem::path screens = {};
    // The folder of the script, which its lines' relative file names start from.
    std::filesystem::path scriptFolder = {};
    // Where the build describes its programs and test servers ("<name>.test-server"); empty when it is unknown.
    std::filesystem::path programs = {};
    // The test servers the script started ("test-server"), ended with the run.
    std::vector<std::shared_ptr<TestServerProcess>> testServers = {};
};

// The commands of launcher scripts. The built-in ones (tap, type, wait, expect, ...) are registered by the
// runner; simulated devices add theirs ("watch nearby") from their own file in this folder with a static
// LauncherCommands::Registration. A command may also check a line before any line of the script runs (its
// arguments' count and form): a script with a line that fails the check runs nothing.
class LauncherCommands {
public:
    using Handler = std::function<Status(ScriptContext& context, const ScriptLine& line)>;
    using Check = std::function<Status(const ScriptLine& line)>;

    static void registerCommand(const std::string& name, std::string usage, Handler handler, Check check = {});
    static const Handler* find(const std::string& name);
    // The line's command is known and its check (if any) passes.
    static Status check(const ScriptLine& line);
    static std::map<std::string, std::string> usages();

    struct Registration {
        Registration(const std::string& name, std::string usage, Handler handler, Check check = {})
        {
            registerCommand(name, std::move(usage), std::move(handler), std::move(check));
        }
    };
};

}
