// The test-only host of the sign-in library: a plain screen that is the library's delegate and signs in on
// launch. Script lines before "launch" set its answers ("signin-host custom yes", "signin-host user ada", ...)
// and the look ("signin-host look legacy"); lines after it act as the client app would ("signin-host hide",
// "signin-host cancel", ...) and check what it heard ("signin-host heard \"willShow didShow\"").
#include "platform/foundation/DeviceInfo.h"
#include "platform/launcher/LauncherCommands.h"
#include "platform/runtime/SystemConsoleLog.h"
#include "platform/runtime/TaskEnvironment.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/UIDriver.h"
#include "signin/Mobile/Common/Sources/ZRMRequest.h"
#include "signin/Mobile/Common/Sources/ZRMSettings.h"
#include "signin/Mobile/Common/Sources/ZRMTavrin.h"
#include "signin/Mobile/Common/Sources/ZRMTavrinPrivate.h"
#include "signin/Mobile/External/Sources/ZRMTavrinExternal.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace vyra;

namespace {

// Set by script lines before launch.
struct HostAnswers {
    // Unset means that no script line decided it, and the library is then given no answer instead
    // of a no. The same holds for canHide.
    std::optional<bool> custom;
    bool alert = false;
    std::optional<std::string> user;
    std::optional<std::string> prompt;
    // Filled from the "keep" line with the sense turned round: "keep yes" stores false here, "keep
    // no" stores true.
    std::optional<bool> canHide;
    bool logo = false;
    bool signInControl = false;
    bool backgroundCancel = false;
};

// Built on first use and returned by reference, so what the script command writes before launch is
// what the screen and hostRequest read later.
HostAnswers& answers()
{
    static HostAnswers shared;
    return shared;
}

// What the host heard from the library, in order, since the last "heard" line.
std::vector<std::string>& journal()
{
    static std::vector<std::string> heard;
    return heard;
}

// How many of the application's opened URLs a "opened" line has already looked at.
size_t& urlsChecked()
{
    // A position in the application's URL list, which itself is left untouched. With 2 checked and
    // 5 opened, the next "opened" line looks at the last three.
    static size_t checked = 0;
    return checked;
}

// Entries must be free of white space, because a "heard" line splits its expected text there and
// compares word by word. The text is logged first, as moving it into the journal leaves it
// unusable.
void hear(std::string what)
{
    SystemConsoleLog::logf(LogLevel::Info, "signin-host", "Heard %s", what.c_str());
    journal().push_back(std::move(what));
}

// Anything but the exact words gives nullopt, which the command turns into its usage failure.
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
// How long "signin-host await" waits at most by default, in real time: the sign-in service is another process.
constexpr double kAwaitSeconds = 20;
// The default wait of 20 seconds comes to 400 steps of this length.
constexpr double kAwaitStepSeconds = 0.05;

// Makes a new request from the stored answers for the sign-in at launch as well as for the
// "authenticate" and "sign-in" lines. Answers can no longer be changed once the application
// exists, so these requests agree with one another. A user or prompt that was not set is passed on
// as nullopt.
std::shared_ptr<ZRMExternalAuthenticationRequest> hostRequest()
{
    auto request = ZRMRequest::externalAuthenticationRequest();
    request->setRealm(std::string(kProductionRealm));
    request->setUserName(answers().user);
    request->setAppID(4711);
    request->setAppIDKey(std::string("feedback-key"));
    request->setUseAlertView(answers().alert);
    request->setAlertViewPrompt(answers().prompt);
    request->setAutomaticallyCancelWhenSwitchingToBackground(answers().backgroundCancel);
    return request;
}

// The client's own logo: a plain mark of this host's drawing.
ImagePtr clientLogo()
{
    auto context = GraphicsContext::createImageContext({ 120, 60 }, false, 2);
    context->fillRect({ 0, 0, 120, 60 }, Color::rgb255(40, 90, 160));
    context->fillEllipseInRect({ 10, 10, 40, 40 });
    context->setFillColor(Color::whiteColor());
    // Shares its centre with the ellipse before it, since 18 + 12 and 10 + 20 both give 30. It has
    // to be drawn later to lie on top.
    context->fillEllipseInRect({ 18, 18, 24, 24 });
    context->fillRect({ 60, 24, 50, 12 }, Color::whiteColor());
    return context->makeImage();
}

}

// Plays the client app towards the library: it starts the first sign-in, answers the delegate's
// questions from the script's answers and writes what it is told into the journal, where "await"
// and "heard" lines find it. It must be owned by a shared_ptr, because it hands itself out through
// shared_from_this.
class SignInTestHostScreen : public ViewController, public ZRMExternalTavrinDelegate {
public:
    std::string className() const override { return "SignInTestHostScreen"; }

    // A grouped list's grey, so that the widget's white rows show on the host's screen.
    void viewDidLoad() override { view()->setBackgroundColor(Color::white(0.93)); }

    // A screen can appear more than once, for example after something shown over it goes away, so
    // m_started limits the automatic sign-in to the first time. The flag is set before the library
    // is called, and the delegate before authenticate, so that the callbacks of this sign-in reach
    // the screen.
    void viewDidAppear(bool animated) override
    {
        ViewController::viewDidAppear(animated);
        if (m_started)
            return;
        m_started = true;
        auto tavrin = ZRMTavrin::sharedInstance();
        tavrin->setDelegate(std::static_pointer_cast<SignInTestHostScreen>(shared_from_this()));
        tavrin->authenticate(hostRequest());
    }

    void tavrinAuthenticationDidEndWithResponse(
        ZRMTavrin&, const std::shared_ptr<ZRMAuthenticationResponse>& response) override
    {
        // The outcome without the ticket itself.
        auto error = response->error();
        // An error with code 7 is journalled as "ended:7", a success as "ended:ticket". Scripts
        // wait for these exact words.
        std::string outcome = error ? std::to_string(error->code) : std::string("ticket");
        SystemConsoleLog::logf(LogLevel::Info, "signin-host", "Sign-in ended: %s", outcome.c_str());
        hear("ended:" + outcome);
    }
    std::shared_ptr<ViewController> tavrinParentViewController(ZRMTavrin&) override
    {
        return std::static_pointer_cast<ViewController>(shared_from_this());
    }
    void tavrinWillShowSignInDialog(ZRMTavrin&) override { hear("willShow"); }
    void tavrinDidShowSignInDialog(ZRMTavrin&) override { hear("didShow"); }
    void tavrinWillHideSignInDialog(ZRMTavrin&) override { hear("willHide"); }
    void tavrinDidHideSignInDialog(ZRMTavrin&) override { hear("didHide"); }
    void tavrinSignInDialogWillBecomeEnabled(ZRMTavrin&) override { hear("willEnable"); }
    void tavrinSignInDialogDidBecomeEnabled(ZRMTavrin&) override { hear("didEnable"); }
    void tavrinSignInDialogWillBecomeDisabled(ZRMTavrin&) override { hear("willDisable"); }
    void tavrinSignInDialogDidBecomeDisabled(ZRMTavrin&) override { hear("didDisable"); }
    std::optional<bool> tavrinUseCustomAppearance(ZRMTavrin&) override { return answers().custom; }
    std::optional<Point> tavrinWidgetPosition(ZRMTavrin&) override { return Point { 0, 100 }; }
    // The question itself goes into the journal, so a "heard" line has to list "canHide?" at the
    // place where the library asked. onInput? works the same way.
    std::optional<bool> tavrinCanHideSignInDialog(ZRMTavrin&) override
    {
        hear("canHide?");
        return answers().canHide;
    }
    std::shared_ptr<Image> tavrinStandardLogoImage(ZRMTavrin&) override
    {
        return answers().logo ? clientLogo() : nullptr;
    }
    // Null unless the script asked for a control of the host's own. The button is made on the
    // first request and kept, so asking again returns the same one and does not add a second to
    // the view.
    std::shared_ptr<Object> tavrinSignInButton(ZRMTavrin&) override
    {
        if (!answers().signInControl)
            return nullptr;
        if (!m_signInButton) {
            m_signInButton = Button::buttonWithType(ButtonType::System);
            m_signInButton->setTitle("Host Sign In");
            m_signInButton->setFrame({ 100, 260, 120, 44 });
            view()->addSubview(m_signInButton);
        }
        return m_signInButton;
    }
    std::optional<bool> tavrinShouldAuthenticateOnUserInput(ZRMTavrin&) override
    {
        hear("onInput?");
        return true;
    }

private:
    bool m_started = false;
    std::shared_ptr<Button> m_signInButton;
};

// Puts up the window with the host screen as its root. No sign-in is started here: that follows
// from the screen's first appearance.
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
    // Keeps the window alive after the launch method has returned.
    std::shared_ptr<Window> m_window;
};

VYRA_REGISTER_CLASS(SignInTestHostDelegate);

namespace {

// Gives a script line its failing Status, while an empty Status means that the line succeeded.
Status failure(std::string text)
{
    return Error::withDescription(kPlatformErrorDomain, kErrorInvalidArgument, std::move(text));
}

// The space goes in front of a word once there is text already, so two words give "a b" and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Splits at runs of white space. Empty text gives no words, so a "heard" line with an empty
// argument demands that nothing was heard.
std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

// Lines after launch: what the client app does, and what it heard.
Status act(launcher::ScriptContext& context, const std::string& what, const std::vector<std::string>& rest)
{
    auto tavrin = ZRMTavrin::sharedInstance();
    if (what == "authenticate" && rest.empty()) {
        tavrin->authenticate(hostRequest());
        context.driver.settle(1.0);
        return {};
    }
    if (what == "hide" && rest.empty()) {
        auto error = tavrin->hideTavrinSignInDialog();
        // Journalled after the call returns, so notices the library gives during the call stand
        // before "hide:ok" or "hide:" with the code.
        hear(error ? "hide:" + std::to_string(error->code) : "hide:ok");
        context.driver.settle(1.0);
        return {};
    }
    // Adds nothing to the journal itself. The cancellation shows up there through the delegate, as
    // an "ended:" entry.
    if (what == "cancel" && rest.empty()) {
        tavrin->cancelRequests();
        context.driver.settle(1.0);
        return {};
    }
    // A sign-in the client starts itself while the dialog is up; its failure shows as one more alert.
    if (what == "sign-in" && rest.size() == 1) {
        // Unlike the lines above, this one returns without letting the screen settle, so a script
        // follows it with "await" or "alerts" to see the outcome.
        auto request = hostRequest();
        tavrin->authenticateWithRequestPassword(request, rest[0]);
        return {};
    }
    // Lets the clock run in small steps until the host hears WHAT, or until the library shows N alerts of its
    // own ("alerts N"); the service answers in real time.
    if ((what == "await" || what == "alerts") && !rest.empty() && rest.size() <= 2) {
        double seconds = kAwaitSeconds;
        // A valid duration replaces the default in seconds, and one that cannot be parsed fails
        // the line before any waiting starts.
        if (rest.size() == 2 && !launcher::parseDuration(rest[1], seconds))
            return failure("\"signin-host " + what + "\" takes what to wait for and optionally a duration such as 10s");
        // Checked repeatedly while the clock runs. For "await" the journal is searched but not
        // emptied, so a word heard earlier, since the last "heard" line, ends the wait at once.
        // For "alerts" the count is compared as text and must match exactly: with two alerts up,
        // "2" is met and "1" is not.
        auto done = [&] {
            if (what == "alerts") {
                auto engine = std::dynamic_pointer_cast<ZRMTavrinExternal>(tavrin->engine());
                return engine && std::to_string(engine->shownAlerts().size()) == rest[0];
            }
            return std::find(journal().begin(), journal().end(), rest[0]) != journal().end();
        };
        if (context.environment.advanceUntil(done, seconds, kAwaitStepSeconds))
            return {};
        return failure("the host waited in vain for " + what + " " + rest[0] + " (heard: " + joined(journal()) + ")");
    }
    // Exactly these, in this order, since the last such line.
    if (what == "heard" && rest.size() == 1) {
        // Copied before clearing, because the comparison and the failure text still need the
        // entries. The journal is emptied on a mismatch too, so the next "heard" line starts
        // afresh either way.
        auto heard = journal();
        journal().clear();
        // Compares whole lists, so a missing, extra, repeated or swapped entry fails the line.
        if (heard != words(rest[0]))
            return failure("the host heard \"" + joined(heard) + "\", not \"" + rest[0] + "\"");
        return {};
    }
    // The URLs opened since the last such line: exactly URL, or none.
    if (what == "opened" && rest.size() == 1) {
        auto application = Application::shared();
        std::vector<std::string> opened;
        if (application) {
            const auto& all = application->openedURLs();
            // Takes the URLs from the mark to the end. The min keeps the start inside the list
            // should the mark ever be larger than its size, since an iterator past the end would
            // be invalid.
            opened.assign(all.begin() + static_cast<long>(std::min(urlsChecked(), all.size())), all.end());
            // The mark moves before the comparison, so URLs that made one line fail are not looked
            // at again by the next.
            urlsChecked() = all.size();
        }
        std::vector<std::string> expected;
        // Leaves the expected list empty, so a single newly opened URL is enough to fail the line.
        if (rest[0] == "none")
            ;
        else if (rest[0] == "reset-link")
            expected.push_back(tavrin->engine()->settings()->OmbridLinkForRealm(std::string(kProductionRealm)));
        else
            expected.push_back(rest[0]);
        if (opened != expected)
            return failure("opened \"" + joined(opened) + "\", not \"" + joined(expected) + "\"");
        return {};
    }
    // Nothing on the screen shows TEXT.
    if (what == "absent" && rest.size() == 1) {
        // Looks for the text anywhere in what the screen shows, so a short TEXT is also found
        // inside a longer label.
        if (context.driver.screenText().find(rest[0]) != std::string::npos)
            return failure("\"" + rest[0] + "\" is still on the screen");
        return {};
    }
    // No line of the system log holds TEXT (a password, say).
    if (what == "unlogged" && rest.size() == 1) {
        for (const auto& logged : SystemConsoleLog::recentLines())
            if (logged.find(rest[0]) != std::string::npos)
                return failure("the system log holds \"" + rest[0] + "\"");
        return {};
    }
    // Also reached by a known word with the wrong number of arguments, since the conditions above
    // test both together.
    return failure("\"signin-host " + what + "\" is not a line the host knows");
}

// A file-level object, so the command is registered when the program's statics are set up, before
// a script runs. The handler serves both phases of a script and returns the Status of the one line
// it was given.
launcher::LauncherCommands::Registration hostCommand("signin-host",
    "signin-host custom|alert|keep|logo|sign-in-control|background-cancel yes|no | signin-host user NAME | "
    "signin-host prompt TEXT | signin-host look modern|legacy - before \"launch\": the "
    "host's answers and the look; "
    "after it: signin-host authenticate|hide|cancel | signin-host sign-in PASSWORD | signin-host await WHAT "
    "[DURATION] | signin-host alerts N [DURATION] | signin-host heard \"WHAT...\" | signin-host opened "
    "URL|reset-link|none | signin-host absent TEXT | signin-host unlogged TEXT",
    [](launcher::ScriptContext& context, const launcher::ScriptLine& line) -> Status {
        // Has to come first: taking the first argument and the range after it is undefined for an
        // empty list.
        if (line.arguments.empty())
            return failure("\"signin-host\" takes what to set or do");
        const auto& what = line.arguments[0];
        std::vector<std::string> rest(line.arguments.begin() + 1, line.arguments.end());
        // The existence of the application marks the launch. From then on lines go to act, which
        // knows none of the setting words, so "user" or "look" is refused after launch.
        if (Application::shared())
            return act(context, what, rest);
        // Prepared once because several ways out below return it: a wrong number of values, a
        // value other than yes or no, and an unknown word.
        auto usage = failure("before launch \"signin-host\" takes custom, alert, keep, logo, sign-in-control or "
                             "background-cancel with yes or no, user NAME, prompt TEXT, or look modern|legacy");
        if (rest.size() != 1)
            return usage;
        const auto& value = rest[0];
        // The words that take free text are handled before the yes-or-no parsing, so a user named
        // "yes" or a prompt reading "no" is kept as text.
        if (what == "user") {
            answers().user = value;
            return {};
        }
        if (what == "prompt") {
            answers().prompt = value;
            return {};
        }
        // Other looks fall through to the usage failure: "look blue" because it is neither yes nor
        // no, "look yes" because no flag has that name. For a valid look, the result of setting
        // the version number becomes the result of the line.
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
        else if (what == "logo")
            answers().logo = *flag;
        else if (what == "sign-in-control")
            answers().signInControl = *flag;
        else if (what == "background-cancel")
            answers().backgroundCancel = *flag;
        else
            return usage;
        return {};
    });

}
