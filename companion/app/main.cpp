// The companion app: starts the toolkit's application loop with BRVPreferencesAppController as both the
// application class and its delegate.
#include "platform/foundation/ResourceBundle.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    // The app's bundle, as the system installs it.
    if (auto bundle = vyra::ResourceBundle::bundleWithPath("/Applications/Bridge.app"))
        vyra::ResourceBundle::setMainBundle(bundle);
    // Under the launcher a session (script, screens) may drive the app; otherwise the loop runs as usual.
    if (auto session = vyra::launcher::ProgramSession::fromEnvironment())
        return session->run("BRVPreferencesAppController", "BRVPreferencesAppController");
    return vyra::Application::main(argc, argv, "BRVPreferencesAppController", "BRVPreferencesAppController");
}
