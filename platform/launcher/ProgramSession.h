#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace vyra::launcher {

// How `phone run` drives a program: on the manual clock, line by line, with the lines of a script or, without
// one, the lines read from standard input one at a time (a prompt when it is a terminal; "quit" or the end of
// the input ends the program with the closing summary line). The screen text is printed whenever it changes,
// and with a screens folder each new screen is saved as a PNG, once the transitions under way have ended. A
// program started by the launcher finds its session in its environment.
class ProgramSession {
public:
    // Environment variables the launcher sets for the program it starts.
    static constexpr const char* kSessionVariable = "VYRA_PHONE_SESSION";
    static constexpr const char* kScriptVariable = "VYRA_PHONE_SCRIPT";
    static constexpr const char* kScreensVariable = "VYRA_PHONE_SCREENS";
    // The build's folder of bundle descriptions ("<name>.bundle-build"), for the script's "install-bundle".
    static constexpr const char* kBuiltBundlesVariable = "VYRA_PHONE_BUILT_BUNDLES";
    // The build's folder of program and test-server descriptions, for the script's "test-server".
    static constexpr const char* kProgramsVariable = "VYRA_PHONE_PROGRAMS";

    // Exit statuses: a line that failed, and a script (or a line read) that is no script at all, or a usage
    // fault.
    static constexpr int kExitScriptFailed = 1;
    static constexpr int kExitUsage = 2;

    struct Options {
        std::filesystem::path script; // empty: the lines come from the input
        std::filesystem::path screens; // empty: no PNGs
        std::filesystem::path builtBundles; // empty: no bundles to install
        std::filesystem::path programs = {}; // empty: no test servers to start
    };

    explicit ProgramSession(Options options);
    // The session the launcher handed over; none when the program was not started by it.
    static std::optional<ProgramSession> fromEnvironment();

    const Options& options() const { return m_options; }
    // Launches the application classes and drives them; answers the exit status. Without a script the lines
    // are read from `input` (standard input when none is given), each answered as a script's would be; a
    // terminal's lines that fail are reported and the next is read.
    int run(const std::string& principalClassName, const std::string& delegateClassName) const;
    int run(const std::string& principalClassName, const std::string& delegateClassName, std::istream& input,
        bool terminal) const;

private:
    Options m_options;
};

}
