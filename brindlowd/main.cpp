// brindlowd: the hang monitor daemon, started by the service launcher for its named service.
#include "brindlowd/BrindlowDaemon.h"
#include "brindlowd/BrindlowThreadPriority.h"
#include "platform/runtime/SystemConsoleLog.h"

int main()
{
    // A service's lines go to its standard error too, where its supervisor (or a shell) reads them.
    vyra::SystemConsoleLog::setEchoToStandardError(true);
    // Real-time scheduling is for the service itself, never for code that merely links the daemon's classes.
    brindlowd::BrindlowThreadPriority::setAppliesToThreads(true);
    brindlowd::BrindlowDaemon daemon;
    if (!daemon.start().ok())
        return 1;
    daemon.run();
    return 0;
}
