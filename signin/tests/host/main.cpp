// The sign-in library's test host: starts the toolkit's application loop with SignInTestHostDelegate.
#include "platform/launcher/ProgramSession.h"
#include "platform/ui/Application.h"

int main(int argc, char** argv)
{
    if (auto session = vyra::launcher::ProgramSession::fromEnvironment())
        return session->run("Application", "SignInTestHostDelegate");
    return vyra::Application::main(argc, argv, "Application", "SignInTestHostDelegate");
}
