#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vyra::launcher {

// How `phone run` drives a program: with a script, on the manual clock, step by step; without one, on the
// real clock. Either way the screen text is printed whenever it changes, and with a screens folder each new
// screen is saved as a PNG. A program started by the launcher finds its session in its environment.
class ProgramSession {
public:
    // Environment variables the launcher sets for the program it starts.
    static constexpr const char* kSessionVariable = "VYRA_PHONE_SESSION";
    static constexpr const char* kScriptVariable = "VYRA_PHONE_SCRIPT";
    static constexpr const char* kScreensVariable = "VYRA_PHONE_SCREENS";
    // The build's folder of bundle descriptions ("<name>.bundle-build"), for the script's "install-bundle".
    static constexpr const char* kBuiltBundlesVariable = "VYRA_PHONE_BUILT_BUNDLES";

    // Exit statuses.
    static constexpr int kExitScriptFailed = 1;
    static constexpr int kExitUsage = 2;

    struct Options {
        std::filesystem::path script; // empty: interactive
        std::filesystem::path screens; // empty: no PNGs
        std::filesystem::path builtBundles; // empty: no bundles to install
    };

    explicit ProgramSession(Options options);
    // The session the launcher handed over; none when the program was not started by it.
    static std::optional<ProgramSession> fromEnvironment();

    const Options& options() const { return m_options; }
    // Launches the application classes and drives them; answers the exit status.
    int run(const std::string& principalClassName, const std::string& delegateClassName) const;

private:
    int runScript(const std::string& principalClassName, const std::string& delegateClassName) const;
    int runInteractive(const std::string& principalClassName, const std::string& delegateClassName) const;

    Options m_options;
};

}
