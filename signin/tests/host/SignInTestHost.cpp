// The test-only host of the sign-in library: a plain screen that is the library's delegate and signs in on
// launch. Script lines before "launch" set its answers ("signin-host custom yes", "signin-host user ada", ...)
// and the look ("signin-host look legacy").
#include "platform/foundation/DeviceInfo.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/ui/Application.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "signin/Mobile/Common/Sources/ZRMRequest.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"

#include <optional>
#include <string>

using namespace vyra;

namespace {

// Set by script lines before launch.
struct HostAnswers {
    std::optional<bool> custom;
    bool alert = false;
    std::optional<std::string> user;
    std::optional<std::string> prompt;
    std::optional<bool> canHide;
};

HostAnswers& answers()
{
    static HostAnswers shared;
    return shared;
}

std::optional<bool> yesNo(const std::string& text)
{
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return std::nullopt;
}

// The look follows the foundation version number.
constexpr double kModernFoundation = 1000;
constexpr double kLegacyFoundation = 993;

}

class SignInTestHostScreen : public ViewController, public ZRMExternalTavrinDelegate {
public:
    std::string className() const override { return "SignInTestHostScreen"; }

    void viewDidLoad() override { view()->setBackgroundColor(Color::whiteColor()); }

    void viewDidAppear(bool animated) override
    {
        ViewController::viewDidAppear(animated);
        if (m_started)
            return;
        m_started = true;
        auto tavrin = ZRMTavrin::sharedInstance();
        tavrin->setDelegate(std::static_pointer_cast<SignInTestHostScreen>(shared_from_this()));
        auto request = ZRMRequest::externalAuthenticationRequest();
        request->setRealm(std::string(kProductionRealm));
        request->setUserName(answers().user);
        request->setAppID(4711);
        request->setAppIDKey(std::string("feedback-key"));
        request->setUseAlertView(answers().alert);
        request->setAlertViewPrompt(answers().prompt);
        tavrin->authenticate(request);
    }

    void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin&, const std::shared_ptr<ZRMAuthenticationResponse>& response) override
    {
        // The outcome without the ticket itself.
        auto error = response->error();
        SystemConsoleLog::logf(
            LogLevel::Info, "signin-host", "Sign-in ended: %s", error ? std::to_string(error->code).c_str() : "ticket");
    }
    std::shared_ptr<ViewController> tavrinParentViewController(ZRMTavrin&) override
    {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }
    std::optional<bool> tavrinUseCustomAppearance(ZRMTavrin&) override { return answers().custom; }
    std::optional<Point> tavrinWidgetPosition(ZRMTavrin&) override { return Point { 0, 100 }; }
    std::optional<bool> tavrinCanHideSignInDialog(ZRMTavrin&) override { return answers().canHide; }

private:
    bool m_started = false;
};

class SignInTestHostDelegate : public Object, public ApplicationDelegate {
public:
    std::string className() const override { return "SignInTestHostDelegate"; }
    bool applicationDidFinishLaunchingWithOptions(Application&, const Dictionary&) override
    {
        m_window = std::make_shared<Window>(Screen::mainScreen().bounds());
        auto screen = std::make_shared<SignInTestHostScreen>();
        screen->setTitle("Sign-in host");
        m_window->setRootViewController(screen);
        m_window->makeKeyAndVisible();
        return true;
    }

private:
    std::shared_ptr<Window> m_window;
};

VYRA_REGISTER_CLASS(SignInTestHostDelegate);

namespace {

launcher::LauncherCommands::Registration hostCommand("signin-host",
    "signin-host custom|alert|keep yes|no | signin-host user NAME | signin-host prompt TEXT | signin-host look "
    "modern|legacy - before \"launch\": the host's answers to the sign-in library and the look",
    [](launcher::ScriptContext&, const launcher::ScriptLine& line) -> Status {
        auto usage = Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument,
            "\"signin-host\" takes custom, alert or keep with yes or no, user NAME, prompt TEXT or look modern|legacy");
        if (line.arguments.size() != 2)
            return usage;
        const auto& what = line.arguments[0];
        const auto& value = line.arguments[1];
        if (what == "user") {
            answers().user = value;
            return {};
        }
        if (what == "prompt") {
            answers().prompt = value;
            return {};
        }
        if (what == "look" && (value == "modern" || value == "legacy"))
            return DeviceInfo::setFoundationVersionNumber(value == "modern" ? kModernFoundation : kLegacyFoundation);
        auto flag = yesNo(value);
        if (!flag)
            return usage;
        if (what == "custom")
            answers().custom = *flag;
        else if (what == "alert")
            answers().alert = *flag;
        else if (what == "keep")
            answers().canHide = !*flag;
        else
            return usage;
        return {};
    });

}
