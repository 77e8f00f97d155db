// The accessory test app: one navigation screen, QRXTestListController, whose browser loads the accessory bundle.
#include "accessory-setup/tests/app/QRXTestListController.h"

#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace qrx {

class QRXTestAppDelegate : public vyra::Object, public vyra::ApplicationDelegate {
public:
    std::string className() const override { return "QRXTestAppDelegate"; }

    bool applicationDidFinishLaunchingWithOptions(vyra::Application&, const vyra::Dictionary&) override
    {
        m_window = std::make_shared<vyra::Window>(vyra::Screen::mainScreen().bounds());
        // The root is set before the window is shown, so the list is there from the first
        // appearance.
        m_window->setRootViewController(
            vyra::NavigationController::createWithRootViewController(std::make_shared<QRXTestListController>()));
        m_window->makeKeyAndVisible();
        return true;
    }

private:
    // Keeps the window beyond the launch call, where a local pointer would end.
    std::shared_ptr<vyra::Window> m_window;
};

}

using qrx::QRXTestAppDelegate;
// The macro is used outside the namespace, so the using line above brings the plain name in;
// className returns the same text.
VYRA_REGISTER_CLASS(QRXTestAppDelegate);
