// The activity app: starts the toolkit's application loop with FitnessAppDelegate as its delegate.
#include "platform/foundation/ResourceBundle.h"
#include "platform/launcher/ProgramSession.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    if (auto bundle = vyra::ResourceBundle::bundleWithPath("/Applications/Fitness.app"))
        vyra::ResourceBundle::setMainBundle(bundle);
    if (auto session = vyra::launcher::ProgramSession::fromEnvironment())
        return session->run("Application", "FitnessAppDelegate");
    return vyra::Application::main(argc, argv, "Application", "FitnessAppDelegate");
}
