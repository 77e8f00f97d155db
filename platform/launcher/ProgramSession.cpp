#include "platform/launcher/ProgramSession.h"

#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/launcher/TestServerProcess.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/UIDriver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>

namespace vyra::launcher {

namespace {

using vyra::testing::TaskEnvironment;
using vyra::testing::UIDriver;

// How long a screen waits, at most, for the animations and transitions under way to end before it is recorded
// anyway (one that repeats for ever never ends).
constexpr double kLongestTransitionSeconds = 5;
// The step the clock takes at the end while the last transitions run out.
constexpr double kClosingStepSeconds = 0.05;

// Prints the screen when it differs from what was printed last; saves a PNG of each new screen. A screen is
// recorded once the transitions under way have ended, so no picture catches two pages mid cross-fade.
class ScreenRecorder {
public:
    ScreenRecorder(UIDriver& driver, TaskEnvironment& environment, std::filesystem::path screens)
        : m_driver(driver)
        , m_environment(environment)
        , m_screens(std::move(screens))
    {
    }

    void capture()
    {
        if (View::runningTransitionCount() > 0) {
            if (!m_waitingSince)
                m_waitingSince = m_environment.now();
            if (m_environment.now() - *m_waitingSince < kLongestTransitionSeconds)
                return;
        }
        m_waitingSince.reset();
        std::string text = m_driver.screenText();
        if (text == m_last)
            return;
        m_last = text;
        ++m_count;
        std::cout << "--- screen " << m_count << " ---\n" << text;
        if (!text.empty() && text.back() != '\n')
            std::cout << '\n';
        std::cout.flush();
        if (m_screens.empty())
            return;
        char name[32];
        std::snprintf(name, sizeof name, "screen-%03d.png", m_count);
        auto status = m_driver.renderPNG(m_screens / name);
        if (!status.ok())
            std::cerr << "phone: cannot save " << (m_screens / name).string() << ": " << status.error().description()
                      << "\n";
    }

    // The end of the session: the transitions under way run out (for a few seconds at most), then the screen
    // is recorded as it is.
    void close()
    {
        for (double waited = 0; View::runningTransitionCount() > 0 && waited < kLongestTransitionSeconds;
             waited += kClosingStepSeconds)
            m_environment.advance(kClosingStepSeconds);
        m_waitingSince = m_environment.now() - kLongestTransitionSeconds;
        capture();
    }

private:
    UIDriver& m_driver;
    TaskEnvironment& m_environment;
    std::filesystem::path m_screens;
    std::string m_last;
    int m_count = 0;
    std::optional<double> m_waitingSince;
};

// Sensitive pages open in no browser here: each address is printed once, as it is opened.
void printOpenedSensitiveURLs()
{
    static size_t printed = 0;
    auto urls = InstalledAppDirectory::openedURLs();
    for (; printed < urls.size(); ++printed)
        std::cout << "opened sensitive URL " << urls[printed] << "\n";
}

struct NumberedLine {
    int number = 0;
    std::string text;
};

// A line as a script holds it: nothing (blank or comment), a command the launcher knows whose arguments pass
// its check, or an error.
Result<std::optional<ScriptLine>> readLine(const std::string& text, int number)
{
    std::string error;
    auto line = ScriptLine::parse(text, number, error);
    if (!error.empty())
        return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, error);
    if (!line)
        return std::optional<ScriptLine>();
    if (auto checked = LauncherCommands::check(*line); !checked.ok())
        return checked.error();
    return std::optional<ScriptLine>(std::move(*line));
}

}

ProgramSession::ProgramSession(Options options)
    : m_options(std::move(options))
{
}

std::optional<ProgramSession> ProgramSession::fromEnvironment()
{
    const char* session = std::getenv(kSessionVariable);
    if (!session || std::string(session) != "1")
        return std::nullopt;
    Options options;
    if (const char* script = std::getenv(kScriptVariable))
        options.script = script;
    if (const char* screens = std::getenv(kScreensVariable))
        options.screens = screens;
    if (const char* built = std::getenv(kBuiltBundlesVariable))
        options.builtBundles = built;
    if (const char* programs = std::getenv(kProgramsVariable))
        options.programs = programs;
    return ProgramSession(std::move(options));
}

int ProgramSession::run(const std::string& principalClassName, const std::string& delegateClassName) const
{
    return run(principalClassName, delegateClassName, std::cin, isatty(STDIN_FILENO) == 1);
}

int ProgramSession::run(const std::string& principalClassName, const std::string& delegateClassName,
    std::istream& input, bool terminal) const
{
    const bool fromScript = !m_options.script.empty();
    // Messages name the line as "FILE:LINE"; the lines read from the input are "-:LINE".
    const std::string source = fromScript ? m_options.script.string() : std::string("-");

    // A script is read whole, and every line checked, before anything runs.
    std::vector<std::pair<NumberedLine, ScriptLine>> scriptLines;
    bool launchesLater = false;
    if (fromScript) {
        std::ifstream script(m_options.script);
        if (!script) {
            std::cerr << "phone: cannot read script " << source << "\n";
            return kExitUsage;
        }
        int number = 0;
        for (std::string text; std::getline(script, text);) {
            ++number;
            auto line = readLine(text, number);
            if (!line) {
                std::cerr << source << ":" << number << ": " << line.error().description() << "\n";
                std::cerr << "phone: the script has a bad line; nothing ran\n";
                return kExitUsage;
            }
            if (!*line)
                continue;
            launchesLater = launchesLater || (*line)->command == "launch";
            scriptLines.push_back({ { number, text }, std::move(**line) });
        }
    }

    TaskEnvironment environment;
    UIDriver driver(&environment);
    ScreenRecorder recorder(driver, environment, m_options.screens);
    std::shared_ptr<Application> application;
    auto launch = [&]() -> Status {
        if (application)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotAllowed, "the program is already running");
        application = Application::launch(principalClassName, delegateClassName);
        if (!application)
            return Error::withDescription(kPlatformErrorDomain, kErrorNotFound,
                "the program could not be started (classes " + principalClassName + ", " + delegateClassName + ")");
        driver.settle();
        recorder.capture();
        return Status::success();
    };
    if (!launchesLater) {
        if (auto started = launch(); !started.ok()) {
            std::cerr << "phone: " << started.error().description() << "\n";
            return kExitScriptFailed;
        }
    }

    ScriptContext context { driver, environment, [](const std::string& line) { std::cout << line << "\n"; }, launch,
        m_options.builtBundles, m_options.screens };
    std::error_code ignored;
    context.scriptFolder = fromScript ? std::filesystem::absolute(m_options.script, ignored).parent_path()
                                      : std::filesystem::current_path(ignored);
    context.programs = m_options.programs;
    // Runs one line as a script runs it: echoed (a terminal has shown it already), answered, the screen
    // recorded; a failure is reported with the screen it left.
    auto execute = [&](const NumberedLine& numbered, const ScriptLine& line) -> Status {
        if (fromScript || !terminal)
            std::cout << "> " << numbered.text << "\n";
        Status result = (*LauncherCommands::find(line.command))(context, line);
        printOpenedSensitiveURLs();
        if (application)
            recorder.capture();
        if (!result.ok()) {
            std::cout.flush();
            std::cerr << source << ":" << numbered.number << ": " << result.error().description() << "\n";
            std::cerr << "screen:\n" << driver.screenText();
        }
        return result;
    };

    int status = 0;
    if (fromScript) {
        for (const auto& [numbered, line] : scriptLines) {
            if (line.command == "quit")
                break;
            if (!execute(numbered, line).ok()) {
                status = kExitScriptFailed;
                break;
            }
        }
        if (!application && status == 0) {
            std::cerr << source << ": the script ends before its \"launch\" line ran\n";
            status = kExitScriptFailed;
        }
    } else {
        int number = 0;
        for (;;) {
            if (terminal)
                std::cout << "phone> " << std::flush;
            std::string text;
            if (!std::getline(input, text))
                break;
            ++number;
            auto line = readLine(text, number);
            if (!line) {
                std::cout.flush();
                std::cerr << source << ":" << number << ": " << line.error().description() << "\n";
                if (terminal)
                    continue;
                status = kExitUsage;
                break;
            }
            if (!*line)
                continue;
            if ((*line)->command == "quit")
                break;
            if (!execute({ number, text }, **line).ok() && !terminal) {
                status = kExitScriptFailed;
                break;
            }
        }
        if (terminal)
            std::cout << "\n";
        if (status == 0)
            (void)(*LauncherCommands::find("summary"))(context, ScriptLine { 0, "summary", {}, "summary" });
    }
    if (application) {
        if (status == 0)
            recorder.close();
        application->terminate();
    }
    // Their publications go with them.
    context.testServers.clear();
    Application::resetShared();
    std::cout.flush();
    return status;
}

}
