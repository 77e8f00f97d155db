// The feedback app: starts the toolkit's application loop with AppDelegate as its delegate; the main storyboard
// makes the window and its root split view.
#include "platform/foundation/ResourceBundle.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    if (auto bundle = vyra::ResourceBundle::bundleWithPath("/Applications/Plexa.app"))
        vyra::ResourceBundle::setMainBundle(bundle);
    if (auto session = vyra::launcher::ProgramSession::fromEnvironment())
        return session->run("", "AppDelegate");
    return vyra::Application::main(argc, argv, "", "AppDelegate");
}
