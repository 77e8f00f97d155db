// The activity app: starts the toolkit's application loop with FitnessAppDelegate as its delegate.
#include "platform/foundation/ResourceBundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/testing/ProgramSession.h"

int main(int argc, char** argv)
{
    if (auto bundle = vyra::ResourceBundle::bundleWithPath("/Applications/Fitness.app"))
        vyra::ResourceBundle::setMainBundle(bundle);
    if (auto session = vyra::testing::ProgramSession::fromEnvironment())
        return session->run("Application", "FitnessAppDelegate");
    return vyra::Application::main(argc, argv, "Application", "FitnessAppDelegate");
}
