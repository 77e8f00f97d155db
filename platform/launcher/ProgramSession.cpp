#include "platform/launcher/ProgramSession.h"

#include "platform/launcher/LauncherCommands.h"
#include "platform/launcher/ScriptLine.h"
#include "platform/runtime/RunLoop.h"
#include "platform/runtime/RunLoopTimers.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/system/InstalledAppDirectory.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/UIDriver.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <vector>

namespace vyra::launcher {

namespace {

using vyra::testing::TaskEnvironment;
using vyra::testing::UIDriver;

// Prints the screen when it differs from what was printed last; saves a PNG of each new screen.
class ScreenRecorder {
public:
    ScreenRecorder(UIDriver& driver, std::filesystem::path screens)
        : m_driver(driver)
        , m_screens(std::move(screens))
    {
    }

    void capture()
    {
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

private:
    UIDriver& m_driver;
    std::filesystem::path m_screens;
    std::string m_last;
    int m_count = 0;
};

// Sensitive pages open in no browser here: each address is printed once, as it is opened.
void printOpenedSensitiveURLs()
{
    static size_t printed = 0;
    auto urls = InstalledAppDirectory::openedURLs();
    for (; printed < urls.size(); ++printed)
        std::cout << "opened sensitive URL " << urls[printed] << "\n";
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
    return ProgramSession(std::move(options));
}

int ProgramSession::run(const std::string& principalClassName, const std::string& delegateClassName) const
{
    if (!m_options.script.empty())
        return runScript(principalClassName, delegateClassName);
    return runInteractive(principalClassName, delegateClassName);
}

int ProgramSession::runScript(const std::string& principalClassName, const std::string& delegateClassName) const
{
    std::ifstream script(m_options.script);
    if (!script) {
        std::cerr << "phone: cannot read script " << m_options.script.string() << "\n";
        return kExitUsage;
    }
    std::vector<std::string> lines;
    bool launchesLater = false;
    for (std::string text; std::getline(script, text);) {
        std::string ignored;
        if (auto line = ScriptLine::parse(text, 0, ignored); line && line->command == "launch")
            launchesLater = true;
        lines.push_back(std::move(text));
    }

    TaskEnvironment environment;
    UIDriver driver(&environment);
    ScreenRecorder recorder(driver, m_options.screens);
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
        m_options.builtBundles };
    int number = 0;
    int status = 0;
    for (const auto& text : lines) {
        ++number;
        std::string error;
        auto line = ScriptLine::parse(text, number, error);
        if (!error.empty()) {
            std::cerr << m_options.script.string() << ":" << number << ": " << error << "\n";
            status = kExitScriptFailed;
            break;
        }
        if (!line)
            continue;
        const auto* handler = LauncherCommands::find(line->command);
        if (!handler) {
            std::cerr << m_options.script.string() << ":" << number << ": unknown command \"" << line->command
                      << "\"\n";
            status = kExitScriptFailed;
            break;
        }
        std::cout << "> " << text << "\n";
        Status result = (*handler)(context, *line);
        printOpenedSensitiveURLs();
        if (application)
            recorder.capture();
        if (!result.ok()) {
            std::cerr << m_options.script.string() << ":" << number << ": " << result.error().description() << "\n";
            std::cerr << "screen:\n" << driver.screenText();
            status = kExitScriptFailed;
            break;
        }
    }
    if (!application && status == 0) {
        std::cerr << m_options.script.string() << ": the script ends before its \"launch\" line ran\n";
        status = kExitScriptFailed;
    }
    if (application)
        application->terminate();
    Application::resetShared();
    return status;
}

int ProgramSession::runInteractive(const std::string& principalClassName, const std::string& delegateClassName) const
{
    auto application = Application::launch(principalClassName, delegateClassName);
    if (!application) {
        std::cerr << "phone: the program could not be started\n";
        return kExitScriptFailed;
    }
    UIDriver driver;
    ScreenRecorder recorder(driver, m_options.screens);
    recorder.capture();
    // The real clock: look at the screen a few times a second while the program runs.
    auto timer = Timer::scheduled(0.25, true, [&recorder](Timer&) { recorder.capture(); });
    RunLoop::main().run();
    timer->invalidate();
    return 0;
}

}
