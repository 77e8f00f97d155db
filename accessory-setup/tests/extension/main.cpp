// A stand-in for the configuration interface extension "com.quelm.Ardenloft.QRXUI", for the accessory tests. It
// follows a script, the property list "/var/tmp/QRXUITestExtension.plist" under the root (every key optional):
// "Devices" (the device dictionaries a search finds; two by default), "Configure" (what a configuration ends in:
// "success", "cancel", "fail", "crash", "shutdown" (Wi-Fi goes off) or "wait" (for a tap or the host's cancel);
// "success" by default).
#include "platform/foundation/BundleClassFactory.h"
#include "platform/foundation/ContainerPaths.h"
#include "platform/foundation/PropertyListCodec.h"
#include "platform/runtime/ExtensionRuntime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/RemoteViewFrame.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <cstdlib>

namespace {

using vyra::Array;
using vyra::Dictionary;
using vyra::ExtensionRemoteCall;
using vyra::Value;

// Plays the extension's side of the conversation with the host. The request's context delivers
// each message to one handler, which decodes it and passes it on either as a protocol selector to
// perform or as a touch to a window in this process. Answers go back through report and tell to
// the same context. The script is read once, when the request begins, and steers what a search
// finds and how a configuration ends. A configuration ends by script, by a tapped button or by the
// host's cancel, and the last two meet in finish.
constexpr const char* kScriptPath = "/var/tmp/QRXUITestExtension.plist";

Dictionary device(const char* name, const char* ssid, const char* mac)
{
    return Dictionary { { "qrxFriendlyName", Value(name) }, { "qrxSSID", Value(ssid) },
        { "qrxManufacturerName", Value("Quelm") }, { "qrxModelName", Value("Q1") }, { "qrxMACAddress", Value(mac) },
        { "qrxSupportsJoskey", Value(true) } };
}

class QRXUITestExtension : public vyra::ExtensionRequestHandler {
public:
    std::string className() const override { return "QRXUITestExtension"; }

    // Order matters here: the script and the context are stored and the handler is set before the
    // host hears that the service is connected, so a host that answers at once finds everything in
    // place. The handler captures a plain this, so the object has to live as long as messages can
    // arrive.
    void beginRequestWithExtensionContext(const std::shared_ptr<vyra::ExtensionContext>& context) override
    {
        auto script = vyra::PropertyListCodec::readFile(vyra::ContainerPaths::resolve(kScriptPath));
        // A script that can't be read, or whose root isn't a dictionary, leaves m_script as
        // constructed, and the built-in devices are used.
        if (script.ok() && script->isDictionary())
            m_script = *script;
        m_context = context;
        context->setMessageHandler([this](const Dictionary& payload) {
            auto call = ExtensionRemoteCall::decode(payload);
            if (!call.ok())
                return;
            // A tap needs exactly two arguments, x and then y. Other interfaces, selectors or
            // counts are dropped without an answer.
            if (call->interface == "QRXUIServiceProtocol")
                perform(call->selector, call->arguments);
            else if (call->interface == "RemoteViewController" && call->selector == "tapAtPoint:"
                && call->arguments.size() == 2)
                tapAt({ call->arguments[0].toReal(), call->arguments[1].toReal() });
        });
        tell("RemoteViewController", "viewServiceDidConnect", {});
    }

private:
    // The state numbers sent are 2 when a search starts, 3 when a configuration starts and 1 when
    // either ends. An unknown selector does nothing.
    void perform(const std::string& selector, const Array& arguments)
    {
        if (selector == "backendStartSearch") {
            report("updateState:", { Value(int64_t(2)) });
            Array devices = { Value(device("Lamp", "QRX-Lamp", "00:11")), Value(device("Plug", "QRX-Plug", "00:22")) };
            // The script's array replaces the two devices as a whole and its entries go out
            // unchecked, so an empty array makes a search that finds nothing.
            if (m_script["Devices"].isArray())
                devices = m_script["Devices"].array();
            report("backendFoundNewQRXDevices:andRemovedQRXDevices:", { Value(devices), Value(Array {}) });
        } else if (selector == "backendStopSearch") {
            report("updateState:", { Value(int64_t(1)) });
        } else if (selector == "backendConfigureBrellingAssistantWithTargetMACAddress:") {
            report("updateState:", { Value(int64_t(3)) });
            // The screen is built and its frame sent before the presentation is reported complete.
            // The scripted outcome comes last, so even "crash" happens after these messages were
            // handed to the context.
            showConfiguration(arguments.empty() ? std::string() : arguments.front().toString());
            report("_signalPresentationComplete", {});
            configure(m_script["Configure"].toString("wait"));
        } else if (selector == "cancelActiveConfiguration") {
            finish(-6723);
        }
    }

    // An outcome not named here, "wait" among them, reports nothing and leaves the screen up for a
    // tap or a cancel. "shutdown" sends its one message without a dismissal or a new state.
    void configure(const std::string& outcome)
    {
        if (outcome == "crash")
            std::abort();
        if (outcome == "shutdown")
            report("wifiDidShutdown", {});
        else if (outcome == "success")
            finish(0);
        else if (outcome == "cancel")
            finish(-6723);
        else if (outcome == "fail")
            finish(-6736);
    }

    // The configuration screen, in a window of this process whose frames go to the host.
    void showConfiguration(const std::string& macAddress)
    {
        // The device's screen, which the host's sheet covers on a phone.
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        auto controller = std::make_shared<vyra::ViewController>();
        m_window->setRootViewController(controller);
        m_window->makeKeyAndVisible();
        auto view = controller->view();
        view->setBackgroundColor(vyra::Color::white(1));
        // Leaves 20 points on each side: a window 320 wide gets a label and buttons 280 wide.
        double width = m_window->bounds().size.width - 40;
        auto title = std::make_shared<vyra::Label>(vyra::Rect(20, 40, width, 40));
        title->setText("Set up " + macAddress);
        view->addSubview(title);
        struct Choice {
            const char* title;
            int64_t status;
        };
        double y = 120;
        // The buttons stand at y 120, 180 and 240; each is 44 high, which leaves gaps of 16.
        for (auto choice : { Choice { "Finish", 0 }, Choice { "Cancel", -6723 }, Choice { "Fail", -6736 } }) {
            auto button = vyra::Button::buttonWithType(vyra::ButtonType::System);
            button->setTitle(choice.title);
            button->setFrame(vyra::Rect(20, y, width, 44));
            // The status is copied into the action because choice is gone after its pass of the
            // loop.
            button->addAction([this, status = choice.status](vyra::Control&) { finish(status); },
                vyra::ControlEvents::kTouchUpInside);
            view->addSubview(button);
            y += 60;
        }
        sendFrame();
    }

    void sendFrame()
    {
        if (!m_window)
            return;
        // Views just added have no final layout yet, so it is forced before the window is
        // captured.
        m_window->layoutIfNeeded();
        tell("RemoteViewController", "displayFrame:", { Value(vyra::RemoteViewFrame::capture(*m_window).encode()) });
    }

    void tapAt(vyra::Point point)
    {
        if (!m_window)
            return;
        // Both phases carry the same touch number and the same point, so a button under it sees a
        // press and a release inside, which fires its action.
        m_window->sendTouches(vyra::TouchPhase::Began, { { 1, point } });
        m_window->sendTouches(vyra::TouchPhase::Ended, { { 1, point } });
    }

    void finish(int64_t status)
    {
        report("dismissWithStatus:", { Value(status) });
        report("updateState:", { Value(int64_t(1)) });
    }

    void report(const char* selector, Array arguments) { tell("QRXUIHostProtocol", selector, std::move(arguments)); }
    void tell(const char* interface, const char* selector, Array arguments)
    {
        // With the context gone the message is dropped silently.
        if (auto context = m_context.lock())
            context->sendMessage(ExtensionRemoteCall { interface, selector, std::move(arguments) }.encode());
    }

    Value m_script;
    // Null until the first configuration, which is why sendFrame and tapAt check it.
    std::shared_ptr<vyra::Window> m_window;
    std::weak_ptr<vyra::ExtensionContext> m_context;
};

}

VYRA_BUNDLE_CLASSES(VYRA_BUNDLE_CLASS(QRXUITestExtension));

int main(int argc, char** argv)
{
    return vyra::ExtensionRuntime::extensionMain(argc, argv);
}
