// The accessory test app: starts the toolkit's application loop with QRXTestAppDelegate as its delegate.
#include "platform/foundation/ResourceBundle.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    if (auto bundle = vyra::ResourceBundle::bundleWithPath("/Applications/QRXTestApp.app"))
        vyra::ResourceBundle::setMainBundle(bundle);
    if (auto session = vyra::launcher::ProgramSession::fromEnvironment())
        return session->run("Application", "QRXTestAppDelegate");
    return vyra::Application::main(argc, argv, "Application", "QRXTestAppDelegate");
}
